// BannerPainter: draws a banner picture file, a Windows bitmap or a PNG, fitted into a
// rectangle of a device context (top-aligned, centred horizontally, stretched with
// smoothing). Made for one paint; nothing is cached, every call reads the file again.
#pragma once

#include <windows.h>

namespace zelvane {

class BannerPainter {
 public:
  // Draws the picture at path into rect of dc; fit as in FitPicture. Files whose name ends
  // in "png" (any case) are decoded as PNG, with the bitmap loader as fallback; all others
  // are loaded as bitmaps. True when a picture was drawn.
  bool DrawPicture(HDC dc, const RECT& rect, const wchar_t* path, int fit);

 private:
  bool DrawBitmap(HDC dc, const RECT& rect, const wchar_t* path, int fit);
  bool DrawPng(HDC dc, const RECT& rect, const wchar_t* path, int fit);
};

// True when the last three characters of the path are "PNG" after upper-casing.
bool IsPngPath(const wchar_t* path);

}  // namespace zelvane
