// Whole numbers as text for the log and the script's values. The C library's formatted
// printing would do, but MinGW's brings its whole floating-point formatter with it, some
// 40 KB of every installer for a few dates and codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvane {

// `value` in base 10 or 16 (upper-case digits), zero-padded to at least `digits` digits
// after the sign, as printf's "%0*d" and "%0*X" give it.
std::string NumberText(int64_t value, size_t digits = 1, int base = 10);

}  // namespace zelvane
