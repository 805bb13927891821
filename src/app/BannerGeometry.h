// Where a banner picture lands inside the banner rectangle: always aligned to the top and
// centred horizontally, never clipped. Pure arithmetic on values, so it can be tested alone.
#pragma once

namespace zelvane {

// The largest banner, in pixels on either side, that the dialog draws and the builder takes.
// Decoded, such a picture is 64 MiB; twice the side would be 256 MiB, more than a 32-bit
// setup can count on having in one piece. Banners are a few hundred pixels wide.
constexpr int kMaxBannerSide = 4096;

// True for a picture of at least one pixel whose sides are both within kMaxBannerSide.
constexpr bool BannerSizeAllowed(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxBannerSide && height <= kMaxBannerSide;
}

struct PicturePlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Fits a picture of pictureWidth x pictureHeight into the rectangle left..right,
// top..bottom. A picture that fits is scaled to the rectangle's width when fit is nonzero
// (its height then follows the proportions, even past the bottom) and kept at its size
// otherwise; a larger picture shrinks into the rectangle with its proportions kept.
// False (nothing to draw) for an empty picture or rectangle.
bool FitPicture(int pictureWidth, int pictureHeight, int left, int top, int right, int bottom,
                int fit, PicturePlacement* placement);

}  // namespace zelvane
