// SetupApp: the application object. Its initialisation is the whole program: prepare the
// controls, read the command line through the controller, then either end at once (the
// command line failed, or a temporary copy was started to uninstall) or run one RunSession:
// through the setup dialog, or without any window for a silent install and an unattended
// run. The process exit code tells how it went (SetupExitCode).
#pragma once

#include <windows.h>

#include "controller/SetupExitCode.h"

namespace zelvane {

class SetupApp {
 public:
  // Runs the start-up sequence to its end. Always FALSE: no message loop is to run after it.
  BOOL InitInstance(HINSTANCE module);

  // The process exit code, valid once InitInstance has returned.
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_ = kExitFailed;
};

}  // namespace zelvane
