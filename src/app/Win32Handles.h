// Small owners for the Win32 handles of the user interface: GDI objects, memory device
// contexts and window device contexts, and (from the platform layer) kernel handles. Each
// frees its handle exactly once.
#pragma once

#include <windows.h>

#include "platform/ScopedHandle.h"

namespace zelvane {

template <typename T>
class ScopedGdiObject {
 public:
  explicit ScopedGdiObject(T object) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_) DeleteObject(object_);
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  T get() const { return object_; }

 private:
  T object_;
};

// A memory device context; the object selected into it is put back before it is deleted.
class ScopedMemoryDc {
 public:
  explicit ScopedMemoryDc(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~ScopedMemoryDc() {
    if (!dc_) return;
    if (previous_) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  ScopedMemoryDc(const ScopedMemoryDc&) = delete;
  ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;

  HDC get() const { return dc_; }
  bool Select(HGDIOBJ object) {
    HGDIOBJ old = SelectObject(dc_, object);
    if (!old || old == HGDI_ERROR) return false;
    if (!previous_) previous_ = old;
    return true;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// The client-area device context of a window (GetDC / ReleaseDC).
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace zelvane
