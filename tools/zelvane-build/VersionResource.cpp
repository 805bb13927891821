// The bytes of a VS_VERSIONINFO resource (VersionResource.h).
#include "zelvane-build/VersionResource.h"

#include <cstdio>
#include <functional>

#include "platform/LittleEndian.h"

namespace zelvane::build {

namespace {

// Builds a Windows version resource as little-endian bytes. Block writes one node: it pads to a
// 32-bit boundary, then writes a zero length, the value length, the type flag and the key. It pads
// again, lets the value and children callbacks append their bytes, and finally patches the length
// with the byte count from its start. BuildVersionResource nests these callbacks: the fixed
// version information first, then one StringFileInfo table per language. Last comes one
// VarFileInfo\Translation list that pairs each language with code page 1200.
constexpr uint16_t kUnicodeCodePage = 1200;

void AppendText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) AppendLe16(out, c);
  AppendLe16(out, 0);
}
void Pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// One block: length, value length, type (1 text, 0 binary), key, value, children; every
// part starts on a 32-bit boundary. valueLength counts characters for text values.
void Block(std::vector<uint8_t>& out, const std::u16string& key, uint16_t valueLength, bool text,
           const std::function<void(std::vector<uint8_t>&)>& value,
           const std::function<void(std::vector<uint8_t>&)>& children) {
  Pad4(out);
  // The length covers header, key, value and children. It leaves out padding written after the
  // block, which the next block's Pad4 adds.
  const size_t start = out.size();
  AppendLe16(out, 0);
  AppendLe16(out, valueLength);
  AppendLe16(out, text ? 1 : 0);
  AppendText(out, key);
  Pad4(out);
  if (value) value(out);
  if (children) children(out);
  const size_t length = out.size() - start;
  PutLe16(&out[start], static_cast<uint16_t>(length));
}

void StringValue(std::vector<uint8_t>& out, const std::u16string& key, const std::u16string& value) {
  // Text value lengths count UTF-16 characters with the terminating zero, so "1.0" gives 4.
  Block(out, key, static_cast<uint16_t>(value.size() + 1), true,
        [&](std::vector<uint8_t>& o) { AppendText(o, value); }, nullptr);
}

std::u16string TableKey(uint16_t language) {
  char text[9];
  // Language and code page as eight hex digits: 0x0409 gives "040904b0". The ninth byte holds
  // snprintf's terminator.
  std::snprintf(text, sizeof(text), "%04x%04x", language, kUnicodeCodePage);
  return std::u16string(text, text + 8);
}

}  // namespace

std::vector<uint8_t> BuildVersionResource(const uint16_t (&fields)[4],
                                          const std::vector<VersionStrings>& tables) {
  std::vector<uint8_t> out;
  const uint32_t high = static_cast<uint32_t>(fields[0]) << 16 | fields[1];
  const uint32_t low = static_cast<uint32_t>(fields[2]) << 16 | fields[3];
  // 52 is the byte size of the thirteen 32-bit fields written below.
  Block(out, u"VS_VERSION_INFO", 52, false,
        [&](std::vector<uint8_t>& o) {
          AppendLe32(o, 0xFEEF04BD);  // signature
          AppendLe32(o, 0x00010000);  // structure version
          AppendLe32(o, high);        // file version
          AppendLe32(o, low);
          AppendLe32(o, high);  // product version
          AppendLe32(o, low);
          AppendLe32(o, 0x3F);     // flags mask
          AppendLe32(o, 0);        // flags
          AppendLe32(o, 0x40004);  // VOS_NT_WINDOWS32
          AppendLe32(o, 1);        // VFT_APP
          AppendLe32(o, 0);        // subtype
          AppendLe32(o, 0);        // date
          AppendLe32(o, 0);
        },
        [&](std::vector<uint8_t>& o) {
          Block(o, u"StringFileInfo", 0, true, nullptr, [&](std::vector<uint8_t>& files) {
            for (const VersionStrings& table : tables) {
              Block(files, TableKey(table.language), 0, true, nullptr, [&](std::vector<uint8_t>& t) {
                StringValue(t, u"CompanyName", table.companyName);
                StringValue(t, u"FileDescription", table.fileDescription);
                StringValue(t, u"FileVersion", table.version);
                StringValue(t, u"ProductName", table.productName);
                StringValue(t, u"ProductVersion", table.version);
              });
            }
          });
          Block(o, u"VarFileInfo", 0, true, nullptr, [&](std::vector<uint8_t>& vars) {
            // The binary value length is in bytes: four per table, two for the language and two
            // for the code page.
            Block(vars, u"Translation", static_cast<uint16_t>(4 * tables.size()), false,
                  [&](std::vector<uint8_t>& v) {
                    for (const VersionStrings& table : tables) {
                      AppendLe16(v, table.language);
                      AppendLe16(v, kUnicodeCodePage);
                    }
                  },
                  nullptr);
          });
        });
  return out;
}

}  // namespace zelvane::build
