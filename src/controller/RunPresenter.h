// RunPresenter: what a run session shows and asks the person at the machine. The dialog is
// one presenter; a silent install presents message boxes only, and an unattended run has
// none at all (the session then decides every question the way an unattended run must).
#pragma once

#include <cstdint>
#include <string>

#include "engine/ActionProgress.h"

namespace zelvane {

class RunPresenter {
 public:
  // The script or the banner failed their check: the script's own texts are not to be
  // trusted then, so the words are the setup's own.
  virtual void ShowDamagedPackage() = 0;
  // An error in the script's words (another instance runs; no administrator rights).
  virtual void ShowError(const std::wstring& title, const std::wstring& text) = 0;
  // A newer version is installed: true when the user wants to go on all the same.
  virtual bool AskToOverwriteNewer(const std::wstring& title, const std::wstring& warning) = 0;
  // Progress of the action list, from the thread that runs it. Whether the run goes on is
  // not the presenter's to say: a cancel goes through RunSession::RequestCancel.
  virtual void ShowProgress(const ActionProgress& progress) = 0;
  // A run that failed or was cancelled is being taken back: entries left of total, from
  // the thread that runs it. The failure's text comes after.
  virtual void ShowUndo(uint64_t left, uint64_t total) {
    (void)left;
    (void)total;
  }

 protected:
  ~RunPresenter() = default;
};

}  // namespace zelvane
