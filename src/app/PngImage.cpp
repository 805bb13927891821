#include "app/PngImage.h"

#include <png.h>

#ifdef _WIN32
#include <windows.h>

#include "app/Win32Handles.h"
#include "platform/LongPath.h"
#endif

#include <cstring>

namespace zelvane {

namespace {

#ifdef _WIN32
// Banner files are small; anything bigger than this is not a banner.
constexpr DWORD kMaxFileBytes = 64u << 20;
#endif

uint32_t Premultiply(uint32_t bgra) {
  const uint32_t a = bgra >> 24;
  if (a == 255) return bgra;
  if (a == 0) return 0;
  auto scale = [a](uint32_t channel) { return (channel * a + 127) / 255; };
  return (a << 24) | (scale((bgra >> 16) & 0xFF) << 16) | (scale((bgra >> 8) & 0xFF) << 8) |
         scale(bgra & 0xFF);
}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data && size >= sizeof(kSignature) && std::memcmp(data, kSignature, 8) == 0;
}

bool PngImage::Decode(const uint8_t* data, size_t size) {
  width_ = height_ = 0;
  pixels_.clear();
  if (!HasPngSignature(data, size)) return false;

  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
      image.height > kMaxSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> decoded(static_cast<size_t>(image.width) * image.height);
  const int finished = png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr);
  png_image_free(&image);
  if (!finished) return false;

  // Little-endian bytes B, G, R, A read as one 0xAARRGGBB value.
  for (uint32_t& pixel : decoded) pixel = Premultiply(pixel);
  width_ = static_cast<int>(image.width);
  height_ = static_cast<int>(image.height);
  pixels_ = std::move(decoded);
  return true;
}

// Only the setup reads banner files; the builder decodes bytes it has read.
#ifdef _WIN32
bool PngImage::LoadFile(const wchar_t* path) {
  width_ = height_ = 0;
  pixels_.clear();
  if (!path || !*path) return false;
  ScopedHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  std::vector<uint8_t> bytes;
  LARGE_INTEGER size{};
  bool read = GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFileBytes;
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    read = ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
           got == bytes.size();
  }
  return read && Decode(bytes.data(), bytes.size());
}
#endif

}  // namespace zelvane
