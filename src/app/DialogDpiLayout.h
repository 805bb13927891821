// DialogDpiLayout: keeps a dialog laid out for the DPI of the monitor it is on. The dialog
// manager lays a template out once, for the DPI the window opens at; when the window moves
// to a monitor with another DPI (WM_DPICHANGED) every control and the dialog font are scaled
// again from that first layout, never from the last scaled one, so that moving back and
// forth neither drifts nor blurs. The window takes the rectangle that Windows suggests.
//
// The dialog manager's own rescaling (Windows 10 1703 and later, per-monitor v2) is switched
// off for the window, so that the two never scale the same dialog twice.
#pragma once

#include <windows.h>

#include <vector>

namespace zelvane {

// A rectangle laid out at fromDpi, as laid out at toDpi (rounded to the nearest pixel).
RECT ScaleRectForDpi(const RECT& rect, UINT fromDpi, UINT toDpi);

// The DPI a window is shown at: its monitor's where the system knows per-monitor DPI, the
// system DPI otherwise.
UINT WindowDpi(HWND window);

class DialogDpiLayout {
 public:
  DialogDpiLayout() = default;
  ~DialogDpiLayout();
  DialogDpiLayout(const DialogDpiLayout&) = delete;
  DialogDpiLayout& operator=(const DialogDpiLayout&) = delete;

  // Records the layout the dialog manager made (controls, font, DPI). Call once the
  // controls exist, before the window is shown.
  void Capture(HWND dialog);

  // Lays the dialog out for dpi: controls and font scaled from the recorded layout, the
  // window moved to suggested (client size scaled when null).
  void Apply(HWND dialog, UINT dpi, const RECT* suggested);

  UINT dpi() const { return dpi_; }

 private:
  struct Control {
    HWND window;
    RECT rect;  // in the dialog's client coordinates, at baseDpi_
  };
  UINT baseDpi_ = 0;
  UINT dpi_ = 0;
  std::vector<Control> controls_;
  LOGFONTW baseFont_{};
  bool haveFont_ = false;
  HFONT font_ = nullptr;  // the scaled font this object made, if any
};

}  // namespace zelvane
