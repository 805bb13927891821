// RunSession: one run of the setup from the loaded package to the exit code, whoever presents it
// (RunSession.h).
#include "controller/RunSession.h"

#include "controller/SetupController.h"
#include "platform/RestartState.h"
#include "platform/SetupLog.h"
#include "script/BannerPath.h"
#include "script/DualString.h"
#include "script/ScriptKeys.h"

namespace zelvane {

RunSession::RunSession(SetupController& controller) : controller_(controller) {}

// A silent uninstall, repair or upgrade still shows the dialog. Only a silent install or an
// unattended run goes without it.
bool RunSession::ShowsDialog() const {
  return !unattended() && !(mode() == Install && silent());
}

SetupMode RunSession::mode() const { return controller_.mode(); }
bool RunSession::silent() const { return controller_.silent() != 0; }
bool RunSession::unattended() const { return controller_.unattended(); }

// The key is passed as UTF-8 text. The result is converted to wide characters only when the script
// defines it.
std::wstring RunSession::Text(const wchar_t* key, bool* found) const {
  DualString text;
  const bool defined = controller_.GetString(DualString(key, kCodePageUtf8), &text);
  if (found) *found = defined;
  return defined ? std::wstring(text.Wide()) : std::wstring();
}

std::wstring RunSession::PackageFolder() const {
  DualString folder;
  controller_.GetPackageFolder(&folder);
  return folder.Wide();
}

// Records the reason and returns false, so Start can end with return Fail(...).
bool RunSession::Fail(RunOutcome why) {
  EndBeforeRun(why);
  return false;
}

// The exchange succeeds only while the outcome is still NotRun, so the first recorded reason
// stays. SetOutcome, by contrast, overwrites.
void RunSession::EndBeforeRun(RunOutcome why) {
  int expected = static_cast<int>(RunOutcome::NotRun);
  outcome_.compare_exchange_strong(expected, static_cast<int>(why));
}

bool RunSession::Start(RunPresenter* presenter) {
  presenter_ = presenter;
  controller_.SetLanguage(0);
  // Only a damaged script gets the damaged-package message. Any other load failure ends the run
  // without one.
  if (!controller_.LoadPackage(kPackageResourceId, kScriptPath, 0)) {
    if (controller_.scriptDamaged() && presenter_) presenter_->ShowDamagedPackage();
    return Fail(RunOutcome::LoadFailed);
  }
  // The banner is checked whether or not a dialog shows it: a damaged one means a damaged
  // download, which no run installs from.
  bool named = false;
  const std::wstring value = Text(kKeyBannerW, &named);
  bannerFile_ = BannerFileFor(named, value, PackageFolder());
  // Only ERROR_INVALID_DATA counts as damage. Any other extraction result lets the run go on.
  if (!bannerFile_.empty() &&
      controller_.ExtractPackageFile(bannerFile_.c_str()) == ERROR_INVALID_DATA) {
    if (presenter_) presenter_->ShowDamagedPackage();
    return Fail(RunOutcome::LoadFailed);
  }

  // The other-instance message shows only when the script defines both texts. Otherwise the run
  // ends with nothing shown.
  if (!controller_.CheckSingleInstance(nullptr)) {
    bool haveTitle = false;
    bool haveMessage = false;
    const std::wstring title = Text(kKeyInstallTitleW, &haveTitle);
    const std::wstring message = Text(kKeyInstanceExistsW, &haveMessage);
    if (haveTitle && haveMessage && presenter_) presenter_->ShowError(title, message);
    return Fail(RunOutcome::LoadFailed);
  }

  // Only an install goes on to the version question; other modes are ready to run at once.
  if (mode() != Install) return true;
  // A run without the dialog never asks, so a newer installed version does not stop it; this is
  // only logged.
  if (!ShowsDialog()) {
    Log(LogMessage::kSilentNotAsked);
    return true;
  }
  InstalledState state = NotInstalled;
  // If the read fails, CheckInstalledVersion leaves state as NotInstalled, so the run goes on as a
  // fresh install would.
  controller_.CheckInstalledVersion(&state);
  if (state != NewerVersionInstalled) return true;
  bool haveTitle = false;
  bool haveWarning = false;
  const std::wstring title = Text(kKeyInstallTitleW, &haveTitle);
  const std::wstring warning = Text(kKeyNewerInstalledW, &haveWarning);
  // If the script lacks the texts, the run ends rather than asking a question without words.
  if (!haveTitle || !haveWarning) return Fail(RunOutcome::LoadFailed);
  // Without a presenter there is no one to say yes, so the run counts as declined.
  if (!presenter_ || !presenter_->AskToOverwriteNewer(title, warning)) {
    Log(LogMessage::kNewerDeclined);
    return Fail(RunOutcome::Declined);
  }
  Log(LogMessage::kNewerGoOn);
  return true;
}

bool RunSession::RunActions() {
  // The administrator check happens here, after Start. English texts stand in when the script
  // lacks its own.
  if (!controller_.IsAdministrator()) {
    bool haveTitle = false;
    bool haveText = false;
    std::wstring title = Text(kKeyProductNameW, &haveTitle);
    std::wstring text = Text(kKeyNeedAdminW, &haveText);
    if (!haveTitle) title = L"Tips";
    if (!haveText) text = L"The program need administrator privileges for running!";
    Log(LogMessage::kNoAdministrator);
    if (presenter_) presenter_->ShowError(title, text);
    // A cancel that came in meanwhile is recorded as Cancelled rather than Failed.
    SetOutcome(cancelRequested() ? RunOutcome::Cancelled : RunOutcome::Failed);
    return false;
  }
  const bool ok = controller_.RunActionList(this, &actions_);
  // A cancel overrides the list's own result, even a success.
  if (cancelRequested()) {
    SetOutcome(RunOutcome::Cancelled);
    return false;
  }
  restartRequired_ = RestartRequired();
  SetOutcome(ok ? RunOutcome::Succeeded : RunOutcome::Failed);
  return ok;
}

void RunSession::Finish() {
  // A second call does nothing, so the finish list and the cleanup run at most once.
  if (finished_) return;
  finished_ = true;
  // The finish list completes an install that happened; after a failed run it would mark
  // as done a product that is not there.
  if (outcome() == RunOutcome::Succeeded) {
    controller_.RunFinishActions();
  } else {
    const char* list = FinishListForMode(mode());
    Log(LogMessage::kFinishNotRun, {list ? list : ""});
  }
  // Read again after the finish list, whose replacements of held files can require a restart.
  restartRequired_ = RestartRequired();
  controller_.Cleanup();
}

SetupExitCode RunSession::RunWithoutDialog(RunPresenter* presenter) {
  // When Start fails the actions are skipped, and the exit code comes from the reason Start
  // recorded.
  if (Start(presenter)) {
    RunActions();
    // A cancelled run ends as it stands; the controller's own end removes what was extracted.
    if (!cancelRequested()) Finish();
  }
  return ExitCode();
}

void RunSession::RequestCancel() { controller_.RequestCancel(); }

bool RunSession::cancelRequested() const { return controller_.cancelRequested(); }

void RunSession::OnUndo(uint64_t left, uint64_t total) {
  if (presenter_) presenter_->ShowUndo(left, total);
}

ProgressAnswer RunSession::OnProgress(const ActionProgress& progress) {
  // Once a cancel is requested the runner gets kCancel, and the presenter is not shown that
  // progress.
  if (cancelRequested()) return kCancel;
  if (presenter_) presenter_->ShowProgress(progress);
  return kContinue;
}

}  // namespace zelvane
