#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ProbeProcess.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

// The file name the copy logged, e.g. "Uninstallation_00001A2B.exe".
std::string CopyName(const std::string& line) { return line.substr(0, line.find(' ')); }

bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(200);
  }
  return true;
}

struct RelaunchCase {
  const wchar_t* arguments;
  const char* copyMode;  // what the temporary copy reports
};

TEST(RelaunchTest, AnUninstallerCopiesItselfToTempStartsTheCopyAndTheCopyDeletesItself) {
  const RelaunchCase cases[] = {
      {L"", "mode=4 silent=0 unattended=0 relaunched=0 ok=1"},
      {L"/S", "mode=4 silent=1 unattended=0 relaunched=0 ok=1"},
      {L"/VERYSILENT", "mode=4 silent=1 unattended=1 relaunched=0 ok=1"},
  };
  for (const RelaunchCase& c : cases) {
    TempDir dir;
    const std::wstring log = dir / L"probe.log";
    const std::wstring uninstaller = dir / L"Uninstall.exe";
    ASSERT_TRUE(CopyFileW(ProbePath().c_str(), uninstaller.c_str(), FALSE));

    EXPECT_EQ(0, RunProcess(uninstaller, c.arguments, log));
    std::string line;
    ASSERT_TRUE(WaitForLogLine(log, "Uninstall.exe mode=3", 5000, &line));
    EXPECT_NE(std::string::npos, line.find("relaunched=1 ok=1")) << line;

    ASSERT_TRUE(WaitForLogLine(log, "Uninstallation_", 20000, &line)) << ToUtf8(c.arguments);
    EXPECT_NE(std::string::npos, line.find(c.copyMode)) << line;
    const std::string name = CopyName(line);
    ASSERT_EQ(std::string("Uninstallation_00000000.exe").size(), name.size()) << name;
    for (size_t i = 15; i < 23; ++i) {
      EXPECT_TRUE(isdigit(static_cast<unsigned char>(name[i])) || (name[i] >= 'A' && name[i] <= 'F'))
          << name;
    }
    // The copy never relaunches itself, and is gone shortly after its process ended.
    EXPECT_EQ(2u, ReadLog(log).size());
    EXPECT_TRUE(WaitUntilGone(TempFolder() + FromUtf8(name), 20000)) << name;
    // The uninstaller in the product folder stays.
    EXPECT_TRUE(FileExists(uninstaller));
  }
}

TEST(RelaunchTest, AnUninstallerStartedWithUninstallRunsInPlace) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  const std::wstring uninstaller = dir / L"MyUninstall.EXE";
  ASSERT_TRUE(CopyFileW(ProbePath().c_str(), uninstaller.c_str(), FALSE));
  EXPECT_EQ(0, RunProcess(uninstaller, L"/UNINSTALL", log));
  std::string line;
  ASSERT_TRUE(WaitForLogLine(log, "MyUninstall.EXE mode=4", 5000, &line));
  EXPECT_NE(std::string::npos, line.find("relaunched=0")) << line;
  // Run in place, it is the executable a deployment tool would run again: an uninstall that
  // never ran its list to success leaves it where it is (the scenario tests show it going
  // after one that succeeded).
  EXPECT_FALSE(WaitUntilGone(uninstaller, 4000));
}

}  // namespace
}  // namespace zelvane
