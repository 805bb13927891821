// The example product as a person shipping it would use it: zelvane-build turns
// examples/notes into an installer, the installer runs silently, and the installed
// Uninstall.exe removes it unattended. The machine is compared with the expected state at
// each step.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExampleSupport.h"
#include "support/MachineSnapshot.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

const wchar_t kProductCode[] = L"{F88E37A3-C86C-49C7-A99B-DB7E048762B1}";



bool RegValueExists(REGSAM view, const std::wstring& key, const wchar_t* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
    return false;
  }
  const bool found = RegQueryValueExW(handle, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return found;
}

std::wstring RegText(REGSAM view, const std::wstring& key, const wchar_t* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
    return L"";
  }
  wchar_t text[512] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG result = RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS && type == REG_SZ ? text : L"";
}

bool WaitFor(bool (*condition)(), DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(250);
  }
  return true;
}

std::vector<std::wstring> UninstallCopies() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::wstring> found;
  // Each copy lies in a folder of its own; a folder left without its copy counts too.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((std::wstring(temp) + L"ZelvaneUninstall_*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring folder = std::wstring(temp) + data.cFileName;
    WIN32_FIND_DATAW inner;
    HANDLE copies = FindFirstFileW((folder + L"\\Uninstallation_*.exe").c_str(), &inner);
    if (copies == INVALID_HANDLE_VALUE) {
      found.push_back(folder);
      continue;
    }
    do found.push_back(folder + L"\\" + inner.cFileName);
    while (FindNextFileW(copies, &inner));
    FindClose(copies);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

class ExampleProduct : public ::testing::Test {
 public:
  void SetUp() override {
    installDir_ = Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn\\Marvick";
    programs_ = Folder(CSIDL_COMMON_PROGRAMS) + L"\\Holbrenn\\Marvick Notes";
    desktopLink_ = Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Marvick Notes.lnk";
    settings_ = Folder(CSIDL_COMMON_APPDATA) + L"\\Holbrenn\\Marvick\\Settings.ini";
    uninstallKey_ = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode;
  }

  void ExpectClean() {
    EXPECT_FALSE(DirectoryExists(installDir_));
    EXPECT_FALSE(DirectoryExists(programs_));
    EXPECT_FALSE(FileExists(desktopLink_));
    EXPECT_FALSE(FileExists(settings_));
    EXPECT_FALSE(RegValueExists(KEY_WOW64_32KEY, uninstallKey_, L"DisplayVersion"));
    EXPECT_FALSE(RegValueExists(KEY_WOW64_32KEY, L"SOFTWARE\\Holbrenn\\Marvick", L"InstallDir"));
    EXPECT_FALSE(RegValueExists(KEY_WOW64_64KEY, L"SOFTWARE\\Holbrenn\\Marvick", L"InstallDir"));
  }

  std::wstring installDir_, programs_, desktopLink_, settings_, uninstallKey_;
};

TEST_F(ExampleProduct, BuildInstallUninstallLeavesTheMachineClean) {
  TempDir dir;
  const std::wstring installer = dir / L"MarvickNotesSetup.exe";
  ASSERT_EQ(0, BuildExampleInstaller(installer));
  ASSERT_TRUE(FileExists(installer));

  ExpectClean();
  ASSERT_EQ(0, RunSetup(installer, L"/S"));

  // Installed: the tree, the uninstaller, settings, shortcuts, the entry in both views.
  EXPECT_TRUE(FileExists(installDir_ + L"\\License.txt"));
  EXPECT_TRUE(FileExists(installDir_ + L"\\Templates\\Project\\Plan.txt"));
  EXPECT_TRUE(FileExists(installDir_ + L"\\Uninstall.exe"));
  EXPECT_TRUE(FileExists(settings_));
  EXPECT_TRUE(FileExists(programs_ + L"\\Marvick Notes.lnk"));
  EXPECT_TRUE(FileExists(programs_ + L"\\Uninstall Marvick Notes.lnk"));
  EXPECT_TRUE(FileExists(desktopLink_));
  EXPECT_EQ(L"1.2.0.15", RegText(KEY_WOW64_32KEY, uninstallKey_, L"DisplayVersion"));
  EXPECT_EQ(L"\"" + installDir_ + L"\\Uninstall.exe\"", RegText(KEY_WOW64_32KEY, uninstallKey_, L"UninstallString"));
  EXPECT_TRUE(RegValueExists(KEY_WOW64_64KEY, L"SOFTWARE\\Holbrenn\\Marvick", L"Layout"));
  // The finish list ran and the extraction folder is gone.
  std::string firstRun;
  EXPECT_TRUE(ReadBytes(installDir_ + L"\\Notes\\FirstRun.txt", &firstRun));
  EXPECT_NE(std::string::npos, firstRun.find("Marvick Notes 1.2.0.15"));

  // Uninstall through the installed uninstaller, as the uninstall entry would.
  const std::vector<std::wstring> copiesBefore = UninstallCopies();
  ASSERT_EQ(0, RunSetup(installDir_ + L"\\Uninstall.exe", L"/VERYSILENT"));
  static ExampleProduct* self;
  self = this;
  ASSERT_TRUE(WaitFor([] { return !DirectoryExists(self->installDir_); }, 60000));
  ASSERT_TRUE(WaitFor([] { return !RegValueExists(KEY_WOW64_32KEY, self->uninstallKey_, L"DisplayVersion"); }, 60000));
  // The temporary copy of the uninstaller deletes itself once its process has ended.
  EXPECT_TRUE(WaitFor([] { return UninstallCopies().empty(); }, 60000)) << copiesBefore.size();
  ExpectClean();
}

// The example's script with a failing action after the first `after` actions of one list.
std::string FailingAfter(const std::string& script, const std::string& list, size_t after) {
  const std::string open = "<Action name=\"" + list + "\">";
  size_t at = script.find(open);
  if (at == std::string::npos) return "";
  at += open.size();
  const size_t end = script.find("</Action>", at);
  for (size_t seen = 0;; ++seen) {
    // The next action element, comments passed over.
    size_t next = script.find('<', at);
    while (next < end && script.compare(next, 4, "<!--") == 0) next = script.find('<', script.find("-->", next));
    if (seen == after || next >= end) {
      const size_t place = seen == after ? next : end;
      return script.substr(0, place) +
             "<File Src=\"C:\\nowhere\\missing.txt\" Dest=\"$(InstallDir)\\never.txt\"/>\n    " +
             script.substr(place);
    }
    at = script.find("/>", next) + 2;
  }
}

size_t ActionCount(const std::string& script, const std::string& list) {
  size_t count = 0;
  while (FailingAfter(script, list, count) != FailingAfter(script, list, count + 1)) ++count;
  return count;
}

// Everything of the example on the machine: its folders, shortcuts, settings and keys.
SnapshotRequest ExampleState() {
  SnapshotRequest request;
  request.folders = {Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn", Folder(CSIDL_COMMON_APPDATA) + L"\\Holbrenn",
                     Folder(CSIDL_COMMON_PROGRAMS) + L"\\Holbrenn", Folder(CSIDL_COMMON_DESKTOPDIRECTORY)};
  request.AddRegistryBothViews(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Holbrenn");
  request.AddRegistryBothViews(HKEY_LOCAL_MACHINE,
                               std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode);
  return request;
}

// The example built with its install or uninstall list failing after each of its actions in
// turn: every failed install leaves the machine as it was, every failed uninstall leaves the
// product installed as it was, and the installed uninstaller still removes it at the end.
TEST_F(ExampleProduct, ARunThatFailsAfterAnyOfItsActionsIsTakenBack) {
  TempDir dir;
  const std::filesystem::path example = TestDataDir() + L"\\..\\examples\\notes";
  const std::wstring copy = dir / L"notes";
  std::filesystem::copy(example, std::filesystem::path(copy), std::filesystem::copy_options::recursive);
  const std::wstring scriptPath = copy + L"\\PackageFiles\\SetupScript.xml";
  std::string script;
  ASSERT_TRUE(ReadBytes(scriptPath, &script));
  const std::wstring builder = HelperPath(L"..\\tools\\zelvane-build.exe");
  const std::wstring setup = SetupExeUnderTest(HelperPath(L"..\\src\\app\\setup.exe"));
  int built = 0;
  auto build = [&](const std::string& text) {
    const std::wstring installer = dir / (L"Failing" + std::to_wstring(++built) + L".exe");
    EXPECT_TRUE(WriteBytes(scriptPath, text));
    EXPECT_EQ(0, RunProgram(builder, L"\"" + copy + L"\" \"" + setup + L"\" \"" + installer + L"\""));
    return installer;
  };

  ExpectClean();
  const MachineSnapshot clean = MachineSnapshot::Take(ExampleState());
  const size_t installActions = ActionCount(script, "Insall");
  ASSERT_EQ(20u, installActions) << "the list as the example has it";
  for (size_t k = 0; k <= installActions; ++k) {
    EXPECT_EQ(1603, RunSetup(build(FailingAfter(script, "Insall", k)), L"/S")) << "install failing after " << k;
    EXPECT_EQ("", DifferencesBetween(clean, MachineSnapshot::Take(ExampleState())))
        << "install failing after " << k;
  }

  const std::wstring installer = build(script);
  ASSERT_EQ(0, RunSetup(installer, L"/S"));
  const MachineSnapshot installed = MachineSnapshot::Take(ExampleState());
  ASSERT_NE("", DifferencesBetween(clean, installed)) << "the snapshot does not see the product";
  const size_t uninstallActions = ActionCount(script, "Uninstall");
  ASSERT_EQ(11u, uninstallActions) << "the list as the example has it";
  for (size_t k = 0; k <= uninstallActions; ++k) {
    EXPECT_EQ(1603, RunSetup(build(FailingAfter(script, "Uninstall", k)), L"/UNINSTALL /VERYSILENT"))
        << "uninstall failing after " << k;
    EXPECT_EQ("", DifferencesBetween(installed, MachineSnapshot::Take(ExampleState())))
        << "uninstall failing after " << k;
  }
  ASSERT_EQ(0, RunSetup(installDir_ + L"\\Uninstall.exe", L"/VERYSILENT"));
  static ExampleProduct* self;
  self = this;
  ASSERT_TRUE(WaitFor([] { return !DirectoryExists(self->installDir_); }, 60000));
  EXPECT_TRUE(WaitFor([] { return UninstallCopies().empty(); }, 60000));
  ExpectClean();
}

}  // namespace
}  // namespace zelvane
