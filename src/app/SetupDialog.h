// SetupDialog: the one window of the setup, and the presenter of a run that shows one
// (RunSession). Shows the package's banner, the script's texts in the system language, a
// progress bar and the Install or Uninstall, Cancel and Finish buttons. Its initialisation
// starts the session (package, checks, the newer-version question); the run button starts
// one worker thread that runs the session's action list and reports back through
// ShowProgress; Finish ends the session. What a failure means, and the exit code, are the
// session's.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/DialogDpiLayout.h"
#include "app/DialogWindow.h"
#include "app/MessageBoxPresenter.h"
#include "app/Win32Handles.h"
#include "controller/SetupExitCode.h"
#include "engine/ActionProgress.h"

namespace zelvane {

class RunSession;

class SetupDialog : public DialogWindow, public MessageBoxPresenter {
 public:
  // The layout for the DPI of the window's monitor.
  const DialogDpiLayout& dpiLayout() const { return dpiLayout_; }

  // session: the run this dialog presents; it outlives the dialog.
  SetupDialog(HINSTANCE module, RunSession* session);
  // Waits for the worker thread before the window goes away.
  ~SetupDialog() override;

  // How the run ended, and the process exit code that follows from it.
  RunOutcome outcome() const;
  SetupExitCode ExitCode() const;

  // Waits until the worker thread has ended, still answering messages that it sends to
  // windows of this thread.
  void WaitForWorker();

  // Moves the bar for the action list's progress; called from the worker thread.
  void ShowProgress(const ActionProgress& progress) override;
  // Runs the bar back from where the run stopped as the undo goes, under a line saying so;
  // called from the worker thread.
  void ShowUndo(uint64_t left, uint64_t total) override;

  BOOL OnInitDialog() override;
  void OnRunButton();
  void OnCancelButton();
  void OnFinishButton();
  void PaintDialog();
  bool PreTranslateMessage(MSG* msg) override;

 protected:
  bool OnCommand(int id, int notifyCode, HWND control) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
  void OnLoopEnded() override;

 private:
  enum Phase : int32_t { kIdle = 0, kBusy = 1, kDone = 2 };

  static DWORD WINAPI WorkerThread(void* dialog);
  void RunWorker();
  bool StartWorker();

  bool InstallAppearance() const;
  std::wstring Text(const wchar_t* key, bool* found = nullptr) const;
  void SetItemText(int id, const std::wstring& text);
  void ShowItem(int id, bool show);
  // Ends the dialog with IDCANCEL, recording why when nothing was recorded yet.
  void Close(RunOutcome why);
  // Asks the running list to stop after its current action.
  void RequestCancel();
  // The end of a run on screen: Finish instead of the buttons, the result text.
  void ShowRunResult(bool ok);
  // Moves the bar, from the thread that runs the actions.
  void SetBarPosition(uint32_t position);

  RunSession* session_;
  HICON icon_;
  DialogDpiLayout dpiLayout_;
  HWND window_ = nullptr;    // the dialog; it outlives the worker
  HWND progress_ = nullptr;  // control 1008
  int64_t barPosition_ = -1;  // what ShowProgress last set; -1 before it has
  int64_t undoFrom_ = -1;     // where the bar stood when the undo began; -1 before
  ScopedHandle worker_;
  std::atomic<int32_t> phase_{kIdle};
  std::atomic<bool> runEnded_{false};  // the worker has shown the result
  bool finishing_ = false;
  bool initialised_ = false;  // the window was made and OnInitDialog ran
};

}  // namespace zelvane
