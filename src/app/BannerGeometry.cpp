// Where a banner picture lands inside the banner rectangle: always aligned to the top and centred
// horizontally, never clipped (BannerGeometry.h).
#include "app/BannerGeometry.h"

#include <cmath>

namespace zelvane {

namespace {

// Extents far beyond any screen come only from degenerate input; nothing is drawn then.
constexpr double kMaxExtent = 1 << 20;

bool Truncate(double value, int* out) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxExtent) return false;
  *out = static_cast<int>(std::trunc(value));
  return true;
}

}  // namespace

bool FitPicture(int pictureWidth, int pictureHeight, int left, int top, int right, int bottom,
                int fit, PicturePlacement* placement) {
  if (!placement || pictureWidth <= 0 || pictureHeight <= 0) return false;
  const double w = pictureWidth;
  const double h = pictureHeight;
  const double W = static_cast<double>(right) - left;
  const double H = static_cast<double>(bottom) - top;
  if (W <= 0 || H <= 0 || W > kMaxExtent || H > kMaxExtent) return false;
  const int rectWidth = static_cast<int>(W);
  const int rectHeight = static_cast<int>(H);

  PicturePlacement result;
  result.top = top;
  if (W >= w && H >= h) {
    if (fit) {
      const double s = W / w;
      if (!Truncate(s * w, &result.width) || !Truncate(s * h, &result.height)) return false;
    } else {
      result.width = pictureWidth;
      result.height = pictureHeight;
    }
    result.left = left + (rectWidth - result.width) / 2;
  } else if (W / H < w / h) {
    result.width = rectWidth;
    if (!Truncate(W / (w / h), &result.height)) return false;
    result.left = left;
  } else {
    int offset = 0;
    if (!Truncate((w / h) * H, &result.width) || !Truncate((W - (w / h) * H) / 2, &offset)) {
      return false;
    }
    result.height = rectHeight;
    result.left = left + offset;
  }
  *placement = result;
  return true;
}

}  // namespace zelvane
