// MessageBoxPresenter: a run's messages and its one question as message boxes
// (MessageBoxPresenter.h).
#include "app/MessageBoxPresenter.h"

#include "script/Language.h"

namespace zelvane {

void MessageBoxPresenter::ShowDamagedPackage() {
  const wchar_t* text = L"The setup package is damaged and cannot be used. Please download the "
                        L"installer again.";
  const wchar_t* title = L"Setup";
  switch (SystemLanguageCode()) {
    case kLanguageChineseSimplified:
      text = L"安装包已损坏，无法使用。请重新下载安装程序。";
      title = L"安装程序";
      break;
    case kLanguageChineseTraditional:
      text = L"安裝套件已損毀，無法使用。請重新下載安裝程式。";
      title = L"安裝程式";
      break;
    default:
      break;
  }
  MessageBoxW(owner_, text, title, MB_TOPMOST | MB_ICONERROR);
}

void MessageBoxPresenter::ShowError(const std::wstring& title, const std::wstring& text) {
  MessageBoxW(owner_, text.c_str(), title.c_str(), MB_TOPMOST | MB_ICONERROR);
}

bool MessageBoxPresenter::AskToOverwriteNewer(const std::wstring& title,
                                              const std::wstring& warning) {
  return MessageBoxW(owner_, warning.c_str(), title.c_str(),
                     MB_TOPMOST | MB_ICONINFORMATION | MB_YESNO) != IDNO;
}

}  // namespace zelvane
