// Whole numbers as text (NumberText.h), without the C library's formatted printing.
#include "platform/NumberText.h"

#include <charconv>

namespace zelvane {

std::string NumberText(int64_t value, size_t digits, int base) {
  char buffer[72];
  char* end = std::to_chars(buffer, buffer + sizeof(buffer), value, base).ptr;
  std::string text(buffer, end);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const size_t sign = value < 0 ? 1 : 0;
  if (text.size() - sign < digits) text.insert(sign, digits - (text.size() - sign), '0');
  return text;
}

}  // namespace zelvane
