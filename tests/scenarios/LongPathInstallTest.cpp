// A product whose tree runs deeper than 260 characters, installed by the built setup.exe
// under its default folder (Program Files) and removed through its installed uninstaller,
// in both flavours: the 64-bit build of the tests and the 32-bit product beside it.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupRunner.h"
#include "platform/LongPath.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::TestProcess;
using testing::Utf8;

constexpr DWORD kRunMs = 120000;

bool ExistsAtAnyLength(const std::wstring& path) {
  return GetFileAttributesW(ExtendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAtAnyLength(const std::wstring& path) {
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes(4096, '\0');
  DWORD got = 0;
  ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

std::wstring ProgramFiles() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The 32-bit product runs where the machine runs 32-bit programs: a bare setup.exe, without
// a package, ends with 1603 there.
bool CanRun(const std::wstring& setupExe) {
  testing::TempDir dir;
  const std::wstring copy = dir / L"probe.exe";
  if (!CopyFileW(setupExe.c_str(), copy.c_str(), FALSE)) return false;
  // A crash must end the probe, not wait for a debugger that may never finish attaching; a
  // 32-bit program reads the debugger setting in the 32-bit view.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug",
                      0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, L"Debugger", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
    RegCloseKey(key);
  }
  TestProcess probe(copy, L"/VERYSILENT");
  return probe.started() && probe.Wait(30000) == 1603;
}

class LongPathInstall : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  LongPathInstall() : productCode_(testing::NewGuid()) {}
  ~LongPathInstall() override {
    testing::RemoveUninstallEntry(productCode_);
    if (!installDir_.empty() && ExistsAtAnyLength(installDir_)) {
      testing::RemoveTree(installDir_);
    }
  }

  const std::wstring productCode_;
  std::wstring installDir_;
};

TEST_P(LongPathInstall, DestinationsOf300And400CharactersInstallAndUninstallLeavingNothing) {
  const std::wstring setupExe = testing::TestExeDir() + L"\\" + GetParam();
  ASSERT_TRUE(testing::FileExists(setupExe)) << Utf8(setupExe) << " is not built";
  if (!CanRun(setupExe)) GTEST_SKIP() << "this machine does not run " << Utf8(GetParam());

  ScenarioScript script;
  script.productCode = productCode_;
  script.productName = L"ZLP " + productCode_.substr(1, 8);
  installDir_ = ProgramFiles() + L"\\" + script.productName;
  script.installDir = L"$(pf)\\" + script.productName;

  // Two folders of 100 characters, then names that make the destinations exactly 300 and
  // 400 characters long; a third folder takes the deeper one past 300.
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  const std::string c(60, 'c');
  const size_t stem = installDir_.size() + 1 + a.size() + 1 + b.size() + 1;
  ASSERT_LT(stem + 8, 300u);
  const std::string name300 = std::string(300 - stem - 4, 'x') + ".txt";
  const std::string name400 = std::string(400 - stem - c.size() - 1 - 4, 'y') + ".txt";
  const std::wstring path300 = installDir_ + L"\\" + testing::FromUtf8(a + "\\" + b + "\\" + name300);
  const std::wstring path400 =
      installDir_ + L"\\" + testing::FromUtf8(a + "\\" + b + "\\" + c + "\\" + name400);
  ASSERT_EQ(300u, path300.size());
  ASSERT_EQ(400u, path400.size());
  const std::vector<PackageNode> files = {PackageNode::Directory(
      "Tree", {PackageNode::Directory(
                  a, {PackageNode::Directory(
                         b, {PackageNode::File(name300, "three hundred"),
                             PackageNode::Directory(c, {PackageNode::File(name400, "four hundred")})})})})};

  script.install =
      "<File Src=\"$(srcroot)PackageFiles\\Tree\\*\" Dest=\"$(InstallDir)\\*\"/>"
      "<File Src=\"$(srcexe)\" Dest=\"$(InstallDir)\\Uninstall.exe\"/>";
  // The single-file copy at 400 characters too: the installed file copied beside itself.
  script.install += "<File Src=\"" + testing::XmlEscape(Utf8(path400)) + "\" Dest=\"" +
                    testing::XmlEscape(Utf8(path400)) + ".copy\"/>";
  script.uninstall =
      "<DelFile Src=\"" + testing::XmlEscape(Utf8(path300)) + "\"/>"
      "<DelDir Src=\"$(InstallDir)\" CheckIsEmpty=\"false\"/>";

  testing::TempDir dir;
  const std::wstring installer = dir / L"LongPathSetup.exe";
  testing::MakeInstallerFrom(setupExe, installer, testing::ScriptXml(script), files);
  if (HasFatalFailure()) return;

  TestProcess install(installer, L"/S");
  ASSERT_EQ(0u, install.Wait(kRunMs));
  EXPECT_EQ("three hundred", ReadAtAnyLength(path300));
  EXPECT_EQ("four hundred", ReadAtAnyLength(path400));
  EXPECT_EQ("four hundred", ReadAtAnyLength(path400 + L".copy"));
  ASSERT_TRUE(testing::FileExists(installDir_ + L"\\Uninstall.exe"));

  TestProcess uninstall(installDir_ + L"\\Uninstall.exe", L"/VERYSILENT");
  EXPECT_EQ(0u, uninstall.Wait(kRunMs));
  // The uninstaller runs on from its temporary copy, which then deletes itself.
  EXPECT_TRUE(testing::WaitUntil([&] { return !ExistsAtAnyLength(installDir_); }, kRunMs))
      << "the product folder stayed";
  EXPECT_FALSE(ExistsAtAnyLength(path300));
  EXPECT_FALSE(ExistsAtAnyLength(path400));
  EXPECT_TRUE(testing::WaitUntil([] { return testing::UninstallCopies().empty(); }, kRunMs))
      << "the uninstaller's temporary copy stayed";
}

// The tests run from build/x86_64/tests: the copy of this build's setup.exe lies beside
// them, the 32-bit product in the i686 build next to this one.
INSTANTIATE_TEST_SUITE_P(BothFlavours, LongPathInstall,
                         ::testing::Values(L"zelvane_setup.exe",
                                           L"..\\..\\i686\\src\\app\\setup.exe"));

}  // namespace
}  // namespace zelvane
