// Windows bitmap files made in memory for tests: a 24-bit picture of one colour.
#pragma once

#include <cstdint>
#include <string>

namespace zelvane::testing {

inline void PutLe(std::string* bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A whole .bmp file: file header, 40-byte info header, bottom-up 24-bit rows.
inline std::string BitmapBytes(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  std::string bytes = "BM";
  PutLe(&bytes, 54 + pixels, 4);
  PutLe(&bytes, 0, 4);
  PutLe(&bytes, 54, 4);
  PutLe(&bytes, 40, 4);
  PutLe(&bytes, static_cast<uint32_t>(width), 4);
  PutLe(&bytes, static_cast<uint32_t>(height), 4);
  PutLe(&bytes, 1, 2);
  PutLe(&bytes, 24, 2);
  PutLe(&bytes, 0, 4);
  PutLe(&bytes, pixels, 4);
  PutLe(&bytes, 2835, 4);
  PutLe(&bytes, 2835, 4);
  PutLe(&bytes, 0, 4);
  PutLe(&bytes, 0, 4);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      row.push_back(static_cast<char>(blue));
      row.push_back(static_cast<char>(green));
      row.push_back(static_cast<char>(red));
    }
    row.resize(stride, '\0');
    bytes += row;
  }
  return bytes;
}

}  // namespace zelvane::testing
