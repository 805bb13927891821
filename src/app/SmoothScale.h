// Smooth resizing of premultiplied 32-bit BGRA pixels: a separable linear (tent) filter that
// interpolates when enlarging and averages the covered pixels when shrinking. Pure; the
// banner painter draws its result 1:1.
#pragma once

#include <cstdint>
#include <vector>

namespace zelvane {

// Largest result, in pixels, that the scaler makes; bigger requests give an empty result.
constexpr uint64_t kMaxScaledPixels = 16u << 20;

// Scales sourceWidth x sourceHeight pixels (rows top to bottom) to width x height. Empty
// when a size is not positive, the source is missing or the result would be too large.
std::vector<uint32_t> SmoothScale(const uint32_t* source, int sourceWidth, int sourceHeight,
                                  int width, int height);

}  // namespace zelvane
