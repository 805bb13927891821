// The process exit codes of the setup executable, and how the end of a run maps to them.
// The numbers are the ones installers commonly use, so deployment tools read them as usual.
// Values are only ever appended; a retired value stays here as a comment.
#pragma once

namespace zelvane {

enum SetupExitCode : int {
  kExitSuccess = 0,             // the run succeeded; also the uninstall relaunch once the copy runs
  kExitUserCancelled = 1602,    // the user cancelled or declined
  kExitFailed = 1603,           // package or script not loaded, or the run failed
  kExitRestartRequired = 3010,  // succeeded; some file waits for the next restart
};

// How a setup run ended (RunSession).
enum class RunOutcome : int {
  NotRun = 0,          // the run never started (the dialog closed by the user)
  LoadFailed = 1,      // package, script, texts or single-instance check stopped the start
  Declined = 2,        // the user chose not to overwrite a newer installed copy
  Cancelled = 3,       // the user cancelled before or during the run
  Failed = 4,          // the action list failed
  Succeeded = 5,       // the action list succeeded
};

// Exit code for an outcome; restartRequired matters for a successful run only.
SetupExitCode ExitCodeFor(RunOutcome outcome, bool restartRequired);

}  // namespace zelvane
