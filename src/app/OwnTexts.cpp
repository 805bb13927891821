// The setup's own texts in its three languages (OwnTexts.h).
#include "app/OwnTexts.h"

#include "script/Language.h"

namespace zelvane {
namespace {

// Only the two Chinese codes pick a translation; every other code, including unknown ones, gets
// English.
const wchar_t* Pick(int32_t languageCode, const wchar_t* english, const wchar_t* simplified,
                    const wchar_t* traditional) {
  if (languageCode == kLanguageChineseSimplified) return simplified;
  if (languageCode == kLanguageChineseTraditional) return traditional;
  return english;
}

}  // namespace

// Every text is a string literal with static storage, so callers may keep the pointers.
const wchar_t* SetupTitleText(int32_t languageCode) {
  return Pick(languageCode, L"Setup", L"安装程序", L"安裝程式");
}

const wchar_t* DamagedPackageText(int32_t languageCode) {
  return Pick(languageCode,
              L"The setup package is damaged and cannot be used. Please download the installer "
              L"again.",
              L"安装包已损坏，无法使用。请重新下载安装程序。",
              L"安裝套件已損毀，無法使用。請重新下載安裝程式。");
}

// Shown above an undo, where the script provides no text of its own.
const wchar_t* UndoingText(int32_t languageCode) {
  return Pick(languageCode, L"Undoing the changes made so far...", L"正在撤销已做的更改……",
              L"正在復原已做的變更……");
}

}  // namespace zelvane
