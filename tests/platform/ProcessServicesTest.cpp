// Process services against real processes under Wine: a helper program is started from
// scratch folders under a name unique to this test run, ended by path or by name, and
// started through the shell.
#include "platform/ProcessServices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ChildProcess;
using testing::CopyHelper;
using testing::FileExists;
using testing::HelperPath;
using testing::ReadBytes;
using testing::TempDir;
using testing::WaitForFile;

// A file name no other process of the prefix carries, so ending "every process of that
// name" cannot reach beyond this test.
std::wstring UniqueExeName() {
  return L"zlvictim_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
}

std::string Text(const std::wstring& path) {
  std::string bytes;
  ReadBytes(path, &bytes);
  return bytes;
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
  return text;
}

bool OwnsATopLevelWindow(DWORD processId) {
  struct Search {
    DWORD id;
    bool found;
  } search = {processId, false};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->id) s->found = true;
        return !s->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// ---------------------------------------------------------------------------------------
// FindProcessTopWindow

TEST(ProcessServicesTest, FindProcessTopWindowFindsAHiddenWindowOfTheProcessOnly) {
  TempDir dir;
  const std::wstring exe = dir / UniqueExeName();
  ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", exe));
  ChildProcess windowed;
  ChildProcess windowless;
  ASSERT_TRUE(windowed.Start(exe, L"--window", dir / L"windowed"));
  ASSERT_TRUE(windowless.Start(exe, L"", dir / L"windowless"));

  HWND window = FindProcessTopWindow(windowed.id());
  ASSERT_NE(nullptr, window);
  // The helper never shows its window: visibility is not a criterion.
  EXPECT_FALSE(IsWindowVisible(window));
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  EXPECT_EQ(windowed.id(), owner);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(L"Zelvane test victim", title);

  EXPECT_EQ(nullptr, FindProcessTopWindow(windowless.id()));
  EXPECT_EQ(nullptr, FindProcessTopWindow(0xFFFFFFF0u));
}

// ---------------------------------------------------------------------------------------
// KillProcessesByPath

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = UniqueExeName();
    pathA_ = dir_ / (L"a\\" + name_);
    pathB_ = dir_ / (L"b\\" + name_);
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", pathA_));
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", pathB_));
    ASSERT_TRUE(a_.Start(pathA_, L"", dir_ / L"a"));
    ASSERT_TRUE(b_.Start(pathB_, L"--window", dir_ / L"b"));
  }

  TempDir dir_;
  std::wstring name_;
  std::wstring pathA_;
  std::wstring pathB_;
  ChildProcess a_;
  ChildProcess b_;
};

TEST_F(KillTest, AFullPathEndsOnlyTheProcessesStartedFromIt) {
  // Letter case does not matter.
  EXPECT_EQ(0u, KillProcessesByPath(Upper(pathA_).c_str()));
  EXPECT_EQ(0u, a_.WaitExitCode(5000));  // no window: terminated with 0
  EXPECT_TRUE(b_.Running());

  EXPECT_EQ(0u, KillProcessesByPath(pathB_.c_str()));
  EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), b_.WaitExitCode(5000));
  // The window was asked to close before the termination.
  EXPECT_TRUE(FileExists(dir_ / L"b.closed"));
}

TEST_F(KillTest, ABareNameEndsEveryProcessOfThatName) {
  EXPECT_EQ(0u, KillProcessesByPath(Upper(name_).c_str()));
  EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), a_.WaitExitCode(5000));
  EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), b_.WaitExitCode(5000));
  EXPECT_FALSE(FileExists(dir_ / L"a.closed"));
  EXPECT_TRUE(FileExists(dir_ / L"b.closed"));
}

TEST_F(KillTest, NamesThatMatchNoExecutableEndNothing) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring library = std::wstring(system) + L"\\kernel32.dll";
  const std::wstring cases[] = {
      library,                             // loaded into every process, but only a library
      L"kernel32.dll",
      L"ntdll.dll",
      dir_ / (L"c\\" + name_),             // same name, another folder
      dir_ / L"a",                         // the folder, not the program
      pathA_ + L"\\",                      // not a bare name, and not the path either
      name_.substr(0, name_.size() - 4),   // the name without its extension
  };
  for (const std::wstring& name : cases) {
    EXPECT_EQ(0u, KillProcessesByPath(name.c_str())) << testing::ToUtf8(name);
  }
  EXPECT_TRUE(a_.Running());
  EXPECT_TRUE(b_.Running());
}

TEST(ProcessServicesTest, KillProcessesByPathRejectsAMissingName) {
  EXPECT_EQ(SETUP_E_INVALID_ARG, KillProcessesByPath(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, KillProcessesByPath(L""));
}

// ---------------------------------------------------------------------------------------
// StartProgram

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_ / L"starter.exe";
    report_ = dir_ / L"report.txt";
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", exe_));
    // The child inherits the current folder: run from the scratch folder to see it.
    GetCurrentDirectoryW(MAX_PATH, savedFolder_);
    SetCurrentDirectoryW(dir_.path().c_str());
  }
  void TearDown() override {
    // A child that just wrote its report may still be ending: wait until its file is free.
    for (int i = 0; i < 100 && FileExists(exe_) && !DeleteFileW(exe_.c_str()); ++i) Sleep(50);
    SetEnvironmentVariableW(L"ZL_VICTIM_REPORT", nullptr);
    SetCurrentDirectoryW(savedFolder_);
  }
  std::string Expected(int show, const std::wstring& args) {
    return "show=" + std::to_string(show) + "\nargs=" + testing::ToUtf8(args) +
           "\ncwd=" + testing::ToUtf8(dir_.path()) + "\n";
  }

  TempDir dir_;
  std::wstring exe_;
  std::wstring report_;
  wchar_t savedFolder_[MAX_PATH] = {};
};

TEST_F(StartTest, HiddenWithAnInfiniteWaitReturnsAfterTheProgramEnded) {
  const std::wstring args = L"--report \"" + report_ + L"\" --sleep 700";
  EXPECT_EQ(0u, StartProgram(exe_.c_str(), args.c_str(), true, INFINITE));
  ASSERT_TRUE(FileExists(report_));
  EXPECT_EQ(Expected(SW_HIDE, args), Text(report_));
}

TEST_F(StartTest, ShownWithoutWaitReturnsAtOnce) {
  const std::wstring args = L"--report \"" + report_ + L"\" --sleep 3000";
  EXPECT_EQ(0u, StartProgram(exe_.c_str(), args.c_str(), false, 0));
  EXPECT_FALSE(FileExists(report_));
  ASSERT_TRUE(WaitForFile(report_, 15000));
  EXPECT_EQ(Expected(SW_SHOWNORMAL, args), Text(report_));
}

TEST_F(StartTest, AFiniteWaitEndsBeforeTheProgramDoes) {
  const std::wstring args = L"--report \"" + report_ + L"\" --sleep 4000";
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(0u, StartProgram(exe_.c_str(), args.c_str(), true, 400));
  EXPECT_GE(GetTickCount64() - start, 350u);
  EXPECT_FALSE(FileExists(report_));
  EXPECT_TRUE(WaitForFile(report_, 15000));  // it still ran to its end
}

TEST_F(StartTest, MissingOrEmptyParametersPassTheEmptyText) {
  SetEnvironmentVariableW(L"ZL_VICTIM_REPORT", report_.c_str());
  EXPECT_EQ(0u, StartProgram(exe_.c_str(), nullptr, true, INFINITE));
  EXPECT_EQ(Expected(SW_HIDE, L""), Text(report_));
  DeleteFileW(report_.c_str());
  EXPECT_EQ(0u, StartProgram(exe_.c_str(), L"", false, INFINITE));
  EXPECT_EQ(Expected(SW_SHOWNORMAL, L""), Text(report_));
}

TEST_F(StartTest, AMissingFileGivesTheSystemsErrorAndNoDialog) {
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
            StartProgram((dir_ / L"missing.exe").c_str(), nullptr, false, INFINITE));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
            StartProgram(L"zelvane-no-such-program.exe", L"x", true, 0));
  // A message box would have blocked the call; none is left behind either.
  EXPECT_FALSE(OwnsATopLevelWindow(GetCurrentProcessId()));
  EXPECT_EQ(SETUP_E_INVALID_ARG, StartProgram(nullptr, nullptr, true, 0));
  EXPECT_EQ(SETUP_E_INVALID_ARG, StartProgram(L"", nullptr, true, 0));
}

}  // namespace
}  // namespace zelvane
