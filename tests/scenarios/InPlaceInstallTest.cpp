// The built setup.exe installing straight from its package: a run ended half-way through a
// large file leaves every product file either the old one or the new one, whole, a second
// run completes and the product then uninstalls cleanly; the dialog's bar moves while one
// long File action writes; the close box during a long File action cancels the run once
// that action is done.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SetupRunner.h"
#include "app/resource.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::XmlEscape;

constexpr size_t kBigFileBytes = 160u << 20;

std::string Pattern(size_t size, char seed) {
  std::string bytes(size, seed);
  for (size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<char>(i >> 12);
  return bytes;
}

LONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class InPlaceInstall : public testing::ScenarioFixture {
 protected:
  InPlaceInstall() : ScenarioFixture(L"In Place") {}

  ScenarioScript Script(const std::string& install) const {
    ScenarioScript script = ScenarioFixture::Script();
    script.install = install;
    return script;
  }
};

TEST_F(InPlaceInstall, AnInstallEndedMidFileLeavesOldOrNewFilesAndASecondRunCompletes) {
  // In package order: a.txt, big.bin, c.txt; all three already installed in an old version.
  const std::vector<PackageNode> files = {
      PackageNode::Directory("App", {PackageNode::File("a.txt", "new a"),
                                     PackageNode::File("big.bin", Pattern(kBigFileBytes, 'n')),
                                     PackageNode::File("c.txt", "new c")})};
  const std::wstring exe = dir_ / L"InPlaceSetup.exe";
  ScenarioScript script = Script(
      "<File Src=\"$(srcroot)\\PackageFiles\\App\\*\" Dest=\"" + XmlEscape(Utf8(productDir_)) +
      "\\*\"/><File Src=\"$(srcexe)\" Dest=\"" + XmlEscape(Utf8(productDir_)) + "\\Uninstall.exe\"/>");
  script.uninstall = "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) + "\" CheckIsEmpty=\"false\"/>";
  testing::MakeInstaller(exe, testing::ScriptXml(script), files);
  CreateDirectoryW(productDir_.c_str(), nullptr);
  const std::string oldBig = Pattern(1 << 20, 'o');
  ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\a.txt", "old a"));
  ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\big.bin", oldBig));
  ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\c.txt", "old c"));

  const std::wstring writing = productDir_ + L"\\big.bin~zlvnew";
  {
    TestProcess run(exe, L"/S");
    // Ended while the new large file is being written beside the old one (watched closely:
    // writing it takes a fraction of a second).
    const DWORD start = GetTickCount();
    while (FileSize(writing) <= 0 && run.Running() && GetTickCount() - start < 60000) Sleep(1);
    ASSERT_GT(FileSize(writing), 0) << "the large file was never written beside the old one";
    run.Kill();
  }
  const std::string big = testing::Bytes(productDir_ + L"\\big.bin");
  EXPECT_TRUE(big == oldBig || big == Pattern(kBigFileBytes, 'n'))
      << "big.bin is neither the old file nor the new one (" << big.size() << " bytes)";
  for (const wchar_t* name : {L"a.txt", L"c.txt"}) {
    const std::string text = testing::Bytes(productDir_ + L"\\" + name);
    EXPECT_TRUE(text == "old " + Utf8(name).substr(0, 1) || text == "new " + Utf8(name).substr(0, 1))
        << Utf8(name) << ": " << text;
  }

  TestProcess again(exe, L"/S");
  EXPECT_EQ(0u, again.Wait(120000));
  EXPECT_EQ("new a", testing::Bytes(productDir_ + L"\\a.txt"));
  EXPECT_TRUE(testing::Bytes(productDir_ + L"\\big.bin") == Pattern(kBigFileBytes, 'n'));
  EXPECT_EQ("new c", testing::Bytes(productDir_ + L"\\c.txt"));
  EXPECT_FALSE(testing::FileExists(writing));

  // And the product then uninstalls cleanly through its installed uninstaller.
  TestProcess uninstall(productDir_ + L"\\Uninstall.exe", L"/VERYSILENT");
  EXPECT_EQ(0u, uninstall.Wait(120000));
  EXPECT_TRUE(testing::WaitUntil([&] { return !testing::DirectoryExists(productDir_); }, 60000))
      << "the product folder stayed";
  EXPECT_TRUE(testing::WaitUntil([] { return testing::UninstallCopies().empty(); }, 60000))
      << "the uninstaller's temporary copy stayed";
}

TEST_F(InPlaceInstall, TheCloseBoxDuringALongFileActionCancelsOnceTheActionIsDone) {
  // Many files, each an old version already installed: the tree takes seconds to write.
  constexpr int kFiles = 1000;
  std::vector<PackageNode> tree;
  for (int i = 0; i < kFiles; ++i) {
    tree.push_back(PackageNode::File("f" + std::to_string(i) + ".bin", Pattern(16384, 'n')));
  }
  const std::vector<PackageNode> files = {PackageNode::Directory("App", tree)};
  testing::ScratchKey key;
  ScenarioScript script = Script(
      testing::AddValueXml(key, "PackageDir", "$(srcroot)") +
      "<File Src=\"$(srcroot)\\PackageFiles\\App\\*\" Dest=\"" + XmlEscape(Utf8(productDir_)) +
      "\\*\"/>" + testing::AddValueXml(key, "After", "yes"));
  script.installFinish = testing::AddValueXml(key, "Finished", "yes");
  const std::wstring exe = dir_ / L"CloseBoxSetup.exe";
  // Without the undo, which would put every old file back after the cancel: what the
  // cancelled action wrote is what this test looks at.
  std::string xml = testing::ScriptXml(script);
  const std::string setupInfo = "<SetupInfo>";
  xml.insert(xml.find(setupInfo) + setupInfo.size(), "<Rollback>false</Rollback>");
  testing::MakeInstaller(exe, xml, files);
  CreateDirectoryW(productDir_.c_str(), nullptr);
  auto name = [&](int i) { return productDir_ + L"\\f" + std::to_wstring(i) + L".bin"; };
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(testing::WriteBytes(name(i), Pattern(4096, 'o')));

  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(testing::ExpectedText("IDS_MAIN_UI_INSTALL_TITLE",
                                                                  script.productName));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  // Closed from the title bar once the File action has begun replacing files.
  ASSERT_TRUE(testing::WaitUntil([&] { return FileSize(name(0)) == 16384; }, 60000));
  const DWORD closedAt = GetTickCount();
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  Sleep(300);
  const bool lastWritten = FileSize(name(kFiles - 1)) == 16384;
  if (!lastWritten) {
    // The action still writes: the dialog stays until it is done.
    EXPECT_TRUE(run.Running());
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog went away in the middle of the action";
  }
  EXPECT_EQ(1602u, run.Wait(120000));
  EXPECT_FALSE(lastWritten) << "the tree was written within "
                            << GetTickCount() - closedAt << " ms; the test needs a slower action";
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = testing::Bytes(name(i));
    ASSERT_TRUE(bytes == Pattern(4096, 'o') || bytes == Pattern(16384, 'n'))
        << "f" << i << ".bin is neither the old file nor the new one (" << bytes.size() << " bytes)";
  }
  EXPECT_EQ(16384, FileSize(name(kFiles - 1))) << "the current action was not finished";
  EXPECT_FALSE(key.Has(L"After")) << "the run went on after the close box";
  EXPECT_FALSE(key.Has(L"Finished")) << "the finish list ran after the close box";
  const std::wstring packageDir = key.Read(L"PackageDir");
  ASSERT_FALSE(packageDir.empty());
  EXPECT_FALSE(testing::DirectoryExists(packageDir)) << "extraction folder left behind";
  std::vector<std::wstring> leftovers;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((productDir_ + L"\\*~zlv*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do leftovers.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
  }
  EXPECT_TRUE(leftovers.empty()) << Utf8(leftovers.front());
}

TEST_F(InPlaceInstall, TheBarMovesWhileOneLongFileActionWrites) {
  const std::vector<PackageNode> files = {PackageNode::File("big.bin", Pattern(kBigFileBytes, 'b'))};
  ScenarioScript script = Script(
      "<File Src=\"$(srcroot)\\PackageFiles\\big.bin\" Dest=\"" +
      XmlEscape(Utf8(productDir_)) + "\\big.bin\"/>"
      "<DelFile Src=\"" + XmlEscape(Utf8(productDir_)) + "\\nothing.txt\"/>");
  const std::wstring exe = dir_ / L"BarSetup.exe";
  testing::MakeInstaller(exe, testing::ScriptXml(script), files);

  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(testing::ExpectedText("IDS_MAIN_UI_INSTALL_TITLE",
                                                                  script.productName));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  // Two actions: the File action owns the bar from 0 to 100 until the last one begins.
  std::set<DWORD> seen;
  const DWORD start = GetTickCount();
  while (!testing::ItemVisible(dialog, IDC_FINISH) && GetTickCount() - start < 60000) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                        5000, &position);
    seen.insert(static_cast<DWORD>(position));
    Sleep(1);
  }
  ASSERT_TRUE(testing::ItemVisible(dialog, IDC_FINISH)) << "the run did not end";
  std::string positions;
  for (DWORD p : seen) positions += std::to_string(p) + " ";
  bool inside = false;
  for (DWORD p : seen) inside = inside || (p > 0 && p < 100);
  EXPECT_TRUE(inside) << "positions seen: " << positions;
  testing::Click(dialog, IDC_FINISH);
  EXPECT_EQ(0u, run.Wait(120000));
  EXPECT_EQ(static_cast<LONGLONG>(kBigFileBytes), FileSize(productDir_ + L"\\big.bin"));
}

}  // namespace
}  // namespace zelvane
