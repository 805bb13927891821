#include "zelvane-build/VersionResource.h"

#include <cstdio>
#include <functional>

namespace zelvane::build {

namespace {

constexpr uint16_t kUnicodeCodePage = 1200;

void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, static_cast<uint16_t>(v));
  Append16(out, static_cast<uint16_t>(v >> 16));
}
void AppendText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) Append16(out, c);
  Append16(out, 0);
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
  const size_t start = out.size();
  Append16(out, 0);
  Append16(out, valueLength);
  Append16(out, text ? 1 : 0);
  AppendText(out, key);
  Pad4(out);
  if (value) value(out);
  if (children) children(out);
  const size_t length = out.size() - start;
  out[start] = static_cast<uint8_t>(length);
  out[start + 1] = static_cast<uint8_t>(length >> 8);
}

void StringValue(std::vector<uint8_t>& out, const std::u16string& key, const std::u16string& value) {
  Block(out, key, static_cast<uint16_t>(value.size() + 1), true,
        [&](std::vector<uint8_t>& o) { AppendText(o, value); }, nullptr);
}

std::u16string TableKey(uint16_t language) {
  char text[9];
  std::snprintf(text, sizeof(text), "%04x%04x", language, kUnicodeCodePage);
  return std::u16string(text, text + 8);
}

}  // namespace

std::vector<uint8_t> BuildVersionResource(const uint16_t (&fields)[4],
                                          const std::vector<VersionStrings>& tables) {
  std::vector<uint8_t> out;
  const uint32_t high = static_cast<uint32_t>(fields[0]) << 16 | fields[1];
  const uint32_t low = static_cast<uint32_t>(fields[2]) << 16 | fields[3];
  Block(out, u"VS_VERSION_INFO", 52, false,
        [&](std::vector<uint8_t>& o) {
          Append32(o, 0xFEEF04BD);  // signature
          Append32(o, 0x00010000);  // structure version
          Append32(o, high);        // file version
          Append32(o, low);
          Append32(o, high);  // product version
          Append32(o, low);
          Append32(o, 0x3F);     // flags mask
          Append32(o, 0);        // flags
          Append32(o, 0x40004);  // VOS_NT_WINDOWS32
          Append32(o, 1);        // VFT_APP
          Append32(o, 0);        // subtype
          Append32(o, 0);        // date
          Append32(o, 0);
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
            Block(vars, u"Translation", static_cast<uint16_t>(4 * tables.size()), false,
                  [&](std::vector<uint8_t>& v) {
                    for (const VersionStrings& table : tables) {
                      Append16(v, table.language);
                      Append16(v, kUnicodeCodePage);
                    }
                  },
                  nullptr);
          });
        });
  return out;
}

}  // namespace zelvane::build
