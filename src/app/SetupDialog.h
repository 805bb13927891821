// SetupDialog: the one window of the setup. Shows the package's banner, the script's texts
// in the system language, a progress bar and the Install or Uninstall, Cancel and Finish
// buttons. Its initialisation has the controller extract the package and load the script,
// guards against a second instance and asks before overwriting a newer installed copy. The
// run button starts one worker thread that walks the action list through the controller and
// reports back through DialogProgressCallback, which also decides which action failures
// end the run. Finish runs the finish list and the cleanup.
//
// A silent install, and every unattended run, stays invisible (no taskbar button) and does
// all of this by itself. Unattended runs show no message box. What happened is kept as a
// RunOutcome and becomes the process exit code.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/DialogDpiLayout.h"
#include "app/DialogWindow.h"
#include "app/SetupExitCode.h"
#include "app/Win32Handles.h"
#include "engine/ActionProgress.h"
#include "platform/EngineCodes.h"

namespace zelvane {

class SetupController;

class SetupDialog : public DialogWindow {
 public:
  // The layout for the DPI of the window's monitor.
  const DialogDpiLayout& dpiLayout() const { return dpiLayout_; }

  // The worker hands the dialog pointer (at its full width) to the callback under this tag.
  static constexpr uint16_t kDialogPointerTag = 20;
  static constexpr uint32_t kParameterBagCapacity = 2048;

  enum Phase : int32_t { kIdle = 0, kBusy = 1, kDone = 2 };

  // controller: the one the dialog drives; null means SetupController::GetInstance().
  SetupDialog(HINSTANCE module, SetupController* controller);
  // Waits for the worker thread before the window goes away.
  ~SetupDialog() override;

  // How the dialog ended, and the process exit code that follows from it.
  RunOutcome outcome() const { return static_cast<RunOutcome>(outcome_.load()); }
  SetupExitCode ExitCode() const;

  // Waits until the worker thread has ended, still answering messages that it sends to
  // windows of this thread.
  void WaitForWorker();

  // The progress callback of the runner; userData is the worker's ParameterBag.
  static int32_t DialogProgressCallback(ActionProgress* progress, void* userData);

  // Shared by the user-interface thread, the worker and the callback.
  static std::atomic<int32_t> stopRequested;
  static std::atomic<int32_t> phase;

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
  static DWORD WINAPI WorkerThread(void* dialog);
  int32_t RunWorker();
  bool StartWorker();

  SetupController& controller() const;
  bool InstallAppearance() const;
  bool Silent() const;
  // A script text: empty when the script does not define the key (*found then false).
  std::wstring Text(const wchar_t* key, bool* found = nullptr) const;
  void SetItemText(int id, const std::wstring& text);
  void ShowItem(int id, bool show);
  // Ends the dialog with IDCANCEL, recording why when nothing was recorded yet.
  void Close(RunOutcome why);
  // The end of a run on screen: Finish instead of the buttons, the result text.
  void ShowRunResult(bool ok);
  // Moves the bar, from the thread that runs the actions.
  void SetBarPosition(uint32_t position);
  void SetOutcome(RunOutcome outcome) { outcome_.store(static_cast<int>(outcome)); }

  SetupController* controller_;
  HICON icon_;
  DialogDpiLayout dpiLayout_;
  HWND window_ = nullptr;    // the dialog; it outlives the worker
  HWND progress_ = nullptr;  // control 1008
  int64_t barPosition_ = -1;  // what the progress callback last set; -1 before it has
  ScopedHandle worker_;
  std::atomic<int> outcome_{static_cast<int>(RunOutcome::NotRun)};
  // Read before the cleanup, whose own deferrals (extraction folder, uninstall copy) do not
  // make the run need a restart.
  std::atomic<bool> restartRequired_{false};
  std::atomic<bool> runEnded_{false};  // the worker has shown the result
  bool finishing_ = false;
  bool initialised_ = false;  // the window was made and OnInitDialog ran
  std::wstring bannerFile_;   // relative to the extraction folder; empty: none
};

}  // namespace zelvane
