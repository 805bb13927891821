// PngImage: a PNG picture decoded with libpng into premultiplied 32-bit BGRA pixels, rows top to
// bottom, ready for AlphaBlend (PngImage.h).
#include "app/PngImage.h"

#include <png.h>

#ifdef _WIN32
#include <windows.h>

#include "app/Win32Handles.h"
#include "platform/LongPath.h"
#endif

#include <csetjmp>
#include <cstring>
#include <new>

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

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadInput(png_structp png, png_bytep out, size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > input->size - input->offset) png_error(png, "truncated");
  std::memcpy(out, input->data + input->offset, count);
  input->offset += count;
}

// libpng's own handlers print to stderr, which the setup does not have.
void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data && size >= sizeof(kSignature) && std::memcmp(data, kSignature, 8) == 0;
}

bool ReadPngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
  // The signature, then the IHDR chunk: length 13, its name, width and height big-endian.
  if (!HasPngSignature(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) {
    return false;
  }
  auto big = [data](size_t at) {
    return (static_cast<uint32_t>(data[at]) << 24) | (static_cast<uint32_t>(data[at + 1]) << 16) |
           (static_cast<uint32_t>(data[at + 2]) << 8) | static_cast<uint32_t>(data[at + 3]);
  };
  if (width) *width = big(16);
  if (height) *height = big(20);
  return true;
}

bool PngImage::Decode(const uint8_t* data, size_t size) {
  width_ = height_ = 0;
  pixels_.clear();
  if (!HasPngSignature(data, size)) return false;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryInput input{data, size, 0};
  std::vector<uint32_t> decoded;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &input, ReadInput);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);

  // Every kind of PNG becomes 8-bit sRGB BGRA with straight alpha. A file that states no
  // gamma is taken as sRGB, or as linear light when it has 16-bit samples.
  double fileGamma = bitDepth == 16 ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB;
  png_get_gAMA(png, info, &fileGamma);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_gamma(png, PNG_DEFAULT_sRGB, fileGamma);
  png_set_expand(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "layout");

  // Within the limits set above; should memory still run short, no picture.
  bool allocated = true;
  try {
    decoded.resize(static_cast<size_t>(width) * height);
    rows.resize(height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "memory");
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(decoded.data() + static_cast<size_t>(y) * width);
  }
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);

  // Little-endian bytes B, G, R, A read as one 0xAARRGGBB value.
  for (uint32_t& pixel : decoded) pixel = Premultiply(pixel);
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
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
  uint8_t header[24] = {};
  DWORD headerBytes = 0;
  uint32_t width = 0, height = 0;
  // The stated size first: a picture beyond the limit is not even read.
  if (read && ReadFile(file.get(), header, sizeof(header), &headerBytes, nullptr) &&
      ReadPngSize(header, headerBytes, &width, &height) && !BannerSizeAllowed(width, height)) {
    return false;
  }
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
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
