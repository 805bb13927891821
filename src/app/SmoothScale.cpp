// Smooth resizing of premultiplied 32-bit BGRA pixels: a separable linear (tent) filter that
// interpolates when enlarging and averages the covered pixels when shrinking (SmoothScale.h).
#include "app/SmoothScale.h"

#include <algorithm>
#include <cmath>

namespace zelvane {

namespace {

// One source pixel that feeds a target pixel: its index, clamped into the source, and its weight.
// A target's weights are normalised so that they sum to 1.
struct Tap {
  int index;
  float weight;
};

// For every target position along one axis, the source positions it draws from and their
// normalised weights.
std::vector<std::vector<Tap>> Taps(int sourceCount, int targetCount) {
  std::vector<std::vector<Tap>> taps(targetCount);
  // The ratio is source pixels per target pixel. For example, 100 to 50 gives a ratio of 2 and a
  // support of 2, so each target pixel averages a tent 2 source pixels wide on each side.
  // Enlarging 50 to 100 gives 0.5 and a support of 1, which is plain linear interpolation between
  // neighbours.
  const double ratio = static_cast<double>(sourceCount) / targetCount;
  const double support = std::max(ratio, 1.0);
  for (int t = 0; t < targetCount; ++t) {
    // Maps the target pixel's centre into source coordinates. With a ratio of 2, t = 0 gives 0.5,
    // halfway between source pixels 0 and 1.
    const double centre = (t + 0.5) * ratio - 0.5;
    const int first = static_cast<int>(std::floor(centre - support));
    const int last = static_cast<int>(std::ceil(centre + support));
    double sum = 0;
    for (int s = first; s <= last; ++s) {
      const double weight = 1.0 - std::fabs(s - centre) / support;
      if (weight <= 0) continue;
      // Positions past an edge are clamped to the edge pixel, so the border repeats rather than
      // fading to transparent.
      taps[t].push_back({std::clamp(s, 0, sourceCount - 1), static_cast<float>(weight)});
      sum += weight;
    }
    // Normalising keeps a uniform picture unchanged, even where clamped taps repeat an edge pixel.
    for (Tap& tap : taps[t]) tap.weight = static_cast<float>(tap.weight / sum);
  }
  return taps;
}

uint8_t ToByte(float value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::vector<uint32_t> SmoothScale(const uint32_t* source, int sourceWidth, int sourceHeight,
                                  int width, int height) {
  if (!source || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return {};
  // The intermediate buffer is width x sourceHeight, so it is capped as well as the result.
  if (static_cast<uint64_t>(width) * height > kMaxScaledPixels ||
      static_cast<uint64_t>(width) * sourceHeight > kMaxScaledPixels) {
    return {};
  }
  const auto columns = Taps(sourceWidth, width);
  const auto rows = Taps(sourceHeight, height);

  // Horizontal pass into floating-point channels, then the vertical pass.
  std::vector<float> wide(static_cast<size_t>(width) * sourceHeight * 4);
  for (int y = 0; y < sourceHeight; ++y) {
    const uint32_t* in = source + static_cast<size_t>(y) * sourceWidth;
    float* out = &wide[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      float channel[4] = {0, 0, 0, 0};
      for (const Tap& tap : columns[x]) {
        // Channel c sits at bits 8*c: blue, green, red, then alpha.
        const uint32_t pixel = in[tap.index];
        for (int c = 0; c < 4; ++c) channel[c] += tap.weight * ((pixel >> (8 * c)) & 0xFF);
      }
      std::copy(channel, channel + 4, out + x * 4);
    }
  }

  std::vector<uint32_t> result(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float channel[4] = {0, 0, 0, 0};
      for (const Tap& tap : rows[y]) {
        const float* in = &wide[(static_cast<size_t>(tap.index) * width + x) * 4];
        for (int c = 0; c < 4; ++c) channel[c] += tap.weight * in[c];
      }
      // Premultiplied colour never exceeds its alpha.
      const uint8_t alpha = ToByte(channel[3]);
      uint32_t pixel = static_cast<uint32_t>(alpha) << 24;
      for (int c = 0; c < 3; ++c) {
        // Rounding could lift a colour one step above its alpha; the min keeps the pixel validly
        // premultiplied.
        pixel |= static_cast<uint32_t>(std::min(ToByte(channel[c]), alpha)) << (8 * c);
      }
      result[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
  return result;
}

}  // namespace zelvane
