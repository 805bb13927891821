// The language the setup shows its script's texts in: the system's, also when the user's
// language (the one Windows gives the user's interface and formats) is another. CTest runs this
// test with the two set apart (ZELVANE_USER_LOCALE, tests/wine-run.sh), both ways round.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "SetupRunner.h"
#include "app/resource.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::TestProcess;
using testing::Utf8;

// Where a language identifier lands among the script's texts.
std::string TextLanguage(LANGID language) {
  switch (language) {
    case 0x0804: return "zh_cn";
    case 0x0404: return "zh_tw";
    default: return "en_us";
  }
}

struct DialogSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK MatchSetupDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  if (testing::WindowProcessId(window) != search->processId) return TRUE;
  if (!GetDlgItem(window, IDC_STATUS)) return TRUE;
  search->found = window;
  return FALSE;
}

// The setup's own dialog, whatever its title says; null after the time limit.
HWND WaitForDialogOf(const TestProcess& process) {
  DialogSearch search{process.id(), nullptr};
  testing::WaitUntil([&] {
    EnumWindows(MatchSetupDialog, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

class SetupLanguage : public testing::ScenarioFixture {
 protected:
  SetupLanguage() : ScenarioFixture(L"Language") {}
};

TEST_F(SetupLanguage, TheScriptsTextsAreShownInTheSystemsLanguageNotTheUsers) {
  const LANGID system = GetSystemDefaultLangID();
  // Without a user's language of its own this run could not tell the two apart.
  ASSERT_NE(TextLanguage(system), TextLanguage(GetUserDefaultUILanguage()))
      << "the run needs a user's language other than the system's (ZELVANE_USER_LOCALE)";
  ASSERT_NE(TextLanguage(system), TextLanguage(GetUserDefaultLangID()));
  ASSERT_EQ(TextLanguage(system), testing::ScriptLanguageKey());

  TestProcess run(Installer(Script()), L"");
  HWND dialog = WaitForDialogOf(run);
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(Utf8(Text("IDS_MAIN_UI_INSTALL_TITLE")), Utf8(testing::WindowText(dialog)));
  EXPECT_EQ(Utf8(Text("IDS_WELCOME_INSTALL")), Utf8(testing::ItemText(dialog, IDC_STATUS)));
  testing::Click(dialog, IDC_CANCEL);
  run.Wait();
}

}  // namespace
}  // namespace zelvane
