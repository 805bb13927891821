// BitmapFile: whether bytes hold a Windows bitmap file (.bmp) that the system can load as a
// banner: the file header, an info header of a known size, a known depth and compression,
// and, for uncompressed pictures, all pixel rows inside the file. Works on bytes only, so
// the installer builder can judge a banner on any system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

struct BitmapFileInfo {
  int32_t width = 0;
  int32_t height = 0;  // always positive; rows may be stored either way
  uint16_t bitsPerPixel = 0;
};

// True, with the picture's size, when data is a whole bitmap file.
bool ReadBitmapFile(const uint8_t* data, size_t size, BitmapFileInfo* info);
// The size the file's headers state (height always positive), from the first 26 bytes or
// more, without judging the rest; false when they are no bitmap headers.
bool ReadBitmapSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height);

}  // namespace zelvane
