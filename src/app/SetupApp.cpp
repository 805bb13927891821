// SetupApp: the application object (SetupApp.h).
#include "app/SetupApp.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "app/MessageBoxPresenter.h"
#include "app/SetupDialog.h"
#include "controller/ObjectNamespace.h"
#include "controller/RunSession.h"
#include "controller/SetupController.h"
#include "platform/SetupLog.h"

namespace zelvane {

namespace {

// The shell's flag value for a notification that is flushed without waiting.
constexpr UINT kNotifyFlushNoWait = 0x2000;

}  // namespace

BOOL SetupApp::InitInstance(HINSTANCE module) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  StartSupportLibrary();

  SetupController* controller = SetupController::GetInstance();
  int32_t relaunched = 0;
  if (!controller->HandleCmdLine(&relaunched)) {
    if (!controller->unattended()) {
      MessageBoxW(nullptr, L"HandleCmdLine Fail", L"", MB_ICONERROR | MB_TOPMOST);
    }
    exitCode_ = kExitFailed;
  } else if (relaunched == 1) {
    exitCode_ = kExitSuccess;
  } else {
    RunSession session(*controller);
    if (session.ShowsDialog()) {
      SetupDialog dialog(module, &session);
      dialog.DoModal();
      dialog.WaitForWorker();
      exitCode_ = dialog.ExitCode();
    } else {
      // No window at all; a silent install still says what stopped it, an unattended run
      // says nothing.
      MessageBoxPresenter messages;
      exitCode_ = session.RunWithoutDialog(session.unattended() ? nullptr : &messages);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, kNotifyFlushNoWait, nullptr, nullptr);
    ShutdownSupportLibrary();
  }
  // The last line: what a deployment tool sees.
  Log(LogMessage::kExitCode, {std::to_string(exitCode_)});
  EndSetupLog();
  return FALSE;
}

}  // namespace zelvane
