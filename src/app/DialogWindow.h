// DialogWindow: a small dialog layer on plain Win32. A dialog is created from a resource
// template as a modeless window and driven by its own message loop, so that every message
// passes PreTranslateMessage before the dialog manager (IsDialogMessage) sees it; a modal
// DialogBox offers no such hook. To the user it behaves as a modal dialog: DoModal returns
// when the dialog is ended or the thread receives WM_QUIT.
//
// Caveats: one loop per thread; EndDialog and the handlers run on the creating thread only.
// Other threads end the loop by posting WM_QUIT to the dialog window.
#pragma once

#include <windows.h>

namespace zelvane {

class DialogWindow {
 public:
  // Result of DoModal when the loop ended through WM_QUIT or the window could not be made.
  static constexpr INT_PTR kNoResult = -1;

  DialogWindow(HINSTANCE module, int templateId);
  virtual ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Creates the window (running OnInitDialog), shows it unless it was ended or asked to stay
  // hidden, runs the message loop until EndDialog or WM_QUIT, destroys the window and
  // returns the result given to EndDialog (kNoResult otherwise).
  INT_PTR DoModal(HWND owner = nullptr);

  // Creates the window from the template without showing it or running a loop. False when
  // the window could not be made.
  bool Create(HWND owner);
  // Destroys the window if it still exists.
  void Destroy();

  // Ends the loop with this result and hides the window.
  void EndDialog(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  HWND Item(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }
  bool ended() const { return ended_; }
  bool keptHidden() const { return keepHidden_; }

 protected:
  // The window and its controls exist; answer TRUE to let the system set the focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  // Every message of the loop comes here first; true consumes it.
  virtual bool PreTranslateMessage(MSG* msg);
  // Commands from controls and the system menu; true when handled. By default IDCANCEL
  // (close box, Alt+F4) ends the dialog with IDCANCEL.
  virtual bool OnCommand(int id, int notifyCode, HWND control);
  // Any other message; set *handled to answer it, with the returned value as the answer.
  virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

  // The loop of DoModal has ended; the window still exists and is destroyed afterwards.
  virtual void OnLoopEnded() {}

  // Makes DoModal leave the window hidden (a run without a visible dialog).
  void KeepHidden() { keepHidden_ = true; }

  // Return (key down) becomes a click of the focused button: a WM_COMMAND with its id sent
  // to the dialog; a hidden or disabled control gets no click. Escape (key down) is
  // swallowed. True when the message was one of these two keys for this dialog.
  bool TranslateReturnAndEscape(const MSG* msg);

  HINSTANCE module() const { return module_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR RunLoop();

  HINSTANCE module_;
  int templateId_;
  HWND hwnd_ = nullptr;
  bool ended_ = false;
  bool keepHidden_ = false;
  INT_PTR result_ = kNoResult;
};

}  // namespace zelvane
