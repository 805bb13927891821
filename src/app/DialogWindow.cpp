// DialogWindow: a small dialog layer on plain Win32 (DialogWindow.h).
#include "app/DialogWindow.h"

namespace zelvane {

DialogWindow::DialogWindow(HINSTANCE module, int templateId)
    : module_(module), templateId_(templateId) {}

DialogWindow::~DialogWindow() { Destroy(); }

bool DialogWindow::Create(HWND owner) {
  // An existing window is kept; a second call neither recreates it nor resets its state.
  if (hwnd_) return true;
  // Reset before creation, so an EndDialog called from OnInitDialog survives.
  ended_ = false;
  result_ = kNoResult;
  // OnInitDialog runs inside this call and may already end the dialog.
  HWND created = CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                    reinterpret_cast<LPARAM>(this));
  if (!created) return false;
  hwnd_ = created;
  return true;
}

void DialogWindow::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

INT_PTR DialogWindow::DoModal(HWND owner) {
  if (!Create(owner)) return kNoResult;
  // The loop still runs for a hidden dialog; for a dialog already ended, it returns at once.
  if (!ended_ && !keepHidden_) {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    HWND focus = GetFocus();
    // Focus outside the dialog moves to its first tab stop. TRUE in lParam makes wParam a window
    // handle rather than a direction.
    if (!focus || (focus != hwnd_ && !IsChild(hwnd_, focus))) {
      HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
      if (first) SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
  }
  const INT_PTR result = RunLoop();
  // Runs while the window still exists, before Destroy.
  OnLoopEnded();
  Destroy();
  return result;
}

INT_PTR DialogWindow::RunLoop() {
  MSG msg;
  while (!ended_ && hwnd_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW answers 0 for WM_QUIT and -1 on error. Both end the loop with kNoResult,
    // whatever EndDialog set.
    if (got == 0 || got == -1) return kNoResult;
    if (PreTranslateMessage(&msg)) continue;
    // hwnd_ is checked again because a handler of the previous message may have destroyed the
    // window.
    if (hwnd_ && IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return result_;
}

void DialogWindow::EndDialog(INT_PTR result) {
  // Only the first call counts; any later result is ignored.
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (hwnd_) {
    ShowWindow(hwnd_, SW_HIDE);
    // Wakes the loop so it sees the end even when nothing else arrives.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
  }
}

bool DialogWindow::PreTranslateMessage(MSG*) { return false; }

bool DialogWindow::OnCommand(int id, int, HWND) {
  if (id == IDCANCEL) {
    EndDialog(IDCANCEL);
    return true;
  }
  return false;
}

INT_PTR DialogWindow::OnMessage(UINT, WPARAM, LPARAM, bool*) { return 0; }

bool DialogWindow::TranslateReturnAndEscape(const MSG* msg) {
  if (!hwnd_ || !msg || msg->message != WM_KEYDOWN) return false;
  // Escape is consumed without action, so IsDialogMessage never turns it into IDCANCEL.
  if (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) return false;
  if (msg->hwnd != hwnd_ && !IsChild(hwnd_, msg->hwnd)) return false;
  if (msg->wParam == VK_RETURN) {
    HWND focus = GetFocus();
    // Return with focus on a hidden or disabled control, or outside the dialog, sends nothing but
    // is still consumed.
    if (focus && IsChild(hwnd_, focus) && IsWindowVisible(focus) && IsWindowEnabled(focus)) {
      const int id = GetDlgCtrlID(focus);
      SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    }
  }
  return true;
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<DialogWindow*>(lParam);
    // The object pointer passed to CreateDialogParamW arrives here and is stored in the window so
    // later messages find it. Messages before WM_INITDIALOG find none and get FALSE.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    // WM_NCDESTROY is the window's last message. The link is cut and ended_ is set, so the loop
    // stops and Destroy has nothing left to do.
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
    self->ended_ = true;
    return FALSE;
  }
  if (message == WM_COMMAND &&
      self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) {
    return TRUE;
  }
  bool handled = false;
  const INT_PTR answer = self->OnMessage(message, wParam, lParam, &handled);
  // FALSE lets the dialog manager's default handling run.
  return handled ? answer : FALSE;
}

}  // namespace zelvane
