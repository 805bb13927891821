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

}  // namespace
}  // namespace zelvane
