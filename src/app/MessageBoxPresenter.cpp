// MessageBoxPresenter: a run's messages and its one question as message boxes
// (MessageBoxPresenter.h).
#include "app/MessageBoxPresenter.h"

#include "app/OwnTexts.h"
#include "script/Language.h"

namespace zelvane {

void MessageBoxPresenter::ShowDamagedPackage() {
  // The text language comes from the system, not from the package.
  const int32_t language = SystemLanguageCode();
  MessageBoxW(owner_, DamagedPackageText(language), SetupTitleText(language),
              MB_TOPMOST | MB_ICONERROR);
}

void MessageBoxPresenter::ShowError(const std::wstring& title, const std::wstring& text) {
  // MB_TOPMOST keeps the box above other windows even when owner_ is null, as in a silent install.
  MessageBoxW(owner_, text.c_str(), title.c_str(), MB_TOPMOST | MB_ICONERROR);
}

bool MessageBoxPresenter::AskToOverwriteNewer(const std::wstring& title,
                                              const std::wstring& warning) {
  // Only an explicit No refuses. Yes, or any other value MessageBoxW returns, allows the
  // overwrite.
  return MessageBoxW(owner_, warning.c_str(), title.c_str(),
                     MB_TOPMOST | MB_ICONINFORMATION | MB_YESNO) != IDNO;
}

}  // namespace zelvane
