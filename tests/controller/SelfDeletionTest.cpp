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

TEST(SelfDeletionTest, OnlyTheRelaunchCopyInItsFolderInTheTemporaryFolderCountsAsOne) {
  const std::wstring temp = L"C:\\Users\\jo\\AppData\\Local\\Temp\\";
  const std::wstring copy = temp + L"ZelvaneUninstall_1A2B3C4D\\Uninstallation_1A2B3C4D.exe";
  const struct {
    std::wstring module;
    bool copy;
  } cases[] = {
      {copy, true},
      {L"c:\\users\\JO\\appdata\\local\\temp\\ZELVANEUNINSTALL_00FF00FF\\UNINSTALLATION_00FF00FF.EXE", true},
      // The installer that was run, wherever it lies, and the installed uninstaller.
      {L"C:\\Deploy\\Cache\\setup.exe", false},
      {L"C:\\Program Files\\Product\\Uninstall.exe", false},
      {temp + L"setup.exe", false},
      // The names alone are not enough, nor the folder alone, nor a copy loose in the folder.
      {L"C:\\Deploy\\ZelvaneUninstall_1A2B3C4D\\Uninstallation_1A2B3C4D.exe", false},
      {temp + L"Uninstallation_1A2B3C4D.exe", false},
      {temp + L"Sub\\ZelvaneUninstall_1A2B3C4D\\Uninstallation_1A2B3C4D.exe", false},
      {temp + L"ZelvaneUninstall_1A2B3C4D\\setup.exe", false},
      // One number for both, eight upper-case hexadecimal digits, exactly.
      {temp + L"ZelvaneUninstall_1A2B3C4D\\Uninstallation_1A2B3C4E.exe", false},
      {temp + L"ZelvaneUninstall_1a2b3c4d\\Uninstallation_1a2b3c4d.exe", false},
      {temp + L"ZelvaneUninstall_1A2B3C4\\Uninstallation_1A2B3C4.exe", false},
      {temp + L"ZelvaneUninstall_1A2B3C4G\\Uninstallation_1A2B3C4G.exe", false},
      {copy + L".exe", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.copy, IsRelaunchCopy(temp, c.module)) << testing::PrintToString(c.module);
  }
  // A folder without its closing backslash matches nothing.
  EXPECT_FALSE(IsRelaunchCopy(temp.substr(0, temp.size() - 1), copy));
  EXPECT_FALSE(IsRelaunchCopy(L"", copy));
  EXPECT_EQ(copy, RelaunchCopyPath(temp + L"ZelvaneUninstall_1A2B3C4D\\"));
}

TEST(SelfDeletionTest, TheCopysFolderIsRemovedAfterTheCopy) {
  EXPECT_EQ(L"\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c del /f /q \"C:\\T\\Z_1\\U_1.exe\" & rd /q \"C:\\T\\Z_1\"",
            SelfDeletionCommand(L"C:\\Windows\\system32", L"C:\\T\\Z_1\\U_1.exe", L"C:\\T\\Z_1"));
  EXPECT_EQ(L"", SelfDeletionCommand(L"C:\\Windows\\system32", L"C:\\T\\Z_1\\U_1.exe", L"C:\\T\\100%"));
}

}  // namespace
}  // namespace zelvane
