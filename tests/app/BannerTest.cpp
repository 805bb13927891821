// Banner painting: the fitting geometry, PNG decoding, smooth scaling, and real drawing of
// bitmap and PNG files into a device context; also the exit-code mapping of a run.
#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/BannerGeometry.h"
#include "app/BannerPainter.h"
#include "app/PngImage.h"
#include "app/SmoothScale.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::TempDir;

// One row of the fitting table: the picture's size, the target rectangle as its four edges, the
// fit flag (non-zero stretches a smaller picture to the rectangle), and the placement FitPicture
// must return as left, top, width and height.
struct FitCase {
  const char* name;
  int w, h;
  int left, top, right, bottom;
  int fit;
  PicturePlacement expected;
};

TEST(BannerGeometry, FitsPicturesTopAlignedAndCentred) {
  const FitCase cases[] = {
      // Wider than the rectangle: full width, at the left edge.
      {"600x100 in 450x117", 600, 100, 0, 0, 450, 117, 1, {0, 0, 450, 75}},
      // Taller in proportion: full height, centred.
      {"600x300 in 450x117", 600, 300, 0, 0, 450, 117, 1, {108, 0, 234, 117}},
      // Smaller and fitted: stretched to the width.
      {"300x60 fitted", 300, 60, 0, 0, 450, 117, 1, {0, 0, 450, 90}},
      // Fitted past the bottom: nothing is clipped.
      {"300x100 fitted", 300, 100, 0, 0, 450, 117, 1, {0, 0, 450, 150}},
      // Smaller and not fitted: own size, centred, integer halving.
      {"301x60 unfitted", 301, 60, 0, 0, 450, 117, 0, {74, 0, 301, 60}},
      // The rectangle's offset carries into every case.
      {"600x100 offset", 600, 100, 10, 20, 460, 137, 1, {10, 20, 450, 75}},
      {"600x300 offset", 600, 300, 10, 20, 460, 137, 1, {118, 20, 234, 117}},
      {"300x60 offset", 300, 60, 10, 20, 460, 137, 1, {10, 20, 450, 90}},
      // Exactly the rectangle's size counts as fitting.
      {"450x117 exact", 450, 117, 0, 0, 450, 117, 1, {0, 0, 450, 117}},
      // Higher than the rectangle though narrower: shrinks to the height; the offset
      // (450 - 58.5) / 2 is cut from the unrounded width.
      {"100x200 in 450x117", 100, 200, 0, 0, 450, 117, 1, {195, 0, 58, 117}},
  };
  // ASSERT stops at the first case FitPicture refuses, because the placement would then be
  // meaningless; each field is compared on its own so a failure names the wrong coordinate.
  for (const FitCase& c : cases) {
    PicturePlacement got;
    ASSERT_TRUE(FitPicture(c.w, c.h, c.left, c.top, c.right, c.bottom, c.fit, &got)) << c.name;
    EXPECT_EQ(c.expected.left, got.left) << c.name;
    EXPECT_EQ(c.expected.top, got.top) << c.name;
    EXPECT_EQ(c.expected.width, got.width) << c.name;
    EXPECT_EQ(c.expected.height, got.height) << c.name;
  }
}

// Refused inputs: a zero or negative picture side, a rectangle of zero width (right equal to
// left), and one whose bottom lies above its top.
TEST(BannerGeometry, EmptyPictureOrRectangleDrawsNothing) {
  PicturePlacement got;
  EXPECT_FALSE(FitPicture(0, 100, 0, 0, 450, 117, 1, &got));
  EXPECT_FALSE(FitPicture(100, 0, 0, 0, 450, 117, 1, &got));
  EXPECT_FALSE(FitPicture(-5, 100, 0, 0, 450, 117, 1, &got));
  EXPECT_FALSE(FitPicture(100, 100, 0, 0, 0, 117, 1, &got));
  EXPECT_FALSE(FitPicture(100, 100, 0, 50, 450, 10, 1, &got));
  // A 1-pixel picture fitted into a huge rectangle would be absurdly large.
  EXPECT_FALSE(FitPicture(1, 100000, 0, 0, 100000, 100000, 1, &got));
}

// Only the last three characters are compared, in any case, so a dot is not required. A path
// shorter than three characters and a null path both count as not PNG.
TEST(BannerPainter, PngPathsAreTheLastThreeLettersInAnyCase) {
  EXPECT_TRUE(IsPngPath(L"C:\\a\\Logo.png"));
  EXPECT_TRUE(IsPngPath(L"C:\\a\\Logo.PnG"));
  EXPECT_TRUE(IsPngPath(L"png"));
  EXPECT_TRUE(IsPngPath(L"C:\\a\\logo_png"));  // no dot needed: only the last three count
  EXPECT_FALSE(IsPngPath(L"C:\\a\\Logo_Long.bmp"));
  EXPECT_FALSE(IsPngPath(L"C:\\a\\Logo.png.bmp"));
  EXPECT_FALSE(IsPngPath(L"ng"));
  EXPECT_FALSE(IsPngPath(nullptr));
}

// Reads a file from the test data's fixtures folder. EXPECT is used because gtest's ASSERT cannot
// sit in a function that returns a value; on failure the empty string goes on and the following
// Decode fails.
std::string Fixture(const wchar_t* name) {
  std::string bytes;
  EXPECT_TRUE(testing::ReadBytes(testing::TestDataDir() + L"\\app\\fixtures\\" + name, &bytes))
      << testing::ToUtf8(name);
  return bytes;
}

// Each pixel is 0xAARRGGBB, so the bytes lie in memory as B, G, R, A. Colour is multiplied by
// alpha: blue 255 at alpha 128 becomes 128.
TEST(PngImage, DecodesRgbaIntoPremultipliedBgra) {
  const std::string bytes = Fixture(L"rgba_3x2.png");
  PngImage image;
  ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_EQ(3, image.width());
  ASSERT_EQ(2, image.height());
  const std::vector<uint32_t> expected = {
      0xFFFF0000, 0xFF00FF00, 0x80000080,  // blue at alpha 128 premultiplied to 128
      0xFFFFFFFF, 0xFF000000, 0x00000000,  // fully transparent loses its colour
  };
  EXPECT_EQ(expected, image.pixels());
}

// The palette's last entry is fully transparent, so its colour is dropped along with its alpha.
TEST(PngImage, DecodesPaletteWithTransparency) {
  const std::string bytes = Fixture(L"palette_2x2.png");
  PngImage image;
  ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_EQ(2, image.width());
  const std::vector<uint32_t> expected = {0xFF0A141E, 0xFF28323C, 0xFF46505A, 0x00000000};
  EXPECT_EQ(expected, image.pixels());
}

// A PNG file of any colour type, bit depth and interlacing, written row by row through
// libpng's own writer (the simple writer makes neither low bit depths nor interlaced files).
std::string WritePng(int width, int colourType, int bitDepth, bool interlaced,
                     const std::vector<std::vector<uint8_t>>& rows) {
  // The write callback is a captureless lambda, so it converts to the plain function pointer
  // libpng wants; it reaches the output string through the io pointer given to png_set_write_fn.
  // No flush function is needed for a memory buffer.
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, width, static_cast<png_uint_32>(rows.size()), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // png_write_image takes non-const row pointers but only reads the rows.
  for (const std::vector<uint8_t>& row : rows) pointers.push_back(const_cast<uint8_t*>(row.data()));
  // png_write_image sets up interlace handling itself, so the full rows are written as all Adam7
  // passes when interlacing is on.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

struct PngFormatCase {
  const char* name;
  int width;
  int colourType;
  int bitDepth;
  bool interlaced;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint32_t> expected;
};

// Worked: the 1-bit grey byte 0xA0 holds the bits 1, 0, 1, so white, black, white. In the 16-bit
// case the samples are big-endian pairs: the half-intensity blue 0x8080 comes out as 0xBA, not
// 0x80. The interlaced case must come back in plain row order.
TEST(PngImage, DecodesEveryColourTypeIntoBgra) {
  const PngFormatCase cases[] = {
      {"grey, 1 bit", 3, PNG_COLOR_TYPE_GRAY, 1, false, {{0xA0}},
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"grey, 8 bits", 3, PNG_COLOR_TYPE_GRAY, 8, false, {{0x00, 0x80, 0xFF}},
       {0xFF000000, 0xFF808080, 0xFFFFFFFF}},
      {"grey and alpha", 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{0x40, 0xFF, 0xFF, 0x00}},
       {0xFF404040, 0x00000000}},
      {"colour without alpha", 1, PNG_COLOR_TYPE_RGB, 8, false, {{0x10, 0x20, 0x30}},
       {0xFF102030}},
      {"colour and alpha, 16 bits", 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
       {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
         0x00}},
       {0xFFFF00BA, 0x00000000}},  // 16-bit files without gamma are linear light
      {"interlaced", 3, PNG_COLOR_TYPE_RGB, 8, true,
       {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09},
        {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19},
        {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29}},
       {0xFF010203, 0xFF040506, 0xFF070809, 0xFF111213, 0xFF141516, 0xFF171819, 0xFF212223,
        0xFF242526, 0xFF272829}},
  };
  for (const PngFormatCase& c : cases) {
    const std::string file = WritePng(c.width, c.colourType, c.bitDepth, c.interlaced, c.rows);
    PngImage image;
    ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size())) << c.name;
    EXPECT_EQ(c.width, image.width()) << c.name;
    EXPECT_EQ(static_cast<int>(c.rows.size()), image.height()) << c.name;
    EXPECT_EQ(c.expected, image.pixels()) << c.name;
  }
}

// One image object takes every failure: after a failed decode it is empty. Text starting with BM,
// a null buffer of length zero and a missing file must all be refused.
TEST(PngImage, RefusesDamagedAndForeignData) {
  PngImage image;
  const std::string truncated = Fixture(L"truncated.png");
  EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size()));
  EXPECT_TRUE(image.empty());
  const std::string text = "BM this is not a picture at all";
  EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_FALSE(image.Decode(nullptr, 0));
  EXPECT_FALSE(image.LoadFile(L"C:\\no\\such\\banner.png"));
}

// One row of kMaxSide + 1 grey pixels is the smallest file whose width crosses the limit. The
// first write call, given a null buffer, only reports the size needed; the second call fills the
// buffer.
TEST(PngImage, RefusesPicturesBeyondTheSizeLimit) {
  // A valid header that announces a picture far too large to be a banner.
  png_image header;
  std::memset(&header, 0, sizeof(header));
  header.version = PNG_IMAGE_VERSION;
  header.width = PngImage::kMaxSide + 1;
  header.height = 1;
  header.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> row(header.width, 0x80);
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&header, nullptr, &size, 0, row.data(), 0, nullptr));
  std::vector<uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&header, file.data(), &size, 0, row.data(), 0, nullptr));
  PngImage image;
  EXPECT_FALSE(image.Decode(file.data(), size));
}

// Pixels of mixed alpha, including fully transparent, must pass through unchanged when the size
// does not change.
TEST(SmoothScale, SameSizeIsIdentity) {
  const std::vector<uint32_t> source = {0xFF102030, 0x80404040, 0x00000000, 0xFFFFFFFF};
  EXPECT_EQ(source, SmoothScale(source.data(), 2, 2, 2, 2));
}

// Worked: stretching 2 pixels to 4 samples the source at 0.25 and 0.75 of the way from black to
// white. That gives 255 * 0.25 = 63.75, rounded to 64, and 255 * 0.75 = 191.25, rounded to 191.
TEST(SmoothScale, EnlargingInterpolatesBetweenNeighbours) {
  const std::vector<uint32_t> source = {0xFF000000, 0xFFFFFFFF};
  const std::vector<uint32_t> scaled = SmoothScale(source.data(), 2, 1, 4, 1);
  ASSERT_EQ(4u, scaled.size());
  // Edge pixels keep their colour; the inner ones are mixed, darker one first.
  EXPECT_EQ(0xFF000000u, scaled[0]);
  EXPECT_EQ(0xFFFFFFFFu, scaled[3]);
  const uint32_t inner1 = scaled[1] & 0xFF;
  const uint32_t inner2 = scaled[2] & 0xFF;
  EXPECT_EQ(64u, inner1);
  EXPECT_EQ(191u, inner2);
  // A mixed pixel stays opaque and grey, with the same value in all three channels.
  EXPECT_EQ(0xFF000000u | inner1 * 0x010101u, scaled[1]);
}

// Each output pixel covers a 2x2 block holding two black and two white pixels, about 127.5. Only
// the inner 2x2 pixels are checked, so any edge handling does not count.
TEST(SmoothScale, ShrinkingAveragesTheCoveredPixels) {
  // A 1-pixel checkerboard shrunk by two becomes uniform grey.
  std::vector<uint32_t> board(8 * 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) board[y * 8 + x] = ((x + y) % 2) ? 0xFFFFFFFF : 0xFF000000;
  }
  const std::vector<uint32_t> scaled = SmoothScale(board.data(), 8, 8, 4, 4);
  ASSERT_EQ(16u, scaled.size());
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 3; ++x) {
      const uint32_t grey = scaled[y * 4 + x] & 0xFF;
      EXPECT_NEAR(128, static_cast<int>(grey), 2) << x << "," << y;
    }
  }
}

// The premultiplied rule: no colour channel may exceed alpha after scaling, here checked on red
// between a half-alpha red pixel and a transparent one.
TEST(SmoothScale, KeepsColourWithinAlpha) {
  const std::vector<uint32_t> source = {0x80800000, 0x00000000};
  for (uint32_t pixel : SmoothScale(source.data(), 2, 1, 7, 3)) {
    const uint32_t alpha = pixel >> 24;
    EXPECT_LE((pixel >> 16) & 0xFF, alpha);
  }
}

// A zero target side, a null source and a target of 100000x100000 all yield an empty vector.
TEST(SmoothScale, RefusesEmptyAndOversizedRequests) {
  const uint32_t pixel = 0xFFFFFFFF;
  EXPECT_TRUE(SmoothScale(&pixel, 1, 1, 0, 5).empty());
  EXPECT_TRUE(SmoothScale(nullptr, 1, 1, 5, 5).empty());
  EXPECT_TRUE(SmoothScale(&pixel, 1, 1, 100000, 100000).empty());
}

// A 32-bit top-down canvas filled with one colour, selected into a memory device context.
class Canvas {
 public:
  // Canvas size, larger than the 450x117 banner so that pixels outside a placement can be checked.
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 200;
  // The top byte is zero and At masks it away, so comparisons see only the colour.
  static constexpr uint32_t kBackground = 0x00203040;

  // The negative height makes the DIB top-down, so bits_[y * kWidth + x] is row y counted from the
  // top.
  Canvas() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                               nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    for (int i = 0; i < kWidth * kHeight; ++i) bits_[i] = kBackground;
  }
  // The original bitmap is selected back before the section is deleted, since GDI will not delete
  // a bitmap that is still selected into a device context.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // GdiFlush makes pending GDI drawing reach the section's memory before it is read directly.
  uint32_t At(int x, int y) const {
    GdiFlush();
    return bits_[y * kWidth + x] & 0x00FFFFFF;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// A 24-bit bottom-up BMP file of one colour (0xRRGGBB).
std::string SolidBmp(int width, int height, uint32_t rgb) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to 16.
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t imageSize = stride * height;
  // 54 is the 14-byte file header plus the 40-byte info header. The header fields go at fixed
  // offsets: file size at 2, pixel offset at 10, header size at 14, width at 18, height at 22
  // (positive means bottom-up), planes at 26 and bit count at 28. Compression at 30 stays zero,
  // which is BI_RGB.
  std::string file(54 + imageSize, '\0');
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + y * stride + x * 3;
      // Pixels are stored blue, green, red, the reverse of the 0xRRGGBB argument.
      file[at] = static_cast<char>(rgb & 0xFF);
      file[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      file[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
  }
  return file;
}

// A PNG file of one colour with the given alpha, written through libpng.
std::string SolidPng(int width, int height, uint32_t rgb, uint8_t alpha) {
  png_image header;
  std::memset(&header, 0, sizeof(header));
  header.version = PNG_IMAGE_VERSION;
  header.width = width;
  header.height = height;
  header.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    pixels.push_back(static_cast<uint8_t>(rgb >> 16));
    pixels.push_back(static_cast<uint8_t>(rgb >> 8));
    pixels.push_back(static_cast<uint8_t>(rgb));
    pixels.push_back(alpha);
  }
  png_alloc_size_t size = 0;
  // The first call only reports the size; the file is trimmed afterwards to the size the second
  // call actually wrote.
  png_image_write_to_memory(&header, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string file(size, '\0');
  png_image_write_to_memory(&header, &file[0], &size, 0, pixels.data(), 0, nullptr);
  file.resize(size);
  return file;
}

// The banner rectangle shared by the drawing tests; it matches the rectangle of the geometry
// table.
const RECT kBanner = {0, 0, 450, 117};

// Checks that exactly the placement is painted in colour and the surroundings are not.
void ExpectPainted(const Canvas& canvas, const PicturePlacement& p, uint32_t colour,
                   const char* what) {
  // Three points inside the placement are checked (top-left, bottom-right, centre), then the pixel
  // just left of it, just right of it and just below it. The two side checks are skipped at the
  // canvas edges. The row below stays within the 200-row canvas for every placement used here, the
  // deepest ending at row 149.
  const int right = p.left + p.width - 1;
  const int bottom = p.top + p.height - 1;
  EXPECT_EQ(colour, canvas.At(p.left, p.top)) << what;
  EXPECT_EQ(colour, canvas.At(right, bottom)) << what;
  EXPECT_EQ(colour, canvas.At((p.left + right) / 2, (p.top + bottom) / 2)) << what;
  if (p.left > 0) {
    EXPECT_EQ(Canvas::kBackground, canvas.At(p.left - 1, p.top)) << what;
  }
  if (right + 1 < Canvas::kWidth) {
    EXPECT_EQ(Canvas::kBackground, canvas.At(right + 1, p.top)) << what;
  }
  EXPECT_EQ(Canvas::kBackground, canvas.At(p.left, bottom + 1)) << what;
}

// The same file name is overwritten in each case and each case gets a fresh canvas. The 300x100
// case is painted down to row 149, past the banner's bottom at 117, so drawing is not clipped to
// the banner.
TEST(BannerPainter, DrawsBitmapsFittedIntoTheBanner) {
  TempDir dir;
  struct {
    int w, h;
    PicturePlacement expected;
  } cases[] = {
      {600, 100, {0, 0, 450, 75}},
      {600, 300, {108, 0, 234, 117}},
      {300, 60, {0, 0, 450, 90}},
      {300, 100, {0, 0, 450, 150}},  // reaches below the banner rectangle
  };
  for (const auto& c : cases) {
    const std::wstring path = dir / L"Logo_Long.bmp";
    ASSERT_TRUE(testing::WriteBytes(path, SolidBmp(c.w, c.h, 0x11AA55)));
    Canvas canvas;
    ASSERT_TRUE(BannerPainter().DrawPicture(canvas.dc(), kBanner, path.c_str(), 1));
    ExpectPainted(canvas, c.expected, 0x11AA55, "bitmap");
  }
}

TEST(BannerPainter, DrawsPngThroughThePngBranch) {
  TempDir dir;
  // Both the lower-case and the upper-case extension go through PNG decoding; 600x300 lands at the
  // same placement as in the geometry table.
  for (const wchar_t* name : {L"banner.png", L"banner.PNG"}) {
    const std::wstring path = dir / name;
    ASSERT_TRUE(testing::WriteBytes(path, SolidPng(600, 300, 0xC03010, 255)));
    Canvas canvas;
    ASSERT_TRUE(BannerPainter().DrawPicture(canvas.dc(), kBanner, path.c_str(), 1));
    ExpectPainted(canvas, {108, 0, 234, 117}, 0xC03010, "png");
  }
}

// The 300x60 picture is fitted to 450x90. Worked: red should be 0x20 + 0xDF / 2 = 0x8F and blue
// 0x40 + 0xBF / 2 = 0x9F, with a tolerance of 3 for rounding. Row 95 lies below the placement,
// which ends at row 89, so it keeps the background.
TEST(BannerPainter, BlendsTranslucentPngOverTheBackground) {
  TempDir dir;
  const std::wstring path = dir / L"glass.png";
  ASSERT_TRUE(testing::WriteBytes(path, SolidPng(300, 60, 0xFFFFFF, 128)));
  Canvas canvas;
  ASSERT_TRUE(BannerPainter().DrawPicture(canvas.dc(), kBanner, path.c_str(), 1));
  // Half white over 0x203040: every channel halfway between.
  const uint32_t mixed = canvas.At(200, 40);
  EXPECT_NEAR(0x20 + (0xFF - 0x20) / 2, static_cast<int>((mixed >> 16) & 0xFF), 3);
  EXPECT_NEAR(0x40 + (0xFF - 0x40) / 2, static_cast<int>(mixed & 0xFF), 3);
  EXPECT_EQ(Canvas::kBackground, canvas.At(200, 95));
}

// BMP bytes in a file named .png are still drawn, at the bitmap placement for 600x100, so the
// extension alone does not decide whether the picture is shown.
TEST(BannerPainter, BitmapNamedPngIsStillShown) {
  TempDir dir;
  const std::wstring path = dir / L"really_a_bitmap.png";
  ASSERT_TRUE(testing::WriteBytes(path, SolidBmp(600, 100, 0x3366CC)));
  Canvas canvas;
  ASSERT_TRUE(BannerPainter().DrawPicture(canvas.dc(), kBanner, path.c_str(), 1));
  ExpectPainted(canvas, {0, 0, 450, 75}, 0x3366CC, "bitmap named png");
}

// Every failing input, including the empty path and a PNG cut to half its length, must return
// false and leave the pixel at (225, 10) untouched; that pixel lies inside every placement above.
TEST(BannerPainter, MissingOrBrokenFilesDrawNothing) {
  TempDir dir;
  const std::wstring broken = dir / L"broken.bmp";
  ASSERT_TRUE(testing::WriteBytes(broken, "BM not really"));
  const std::wstring truncated = dir / L"cut.png";
  const std::string cut = SolidPng(50, 50, 0xFF0000, 255);
  ASSERT_TRUE(testing::WriteBytes(truncated, cut.substr(0, cut.size() / 2)));
  for (const std::wstring& path :
       {dir / L"absent.bmp", dir / L"absent.png", broken, truncated, std::wstring()}) {
    Canvas canvas;
    EXPECT_FALSE(BannerPainter().DrawPicture(canvas.dc(), kBanner, path.c_str(), 1))
        << testing::ToUtf8(path);
    EXPECT_EQ(Canvas::kBackground, canvas.At(225, 10));
  }
}

}  // namespace
}  // namespace zelvane
