// The run mode fixed by the command line: which action list runs, which texts the dialog
// shows, and whether the executable deletes itself at the end.
#pragma once

#include <cstdint>

namespace zelvane {

enum SetupMode : int32_t {
  Install = 0,
  Repair = 1,
  Upgrade = 2,
  UninstallRelaunch = 3,  // started as the product's uninstaller: relaunch from a temporary copy
  Uninstall = 4,
};

// The action list and finish list of a mode, or null when the mode has none.
const char* ActionListForMode(SetupMode mode);
const char* FinishListForMode(SetupMode mode);

}  // namespace zelvane
