// Programs the setup starts cannot be steered: a name without a folder is never taken from the
// current folder or the temporary folder (where the setup runs, and anyone can leave a
// program), and ending processes does not leave SeDebugPrivilege enabled for the programs
// started afterwards. Against real processes under Wine.
#include "platform/ProcessServices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_services/FileServicesTestSupport.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramSearch.h"
#include "platform/SecureTemp.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::Bytes;
using testing::ChildProcess;
using testing::CopyHelper;
using testing::FileExists;
using testing::HelperPath;
using testing::TempDir;

bool DebugPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID debug = {};
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  bool enabled = false;
  if (LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug) &&
      GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
      if (entry.Luid.LowPart == debug.LowPart && entry.Luid.HighPart == debug.HighPart) {
        enabled = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

// The process's current folder and PATH, given back at the end of the test.
class StartSurroundings {
 public:
  StartSurroundings() {
    GetCurrentDirectoryW(MAX_PATH, folder_);
    const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    path_.resize(n);
    if (n) path_.resize(GetEnvironmentVariableW(L"PATH", &path_[0], n));
  }
  ~StartSurroundings() {
    SetCurrentDirectoryW(folder_);
    SetEnvironmentVariableW(L"PATH", path_.c_str());
  }
  const std::wstring& path() const { return path_; }

 private:
  wchar_t folder_[MAX_PATH] = {};
  std::wstring path_;
};

TEST(ProgramStartTest, ANameWithoutAFolderNeverComesFromTheCurrentOrTemporaryFolder) {
  StartSurroundings surroundings;
  TempDir work;
  TempDir onPath;
  const std::wstring temp = TempFolderPath();
  ASSERT_FALSE(temp.empty());
  const std::wstring name = L"zlplanted_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  // Planted where the shell would look first; each copy leaves "<its path>.ran" if started.
  // (A "cmd.exe" in the temporary folder would reach the other tests of the prefix.)
  const std::vector<std::wstring> planted = {work / name, temp + name, work / L"cmd.exe"};
  for (const std::wstring& copy : planted) ASSERT_TRUE(CopyHelper(L"zl_start_probe.exe", copy));
  auto noPlantedCopyRan = [&] {
    for (const std::wstring& copy : planted) {
      EXPECT_FALSE(FileExists(copy + L".ran")) << testing::ToUtf8(copy) << " was started";
    }
  };

  const struct {
    const char* what;
    std::wstring folder;
  } currentFolders[] = {{"a folder holding the program", work.path()},
                        {"the temporary folder, as in the setup", temp}};
  for (const auto& current : currentFolders) {
    SCOPED_TRACE(current.what);
    ASSERT_TRUE(SetCurrentDirectoryW(current.folder.c_str()));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
              StartProgram(name.c_str(), nullptr, true, INFINITE));
    // Without its extension, as the shell would add it.
    const std::wstring stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
              StartProgram(stem.c_str(), nullptr, true, INFINITE));
    // A program of the system is the system's.
    EXPECT_EQ(0u, StartProgram(L"cmd.exe", L"/c exit 0", true, INFINITE));
    noPlantedCopyRan();
  }

  // A folder of PATH does hold it: that copy is the one started, the current folder's is not;
  // nor is a PATH entry that names the current folder taken.
  ASSERT_TRUE(CopyHelper(L"zl_start_probe.exe", onPath / name));
  ASSERT_TRUE(SetCurrentDirectoryW(work.path().c_str()));
  const std::wstring path = L".;" + work.path() + L";\"" + onPath.path() + L"\";" + surroundings.path();
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", path.c_str()));
  EXPECT_EQ(0u, StartProgram(name.c_str(), nullptr, true, INFINITE));
  EXPECT_TRUE(FileExists(onPath / (name + L".ran")));
  noPlantedCopyRan();
  for (const std::wstring& copy : planted) DeleteFileW(copy.c_str());
}

TEST(ProgramStartTest, ProgramSearchPathKeepsAbsoluteFoldersOutsideTheExcludedOnes) {
  const std::wstring system = L"C:\\windows\\system32";
  const std::wstring windows = L"C:\\windows";
  const std::vector<std::wstring> excluded = {L"C:\\Users\\jo\\Temp\\", L"D:\\work"};
  const struct {
    const wchar_t* path;
    std::wstring expected;
  } cases[] = {
      {L"", system + L";" + windows},
      {L"C:\\Tools;D:\\Bin\\", system + L";" + windows + L";C:\\Tools;D:\\Bin\\"},
      // The current folder in any spelling, relative entries, the excluded folders.
      {L".;;bin;..\\x;C:tools;C:\\users\\JO\\temp;d:\\WORK\\;C:\\Tools",
       system + L";" + windows + L";C:\\Tools"},
      // Quotes around an entry (a ';' inside them stays part of it, and such a folder cannot
      // be searched), shares, duplicates.
      {L"\"C:\\Program Files\\x\";\"C:\\a;b\";\\\\server\\share;C:\\WINDOWS\\;C:\\Tools;c:\\tools",
       system + L";" + windows + L";C:\\Program Files\\x;\\\\server\\share;C:\\Tools"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ProgramSearchPath(system, windows, c.path, excluded))
        << testing::ToUtf8(c.path);
  }
  EXPECT_EQ(L"C:\\Tools", ProgramSearchPath(L"", L"relative", L"C:\\Tools", {}));

  for (const wchar_t* bare : {L"cmd.exe", L"notepad", L"my tool.exe"}) {
    EXPECT_TRUE(IsBareProgramName(bare)) << testing::ToUtf8(bare);
  }
  for (const wchar_t* placed : {L".\\cmd.exe", L"bin/x.exe", L"C:x.exe", L"C:\\x.exe",
                                L"https://example.invalid/", L""}) {
    EXPECT_FALSE(IsBareProgramName(placed)) << testing::ToUtf8(placed);
  }
}

TEST(ProgramStartTest, EndingProcessesLeavesSeDebugPrivilegeAsItFoundIt) {
  TempDir dir;
  const std::wstring victim = dir / (L"zlkilled_" + std::to_wstring(GetCurrentProcessId()) + L".exe");
  const std::wstring probe = dir / L"probe.exe";
  ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", victim));
  ASSERT_TRUE(CopyHelper(L"zl_start_probe.exe", probe));

  for (const bool enabledBefore : {false, true}) {
    SCOPED_TRACE(enabledBefore ? "enabled before" : "not enabled before");
    ASSERT_TRUE(EnablePrivilege(L"SeDebugPrivilege", enabledBefore));
    ASSERT_EQ(enabledBefore, DebugPrivilegeEnabled());
    ChildProcess running;
    ASSERT_TRUE(running.Start(victim, L"", dir / L"victim"));

    EXPECT_EQ(0u, KillProcessesByPath(victim.c_str()));
    EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), running.WaitExitCode(5000));
    EXPECT_EQ(enabledBefore, DebugPrivilegeEnabled());
    // What a program started afterwards finds in its token.
    DeleteFileW((probe + L".ran").c_str());
    EXPECT_EQ(0u, StartProgram(probe.c_str(), nullptr, true, INFINITE));
    EXPECT_EQ(enabledBefore ? "debug=1" : "debug=0", Bytes(probe + L".ran"));
    DeleteFileW((dir / L"victim.ready").c_str());
  }
  EnablePrivilege(L"SeDebugPrivilege", false);
}

}  // namespace
}  // namespace zelvane
