// DialogDpiLayout: keeps a dialog laid out for the DPI of the monitor it is on
// (DialogDpiLayout.h).
#include "app/DialogDpiLayout.h"

namespace zelvane {

namespace {

// Functions of newer systems, looked up where they exist.
template <typename Function>
Function User32Function(const char* name) {
  // Only a user32 that is already loaded is searched. The result is null when the module or the
  // export is missing, and callers then act as on an older system.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

// MulDiv rounds to the nearest pixel: 21 scaled from 96 to 144 DPI is 31.5, which gives 32.
int Scale(int value, UINT fromDpi, UINT toDpi) {
  return MulDiv(value, static_cast<int>(toDpi), static_cast<int>(fromDpi));
}

}  // namespace

RECT ScaleRectForDpi(const RECT& rect, UINT fromDpi, UINT toDpi) {
  // A fromDpi of zero cannot be scaled from, so the rect comes back as it is.
  if (fromDpi == 0 || fromDpi == toDpi) return rect;
  // Edges are scaled, not sizes: neighbouring controls keep sharing their edges.
  return RECT{Scale(rect.left, fromDpi, toDpi), Scale(rect.top, fromDpi, toDpi),
              Scale(rect.right, fromDpi, toDpi), Scale(rect.bottom, fromDpi, toDpi)};
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up once, on the first call.
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  // Used when GetDpiForWindow is missing or answers 0: the screen's vertical DPI, or 96 when even
  // that cannot be read.
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

DialogDpiLayout::~DialogDpiLayout() {
  if (font_) DeleteObject(font_);
}

void DialogDpiLayout::Capture(HWND dialog) {
  using SetBehaviorFunction = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS,
                                            DIALOG_DPI_CHANGE_BEHAVIORS);
  static const auto setBehavior =
      User32Function<SetBehaviorFunction>("SetDialogDpiChangeBehavior");
  // The dialog manager's own DPI handling is switched off first, so it cannot rescale the controls
  // that Apply scales.
  if (setBehavior) setBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);

  // Both start at the first layout's DPI. Apply always scales controls from baseDpi_ and records
  // the current DPI in dpi_.
  baseDpi_ = dpi_ = WindowDpi(dialog);
  controls_.clear();
  // Only direct children are walked, in z-order; controls nested inside them move with their
  // parent.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Converts screen coordinates to the dialog's client coordinates, treating the RECT as its two
    // corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    controls_.push_back({child, rect});
  }
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  // The font counts only when GetObjectW filled a whole LOGFONTW; without it, Apply makes no
  // scaled font.
  haveFont_ = font && GetObjectW(font, sizeof(baseFont_), &baseFont_) == sizeof(baseFont_);
}

void DialogDpiLayout::Apply(HWND dialog, UINT dpi, const RECT* suggested) {
  // Before Capture, baseDpi_ is 0, so nothing is done.
  if (!dialog || dpi == 0 || baseDpi_ == 0) return;
  HFONT previous = font_;
  font_ = nullptr;
  if (haveFont_) {
    LOGFONTW scaled = baseFont_;
    scaled.lfHeight = Scale(baseFont_.lfHeight, baseDpi_, dpi);
    scaled.lfWidth = Scale(baseFont_.lfWidth, baseDpi_, dpi);
    font_ = CreateFontIndirectW(&scaled);
  }
  // When no new font could be made, the previous scaled one stays in use and is not deleted below.
  HFONT font = font_ ? font_ : previous;
  for (const Control& control : controls_) {
    const RECT rect = ScaleRectForDpi(control.rect, baseDpi_, dpi);
    SetWindowPos(control.window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (font) SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Deleted only after every control and the dialog have been switched to the new font, so none is
  // left holding a deleted handle.
  if (previous && previous != font) DeleteObject(previous);

  // The rectangle that comes with WM_DPICHANGED is taken as it is, both position and size.
  if (suggested) {
    SetWindowPos(dialog, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    RECT window{};
    RECT client{};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // The frame is kept and only the client area is scaled, from the current DPI. Example: a
    // 300-pixel-wide window with a 284-pixel client, going from 96 to 144 DPI, becomes 426 + 16 =
    // 442.
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(dialog, nullptr, 0, 0, Scale(client.right, dpi_, dpi) + frameWidth,
                 Scale(client.bottom, dpi_, dpi) + frameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  // Set last, because the size above is scaled from the old value.
  dpi_ = dpi;
  // The banner is drawn again, scaled from its picture file to the new rectangle.
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace zelvane
