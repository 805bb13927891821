// BannerPainter: draws a banner picture file, a Windows bitmap or a PNG, fitted into a rectangle
// of a device context (top-aligned, centred horizontally, stretched with smoothing)
// (BannerPainter.h).
#include "app/BannerPainter.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

#include "app/BannerGeometry.h"
#include "app/BitmapFile.h"
#include "app/PngImage.h"
#include "app/SmoothScale.h"
#include "app/Win32Handles.h"
#include "platform/LongPath.h"

namespace zelvane {

bool IsPngPath(const wchar_t* path) {
  if (!path) return false;
  const size_t length = std::wcslen(path);
  if (length < 3) return false;
  const wchar_t* tail = path + length - 3;
  return std::towupper(tail[0]) == L'P' && std::towupper(tail[1]) == L'N' &&
         std::towupper(tail[2]) == L'G';
}

bool BannerPainter::DrawPicture(HDC dc, const RECT& rect, const wchar_t* path, int fit) {
  if (!dc || !path || !*path) return false;
  // The banner is decoration: a picture too large for the memory at hand is not drawn, and
  // the setup goes on.
  try {
    if (IsPngPath(path)) {
      // A picture named .png that is really a bitmap is still shown.
      return DrawPng(dc, rect, path, fit) || DrawBitmap(dc, rect, path, fit);
    }
    return DrawBitmap(dc, rect, path, fit);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool BannerPainter::DrawBitmap(HDC dc, const RECT& rect, const wchar_t* path, int fit) {
  {
    // The size the file states, before the system allocates for it.
    ScopedHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    uint8_t header[64] = {};
    DWORD got = 0;
    int64_t width = 0, height = 0;
    if (!file.valid() || !ReadFile(file.get(), header, sizeof(header), &got, nullptr) ||
        !ReadBitmapSize(header, got, &width, &height) || !BannerSizeAllowed(width, height)) {
      return false;
    }
  }
  ScopedGdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
      LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
  if (!bitmap.get()) return false;
  BITMAP info{};
  if (!GetObjectW(bitmap.get(), sizeof(info), &info)) return false;
  const int width = info.bmWidth;
  const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  PicturePlacement place;
  if (!FitPicture(width, height, rect.left, rect.top, rect.right, rect.bottom, fit, &place)) {
    return false;
  }
  ScopedMemoryDc memory(dc);
  if (!memory.get() || !memory.Select(bitmap.get())) return false;
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  return StretchBlt(dc, place.left, place.top, place.width, place.height, memory.get(), 0, 0,
                    width, height, SRCCOPY) != FALSE;
}

bool BannerPainter::DrawPng(HDC dc, const RECT& rect, const wchar_t* path, int fit) {
  PngImage image;
  if (!image.LoadFile(path)) return false;
  PicturePlacement place;
  if (!FitPicture(image.width(), image.height(), rect.left, rect.top, rect.right, rect.bottom,
                  fit, &place)) {
    return false;
  }
  const std::vector<uint32_t> scaled =
      SmoothScale(image.pixels().data(), image.width(), image.height(), place.width,
                  place.height);
  if (scaled.empty()) return false;

  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(header.bmiHeader);
  header.bmiHeader.biWidth = place.width;
  header.bmiHeader.biHeight = -place.height;  // rows top to bottom
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedGdiObject<HBITMAP> section(
      CreateDIBSection(dc, &header, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!section.get() || !bits) return false;
  std::copy(scaled.begin(), scaled.end(), static_cast<uint32_t*>(bits));
  GdiFlush();

  ScopedMemoryDc memory(dc);
  if (!memory.get() || !memory.Select(section.get())) return false;
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return AlphaBlend(dc, place.left, place.top, place.width, place.height, memory.get(), 0, 0,
                    place.width, place.height, blend) != FALSE;
}

}  // namespace zelvane
