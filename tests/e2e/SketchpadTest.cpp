// The second example product (examples/sketchpad) built and walked through install and
// unattended uninstall: its banner folder is packed but never installed, and the machine is
// clean afterwards.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "ExampleSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// The product code key of this example, looked up in the 32-bit registry view.
const wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3A6C2E15-9B0D-4F7A-8E21-6D4C0B9F7A33}";

// Only opens the key without reading values, so an empty leftover key still counts as an entry.
bool UninstallEntryExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

TEST(Sketchpad, InstallsWithoutItsBannerAndUninstallsClean) {
  TempDir dir;
  const std::wstring installer = dir / L"QuillfernSketchpadSetup.exe";
  const std::wstring builder = HelperPath(L"..\\tools\\zelvane-build.exe");
  // setup.exe is used as built, without the SetupExeUnderTest selection the other example applies.
  const std::wstring setup = HelperPath(L"..\\src\\app\\setup.exe");
  const std::wstring example = TestDataDir() + L"\\..\\examples\\sketchpad";
  ASSERT_EQ(0, RunProgram(builder, L"\"" + example + L"\" \"" + setup + L"\" \"" + installer + L"\""));

  const std::wstring installDir = Folder(CSIDL_PROGRAM_FILESX86) + L"\\Quillfern\\Sketchpad";
  const std::wstring programs = Folder(CSIDL_COMMON_PROGRAMS) + L"\\Quillfern";
  ASSERT_FALSE(DirectoryExists(installDir));
  ASSERT_EQ(0, RunProgram(installer, L"/S"));
  EXPECT_TRUE(FileExists(installDir + L"\\ReadMe.txt"));
  EXPECT_TRUE(FileExists(installDir + L"\\Palettes.txt"));
  EXPECT_TRUE(FileExists(installDir + L"\\Uninstall.exe"));
  // The banner is packed into the installer but must not reach the install folder.
  EXPECT_FALSE(FileExists(installDir + L"\\Banner.png")) << "the banner is not installed";
  EXPECT_FALSE(DirectoryExists(installDir + L"\\Branding"));
  EXPECT_TRUE(FileExists(programs + L"\\Quillfern Sketchpad.lnk"));
  EXPECT_TRUE(UninstallEntryExists());

  ASSERT_EQ(0, RunProgram(installDir + L"\\Uninstall.exe", L"/VERYSILENT"));
  // The uninstaller returns before its copy finishes, so the folder and the entry are polled until
  // both are gone or a minute passes; the checks below report whichever remains.
  const DWORD start = GetTickCount();
  while ((DirectoryExists(installDir) || UninstallEntryExists()) && GetTickCount() - start < 60000) {
    Sleep(250);
  }
  EXPECT_FALSE(DirectoryExists(installDir));
  // The company folder must go too once its only product folder is removed.
  EXPECT_FALSE(DirectoryExists(Folder(CSIDL_PROGRAM_FILESX86) + L"\\Quillfern"));
  EXPECT_FALSE(DirectoryExists(programs));
  EXPECT_FALSE(UninstallEntryExists());
}

}  // namespace
}  // namespace zelvane
