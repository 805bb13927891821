// The run mode fixed by the command line: which action list runs, which texts the dialog shows,
// and whether the executable deletes itself at the end (SetupMode.h).
#include "engine/SetupMode.h"

namespace zelvane {

const char* ActionListForMode(SetupMode mode) {
  switch (mode) {
    case Install: return "Insall";
    case Uninstall: return "Uninstall";
    case Repair: return "Repair";
    case Upgrade: return "Upgrade";
    default: return nullptr;
  }
}

const char* FinishListForMode(SetupMode mode) {
  switch (mode) {
    case Install: return "Install Finish";
    case Uninstall: return "Uninstall Finish";
    case Repair: return "Repair Finish";
    case Upgrade: return "Upgrade Finish";
    default: return nullptr;
  }
}

}  // namespace zelvane
