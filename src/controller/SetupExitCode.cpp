// The process exit codes of the setup executable, and how the end of a run maps to them
// (SetupExitCode.h).
#include "controller/SetupExitCode.h"

namespace zelvane {

SetupExitCode ExitCodeFor(RunOutcome outcome, bool restartRequired) {
  switch (outcome) {
    case RunOutcome::Succeeded:
      return restartRequired ? kExitRestartRequired : kExitSuccess;
    case RunOutcome::NotRun:
    case RunOutcome::Declined:
    case RunOutcome::Cancelled:
      return kExitUserCancelled;
    case RunOutcome::LoadFailed:
    case RunOutcome::Failed:
      break;
  }
  return kExitFailed;
}

}  // namespace zelvane
