// Reading the setup's command line into its run mode and silent flags. Switches match
// whole arguments without regard to case; the first mode switch wins; an executable whose
// file name contains "uninstall.exe" and that got no mode switch relaunches for uninstall.
#pragma once

#include <string>
#include <vector>

#include "engine/SetupMode.h"

namespace zelvane {

struct CommandLineChoice {
  SetupMode mode = Install;
  bool silent = false;
  // "/VERYSILENT": silent, and an uninstall runs without showing the dialog or asking;
  // no message box in any mode (the outcome is only in the exit code).
  bool unattended = false;
  // "/LOG" or "/LOG=<path>" (the last one given wins); logPath empty for "/LOG" alone.
  bool log = false;
  std::wstring logPath;
};

// arguments: the command line split into elements, the program's own path first.
// modulePath: the running executable's full path.
CommandLineChoice ReadCommandLine(const std::vector<std::wstring>& arguments,
                                  const wchar_t* modulePath);

// The process's own command line, split as the shell splits it.
std::vector<std::wstring> ProcessArguments();

}  // namespace zelvane
