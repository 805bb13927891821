// The setup's exit code 3010: a run that had to leave a file for the next restart (a file
// in use that could be neither replaced nor deleted now) succeeds and says so. The test
// holds the file open itself and removes the restart-time operations afterwards, so that no
// later restart of the prefix carries them out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "FileServicesTestSupport.h"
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

// A file of the product, open without delete sharing while the object lives.
class HeldFile {
 public:
  HeldFile(const std::wstring& path, const std::string& bytes) {
    testing::WriteBytes(path, bytes);
    handle_ = testing::HoldOpen(path);
  }
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class RestartScenario : public testing::ScenarioFixture {
 protected:
  RestartScenario() : ScenarioFixture(L"Restart"), pending_({productDir_}) {
    CreateDirectoryW(productDir_.c_str(), nullptr);
  }

  // The installer whose install list (and finish list) are these, each followed by a mark in
  // the scratch key ("After", finishMark) that shows the list went on to its end.
  std::wstring Installer(const std::string& installList, const std::string& finishList = "",
                         const char* finishMark = "Finished") {
    ScenarioScript script = Script();
    script.install = installList + testing::AddValueXml(key_, "After", "yes");
    if (!finishList.empty()) {
      script.installFinish = finishList + testing::AddValueXml(key_, finishMark, "yes");
    }
    return ScenarioFixture::Installer(script, {PackageNode::File("new.dat", "new bytes")},
                                      L"RestartSetup.exe");
  }

  // Whether a restart-time operation is to put something in place of target.
  bool ReplacedAtRestart(const std::wstring& target) const {
    for (const auto& rename : testing::PendingRenamesTouching({productDir_})) {
      if (_wcsicmp(rename.target.c_str(), target.c_str()) == 0) return true;
    }
    return false;
  }

  std::string ReplaceXml(const std::wstring& destination) const {
    return "<File Src=\"$(srcroot)PackageFiles\\new.dat\" Dest=\"" +
           XmlEscape(Utf8(destination)) + "\"/>";
  }
  std::string DeleteXml(const std::wstring& path) const {
    return "<DelFile Src=\"" + XmlEscape(Utf8(path)) + "\"/>";
  }

  std::string Read(const std::wstring& path) const {
    std::string bytes;
    testing::ReadBytes(path, &bytes);
    return bytes;
  }

  // Declared last: gone first, before the folder, also when a test fails early.
  testing::PendingRenameScope pending_;
};

TEST_F(RestartScenario, ReplacingAFileInUseSucceedsWith3010) {
  const std::wstring target = productDir_ + L"\\held.dat";
  const std::wstring exe = Installer(ReplaceXml(target));
  {
    // Control: the same run over a file nobody holds needs no restart.
    testing::WriteBytes(target, "old bytes");
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(0u, run.Wait());
    EXPECT_EQ("new bytes", Read(target));
    EXPECT_TRUE(testing::PendingRenamesTouching({productDir_}).empty());
  }
  HeldFile held(target, "old bytes");
  ASSERT_TRUE(held.held());
  TestProcess run(exe, L"/VERYSILENT");
  EXPECT_EQ(3010u, run.Wait());
  EXPECT_EQ(L"yes", key_.Read(L"After")) << "the run must go on";
  EXPECT_EQ("old bytes", Read(target)) << "the file in use stays until the restart";
  const auto renames = testing::PendingRenamesTouching({productDir_});
  ASSERT_FALSE(renames.empty());
  bool replacesTarget = false;
  for (const auto& rename : renames) {
    replacesTarget |= _wcsicmp(rename.target.c_str(), target.c_str()) == 0;
  }
  EXPECT_TRUE(replacesTarget) << "nothing puts the new file in place at the restart";
}

TEST_F(RestartScenario, DeletingAFileInUseSucceedsWith3010InteractivelyToo) {
  const std::wstring target = productDir_ + L"\\held.dat";
  const std::wstring exe = Installer(DeleteXml(target));
  HeldFile held(target, "old bytes");
  ASSERT_TRUE(held.held());
  {
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(3010u, run.Wait());
  }
  EXPECT_TRUE(testing::FileExists(target));
  EXPECT_FALSE(testing::PendingRenamesTouching({productDir_}).empty());
  testing::ForgetPendingRenames({productDir_});

  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(
      testing::ExpectedText("IDS_MAIN_UI_INSTALL_TITLE", productName_));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::ItemVisible(dialog, IDC_FINISH); }));
  EXPECT_EQ(testing::ExpectedText("IDS_INSTALL_OK", productName_),
            testing::ItemText(dialog, IDC_STATUS));
  testing::Click(dialog, IDC_FINISH);
  EXPECT_EQ(3010u, run.Wait());
}

// The finish list runs once the run's result is known, and a file it has to leave for the next
// restart still counts: the run ends with 3010 whether it was silent or ended with Finish.
TEST_F(RestartScenario, AFileTheFinishListLeavesForTheRestartEndsTheRunWith3010) {
  const std::wstring target = productDir_ + L"\\held.dat";
  {
    // Control: with nobody holding the file, the finish list replaces it and nothing waits.
    testing::WriteBytes(target, "old bytes");
    TestProcess run(Installer("", ReplaceXml(target), "FinishedFree"), L"/S");
    EXPECT_EQ(0u, run.Wait());
    EXPECT_EQ(L"yes", key_.Read(L"FinishedFree"));
    EXPECT_EQ("new bytes", Read(target));
    EXPECT_TRUE(testing::PendingRenamesTouching({productDir_}).empty());
  }
  struct Case {
    const char* how;
    const wchar_t* arguments;
    const char* mark;
  };
  for (const Case& c : {Case{"silent run", L"/S", "FinishedSilent"},
                        Case{"Finish button", L"", "FinishedByButton"}}) {
    SCOPED_TRACE(c.how);
    const std::wstring exe = Installer("", ReplaceXml(target), c.mark);
    HeldFile held(target, "old bytes");
    ASSERT_TRUE(held.held());
    TestProcess run(exe, c.arguments);
    if (*c.arguments == L'\0') {
      HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_INSTALL_TITLE"));
      ASSERT_NE(nullptr, dialog);
      testing::Click(dialog, IDC_INSTALL);
      ASSERT_TRUE(testing::WaitUntil([&] { return testing::ItemVisible(dialog, IDC_FINISH); }));
      EXPECT_EQ(Text("IDS_INSTALL_OK"), testing::ItemText(dialog, IDC_STATUS));
      testing::Click(dialog, IDC_FINISH);
    }
    EXPECT_EQ(3010u, run.Wait());
    EXPECT_EQ(L"yes", key_.Read(testing::FromUtf8(c.mark))) << "the finish list must go on";
    EXPECT_EQ("old bytes", Read(target)) << "the file in use stays until the restart";
    EXPECT_TRUE(ReplacedAtRestart(target)) << "nothing puts the new file in place at the restart";
    held.Close();
    testing::ForgetPendingRenames({productDir_});
  }
}

}  // namespace
}  // namespace zelvane
