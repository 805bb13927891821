// PngImage: a PNG picture decoded with libpng into premultiplied 32-bit BGRA pixels, rows
// top to bottom, ready for AlphaBlend. Decoding works on bytes; LoadFile only reads the
// file first. Pictures wider or taller than kMaxSide are refused, so a hostile banner
// cannot make the dialog allocate gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

class PngImage {
 public:
  static constexpr uint32_t kMaxSide = 8192;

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

}  // namespace zelvane
