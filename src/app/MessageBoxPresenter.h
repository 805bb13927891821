// MessageBoxPresenter: a run's messages and its one question as message boxes. A silent
// install presents itself with these alone; the dialog shows its messages through them,
// owned by its window.
#pragma once

#include <windows.h>

#include <string>

#include "controller/RunPresenter.h"

namespace zelvane {

class MessageBoxPresenter : public RunPresenter {
 public:
  explicit MessageBoxPresenter(HWND owner = nullptr) : owner_(owner) {}

  void ShowDamagedPackage() override;
  void ShowError(const std::wstring& title, const std::wstring& text) override;
  bool AskToOverwriteNewer(const std::wstring& title, const std::wstring& warning) override;
  void ShowProgress(const ActionProgress&) override {}

 protected:
  void SetOwner(HWND owner) { owner_ = owner; }

 private:
  HWND owner_;
};

}  // namespace zelvane
