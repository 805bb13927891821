// Version text is byte-level: the builder reads it on any system, the setup on Windows.
#include <string>

#include "platform/PlatformServices.h"

namespace zelvane {

// Packs four dot-separated numbers, high to low, into 16-bit fields after dropping spaces and
// reading commas as dots: "1, 2, 3, 4" gives 0x0001000200030004.
bool ParseVersionText(const wchar_t* text, uint64_t* packed) {
  if (!packed || !text) return false;
  std::wstring work;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p == L' ') continue;
    work.push_back(*p == L',' ? L'.' : *p);
  }
  uint64_t fields[4] = {};
  int stops = 0;
  uint64_t current = 0;
  auto closeField = [&](int index) {
    // A field that is too large is clamped, then cut to 16 bits: 70000 gives 4464, and anything
    // above 2147483647 gives 65535.
    const uint64_t clamped = current > 2147483647u ? 2147483647u : current;
    fields[index] = clamped % 65536;
    current = 0;
  };
  for (size_t i = 0; i < work.size(); ++i) {
    const wchar_t c = work[i];
    if (c >= L'0' && c <= L'9') {
      if (current <= 2147483647u) current = current * 10 + static_cast<uint64_t>(c - L'0');
    } else if (c == L'.') {
      // Rejects a leading, trailing or doubled dot and a fifth field.
      if (i == 0 || i + 1 == work.size() || work[i - 1] == L'.' || stops >= 3) return false;
      closeField(stops++);
    } else {
      return false;
    }
  }
  if (stops != 3) return false;
  closeField(3);
  *packed = (fields[0] << 48) | (fields[1] << 32) | (fields[2] << 16) | fields[3];
  return true;
}

}  // namespace zelvane
