// PngImage: a PNG picture decoded with libpng into premultiplied 32-bit BGRA pixels, rows
// top to bottom, ready for AlphaBlend. Decoding works on bytes; LoadFile only reads the
// file first. Pictures wider or taller than kMaxSide (the banner limit) are refused before
// anything is allocated for their pixels, so a hostile banner cannot exhaust the memory of
// the 32-bit setup; an allocation that fails all the same makes a failed decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/BannerGeometry.h"

namespace zelvane {

class PngImage {
 public:
  static constexpr uint32_t kMaxSide = kMaxBannerSide;

  // Decodes a whole PNG file held in memory; false (and an empty image) when it is not one.
  bool Decode(const uint8_t* data, size_t size);
  // Reads and decodes the file; false when it cannot be read or is not a PNG.
  bool LoadFile(const wchar_t* path);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  // Premultiplied BGRA as 0xAARRGGBB, width() * height() of them.
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// True when the bytes start with the PNG signature.
bool HasPngSignature(const uint8_t* data, size_t size);
// The size its header states, without decoding; false when the bytes hold no PNG header.
bool ReadPngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

}  // namespace zelvane
