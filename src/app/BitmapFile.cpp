// Reading a Windows bitmap file's headers: its size and layout, checked against its bytes.
#include "app/BitmapFile.h"

#include "platform/LittleEndian.h"

namespace zelvane {

namespace {

// The file header is 14 bytes, and the info header starts right after it; the info header's first
// four bytes give its own size.
constexpr size_t kFileHeaderSize = 14;
// A 12-byte info header is the core form, whose width and height are 16-bit; every other accepted
// form stores them as signed 32-bit values.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr int64_t kMaxSide = 32768;

}  // namespace

// Needs at least 26 bytes: 14 of file header and 12 of info header, which also holds the longer
// headers' width and height at offsets 4 to 11. Any header size other than 12 is read as the
// longer form.
bool ReadBitmapSize(const uint8_t* data, size_t size, int64_t* width, int64_t* height) {
  if (!data || size < kFileHeaderSize + kCoreHeaderSize || data[0] != 'B' || data[1] != 'M') {
    return false;
  }
  const uint8_t* header = data + kFileHeaderSize;
  int64_t w = 0;
  int64_t h = 0;
  if (GetLe32(header) == kCoreHeaderSize) {
    w = GetLe16(header + 4);
    h = GetLe16(header + 6);
  } else {
    w = static_cast<int32_t>(GetLe32(header + 4));
    h = static_cast<int32_t>(GetLe32(header + 8));
  }
  // A negative height marks rows stored top to bottom, so -200 and 200 both give 200.
  if (h < 0) h = -h;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool ReadBitmapFile(const uint8_t* data, size_t size, BitmapFileInfo* info) {
  if (!data || size < kFileHeaderSize + kCoreHeaderSize) return false;
  if (data[0] != 'B' || data[1] != 'M') return false;
  // The pixel data's offset sits at byte 10 of the file header.
  const uint32_t pixelOffset = GetLe32(data + 10);
  const uint8_t* header = data + kFileHeaderSize;
  const uint32_t headerSize = GetLe32(header);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  if (headerSize == kCoreHeaderSize) {
    width = GetLe16(header + 4);
    height = GetLe16(header + 6);
    planes = GetLe16(header + 8);
    bits = GetLe16(header + 10);
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    // The longer header must lie wholly inside data before its fields are read.
    if (size < kFileHeaderSize + headerSize) return false;
    width = static_cast<int32_t>(GetLe32(header + 4));
    height = static_cast<int32_t>(GetLe32(header + 8));
    planes = GetLe16(header + 12);
    bits = GetLe16(header + 14);
    compression = GetLe32(header + 16);
  } else {
    return false;
  }
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || planes != 1) {
    return false;
  }
  // RLE8 is accepted only with 8 bits and RLE4 only with 4; bit fields only with 16 or 32 bits.
  switch (bits) {
    case 1: case 4: case 8: case 24:
      if (compression != kRgb && !(compression == kRle8 && bits == 8) &&
          !(compression == kRle4 && bits == 4)) {
        return false;
      }
      break;
    case 16: case 32:
      if (compression != kRgb && compression != kBitFields) return false;
      break;
    default:
      return false;
  }
  // Pixel data must start after both headers and before the end of data.
  if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset >= size) return false;
  if (compression == kRgb || compression == kBitFields) {
    // Rows are padded to whole 4-byte words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes. Computed in 64 bits, the product cannot overflow for sides up to
    // kMaxSide.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    if (pixelOffset + stride * static_cast<uint64_t>(height) > size) return false;
  }
  if (info) {
    info->width = static_cast<int32_t>(width);
    info->height = static_cast<int32_t>(height);
    info->bitsPerPixel = static_cast<uint16_t>(bits);
  }
  return true;
}

}  // namespace zelvane
