// Conversions of the script's registry value texts into the bytes that are written: the
// "REG_BINARY" hex-like text and the "REG_DWORD" decimal text. Pure functions over bytes
// (the ANSI form of the script value); they touch nothing on the machine.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/EngineCodes.h"

namespace zelvane {

// "REG_BINARY" text: pairs of characters, first one high; a digit counts 0-9 and a letter
// 10 plus its place in the alphabet in either case (A/a 10, F/f 15, G/g 16, Z/z 35); each
// pair gives (16 * first + second) & 0xFF. An odd length or any other character fails the
// whole text with SETUP_E_INVALID_ARG and leaves *bytes empty.
SetupResult ParseRegBinaryText(const char* text, std::vector<uint8_t>* bytes);

// "REG_DWORD" text read as atoi does: leading white space, an optional sign, decimal digits
// up to the first other character, 0 without digits; a negative number is returned in two's
// complement. Beyond the 32-bit signed range the result sticks at INT_MAX / INT_MIN.
uint32_t ParseRegDwordText(const char* text);

}  // namespace zelvane
