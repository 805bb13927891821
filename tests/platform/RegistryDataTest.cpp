/*
 * Checks the two text parsers for registry data. Binary text is read in pairs of characters, each
 * worth its digit or letter value, and a failure leaves nothing behind. DWORD text is read the way
 * atoi reads.
 */
#include "platform/RegistryData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvane {
namespace {

TEST(RegistryDataTest, BinaryTextGivesPairsOfDigitsAndLetters) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0aFF10", {0x0A, 0xFF, 0x10}},
      {"0G", {0x10}},            // G counts 16
      {"zZ", {0x53}},            // 35 * 16 + 35 = 595, kept to eight bits
      {"00", {0x00}},
      {"9f", {0x9F}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The output starts out holding 0xEE, so the check shows that the parser replaces the output
    // rather than appending to it.
    std::vector<uint8_t> bytes = {0xEE};
    EXPECT_EQ(SETUP_OK, ParseRegBinaryText(c.text, &bytes)) << c.text;
    EXPECT_EQ(c.bytes, bytes) << c.text;
  }
}

TEST(RegistryDataTest, MalformedBinaryTextFailsWhole) {
  // Odd lengths, a sign, a space, non-ASCII bytes and a lone character each reject the whole text.
  const char* cases[] = {"0aF", "0a-1", "0a 1", "0a\xB0\xA1", "x", "0a0"};
  for (const char* text : cases) {
    std::vector<uint8_t> bytes = {0xEE};
    EXPECT_EQ(SETUP_E_INVALID_ARG, ParseRegBinaryText(text, &bytes)) << text;
    // A rejected text empties the output, so no pair read before the bad one survives.
    EXPECT_TRUE(bytes.empty()) << text;
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(SETUP_E_INVALID_ARG, ParseRegBinaryText(nullptr, &bytes));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ParseRegBinaryText("00", nullptr));
}

// Leading whitespace and a sign are accepted, reading stops at the first non-digit, and values out
// of range clamp to the signed 32-bit limits.
TEST(RegistryDataTest, DwordTextReadsAsAtoi) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"12", 12},
      {"-1", 0xFFFFFFFFu},
      {"0x10", 0},                  // digits stop at the x
      {"  \t\n+42abc", 42},
      {"-0", 0},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"2147483647", 0x7FFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"4294967295", 0x7FFFFFFFu},  // out of range sticks at the limit
      {"-99999999999999999999", 0x80000000u},
      {"007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ParseRegDwordText(c.text)) << c.text;
  }
  // A null text reads as 0, the same as an empty one.
  EXPECT_EQ(0u, ParseRegDwordText(nullptr));
}

}  // namespace
}  // namespace zelvane
