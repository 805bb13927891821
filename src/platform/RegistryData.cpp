// The script's registry value texts turned into the bytes written (RegistryData.h).
#include "platform/RegistryData.h"

#include <cstddef>

namespace zelvane {

namespace {

// Digit or letter value of one character; -1 for anything else (including non-ASCII bytes).
int CharValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  return -1;
}

bool IsAtoiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

SetupResult ParseRegBinaryText(const char* text, std::vector<uint8_t>* bytes) {
  if (!bytes) return SETUP_E_INVALID_ARG;
  bytes->clear();
  if (!text) return SETUP_E_INVALID_ARG;
  size_t length = 0;
  while (text[length]) ++length;
  if (length % 2 != 0) return SETUP_E_INVALID_ARG;
  std::vector<uint8_t> out;
  out.reserve(length / 2);
  for (size_t i = 0; i < length; i += 2) {
    const int high = CharValue(text[i]);
    const int low = CharValue(text[i + 1]);
    if (high < 0 || low < 0) return SETUP_E_INVALID_ARG;
    out.push_back(static_cast<uint8_t>((16 * high + low) & 0xFF));
  }
  bytes->swap(out);
  return SETUP_OK;
}

uint32_t ParseRegDwordText(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (IsAtoiSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulated as a magnitude that stops growing once it is out of range.
  constexpr int64_t kLimit = 2147483648LL;
  int64_t magnitude = 0;
  while (*p >= '0' && *p <= '9') {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (*p - '0');
    ++p;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647LL) value = 2147483647LL;
  if (value < -2147483648LL) value = -2147483648LL;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace zelvane
