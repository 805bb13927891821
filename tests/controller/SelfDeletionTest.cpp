#include "controller/SelfDeletion.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane {
namespace {

TEST(SelfDeletionTest, TheSystemsCommandProcessorDeletesTheQuotedPathOrNothingIsStarted) {
  const std::wstring cmd = L"\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c del /f /q ";
  const struct {
    const wchar_t* path;
    std::wstring expected;
  } cases[] = {
      {L"C:\\Temp\\Uninstallation_1A2B3C4D.exe",
       cmd + L"\"C:\\Temp\\Uninstallation_1A2B3C4D.exe\""},
      // Plain text inside quotes: spaces, separators, redirections, groups, escapes, "!".
      {L"C:\\Users\\Jo & Co (Ltd)\\a|b<c>^d!e\\x.exe",
       cmd + L"\"C:\\Users\\Jo & Co (Ltd)\\a|b<c>^d!e\\x.exe\""},
      // Still special inside quotes, or no part of a path.
      {L"C:\\Users\\100%DATA%\\x.exe", L""},
      {L"C:\\Temp\\a\" & del C:\\x \"b.exe", L""},
      {L"C:\\Temp\\a\nb.exe", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, SelfDeletionCommand(L"C:\\Windows\\system32", c.path));
  }
  EXPECT_EQ(cases[0].expected, SelfDeletionCommand(L"C:\\Windows\\system32\\", cases[0].path));
  EXPECT_EQ(L"", SelfDeletionCommand(L"", cases[0].path));
}

TEST(SelfDeletionTest, OnlyTheRelaunchCopyInTheTemporaryFolderCountsAsOne) {
  const std::wstring temp = L"C:\\Users\\jo\\AppData\\Local\\Temp\\";
  const struct {
    std::wstring module;
    bool copy;
  } cases[] = {
      {temp + L"Uninstallation_1A2B3C4D.exe", true},
      {L"c:\\users\\JO\\appdata\\local\\temp\\UNINSTALLATION_00FF00FF.EXE", true},
      // The installer that was run, wherever it lies, and the installed uninstaller.
      {L"C:\\Deploy\\Cache\\setup.exe", false},
      {L"C:\\Program Files\\Product\\Uninstall.exe", false},
      {temp + L"setup.exe", false},
      // The name alone is not enough, nor the folder alone.
      {L"C:\\Deploy\\Uninstallation_1A2B3C4D.exe", false},
      {temp + L"Sub\\Uninstallation_1A2B3C4D.exe", false},
      // Eight upper-case hexadecimal digits, exactly.
      {temp + L"Uninstallation_1a2b3c4d.exe", false},
      {temp + L"Uninstallation_1A2B3C4.exe", false},
      {temp + L"Uninstallation_1A2B3C4D0.exe", false},
      {temp + L"Uninstallation_1A2B3C4G.exe", false},
      {temp + L"Uninstallation_1A2B3C4D.exe.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.copy, IsRelaunchCopy(temp, c.module)) << testing::PrintToString(c.module);
  }
  // A folder without its closing backslash matches nothing.
  EXPECT_FALSE(IsRelaunchCopy(temp.substr(0, temp.size() - 1), cases[0].module));
  EXPECT_FALSE(IsRelaunchCopy(L"", L"Uninstallation_1A2B3C4D.exe"));
}

}  // namespace
}  // namespace zelvane
