// RunSession: one run of the setup from the loaded package to the exit code, whoever
// presents it. In order: the package and the script, the banner's check, the single-instance
// guard, the question before overwriting a newer installed version, the mode's action list,
// its finish list, whether a restart must complete the work, and the cleanup. The dialog
// drives a session step by step as the user clicks; a run without the dialog goes through
// it in one call. The policy (what stops a run, what is asked, what the exit code is) is the
// session's and the action types' (FailureRule), never the presenter's.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "controller/RunPresenter.h"
#include "controller/SetupExitCode.h"
#include "engine/ActionProgress.h"
#include "engine/ActionRunner.h"
#include "engine/SetupMode.h"

namespace zelvane {

class SetupController;

class RunSession : private ActionListObserver {
 public:
  explicit RunSession(SetupController& controller);
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // True when the run shows its dialog. A silent install and every unattended run show no
  // window, ask nothing and run to the end by themselves.
  bool ShowsDialog() const;

  // Everything before the action list. False when the run ends here; outcome() says why.
  // The presenter (may be null: nothing is shown) stays the session's until it ends.
  bool Start(RunPresenter* presenter);
  // Runs the mode's action list to its end, a failure that ends it, or a cancel; true when
  // it succeeded. The outcome is recorded.
  bool RunActions();
  // The finish list (after a run that succeeded only), then whether a restart must complete
  // the work, then the cleanup; once.
  void Finish();
  // A run without the dialog, from Start to Finish.
  SetupExitCode RunWithoutDialog(RunPresenter* presenter);

  // Asks the run to stop: before the next action, or at once when none has started.
  void RequestCancel();
  bool cancelRequested() const;
  // Records why the run ended before its action list, unless something was recorded.
  void EndBeforeRun(RunOutcome why);

  RunOutcome outcome() const { return static_cast<RunOutcome>(outcome_.load()); }
  SetupExitCode ExitCode() const { return ExitCodeFor(outcome(), restartRequired_.load()); }
  // What each action of the list did, in order (for the log and for undoing a failed run).
  const std::vector<ActionOutcome>& actions() const { return actions_; }

  // A script text: empty when the script does not define the key (*found then false).
  std::wstring Text(const wchar_t* key, bool* found = nullptr) const;
  // The banner, relative to the extraction folder; empty when the package has none.
  const std::wstring& bannerFile() const { return bannerFile_; }
  // The extraction folder; empty before the package is open.
  std::wstring PackageFolder() const;
  SetupMode mode() const;
  bool silent() const;
  bool unattended() const;

 private:
  ProgressAnswer OnProgress(const ActionProgress& progress) override;
  void OnUndo(uint64_t left, uint64_t total) override;
  bool Fail(RunOutcome why);
  void SetOutcome(RunOutcome outcome) { outcome_.store(static_cast<int>(outcome)); }

  SetupController& controller_;
  RunPresenter* presenter_ = nullptr;
  std::atomic<int> outcome_{static_cast<int>(RunOutcome::NotRun)};
  // Read after the finish list (whose replacements of held files count) and before the
  // cleanup, whose own deferrals (extraction folder, uninstall copy) do not.
  std::atomic<bool> restartRequired_{false};
  bool finished_ = false;
  std::wstring bannerFile_;
  std::vector<ActionOutcome> actions_;
};

}  // namespace zelvane
