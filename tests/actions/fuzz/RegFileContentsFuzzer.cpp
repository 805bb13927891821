// Coverage-guided fuzzing of the .reg file reader (RegFileContents), built natively on Linux
// with libFuzzer (scripts/fuzz.sh regfile). Whatever the bytes, the reader must read nothing
// outside them, hand the ANSI decoder single lines of them, and list only touches of the
// shape its callers rely on; a file it refuses lists nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions/RegFileContents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvane;
  if (size > (1u << 20)) return 0;
  const AnsiDecoder decoder = [&](const char* bytes, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    if (p < data || count > size || p + count > data + size) std::abort();
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
      if (p[i] == '\r' || p[i] == '\n' || p[i] == 0) std::abort();
      // Some bytes decode to two characters, others to none, as double-byte code pages may.
      if (p[i] == 0x81) continue;
      text.push_back(static_cast<wchar_t>(p[i]));
      if (p[i] >= 0xF0) text.push_back(static_cast<wchar_t>(p[i] - 0xD0));
    }
    return text;
  };
  size_t touches = 0;
  const bool read = ReadRegFileTouches(data, size, decoder, [&](const RegFileTouch& touch) {
    ++touches;
    if (touch.root.find(L'\\') != std::wstring::npos) std::abort();
    for (wchar_t c : touch.root) {
      if (c >= L'a' && c <= L'z') std::abort();
    }
    if (!touch.subKey.empty() && (touch.subKey.front() == L'\\' || touch.subKey.back() == L'\\')) std::abort();
    switch (touch.kind) {
      case RegFileTouch::Kind::kKey:
      case RegFileTouch::Kind::kDeletedKey:
        if (!touch.valueName.empty() || touch.defaultValue) std::abort();
        break;
      case RegFileTouch::Kind::kValue:
      case RegFileTouch::Kind::kDeletedValue:
        if (touch.defaultValue != touch.valueName.empty()) std::abort();
        break;
      default:
        std::abort();
    }
  });
  if (!read && touches != 0) std::abort();
  return 0;
}
