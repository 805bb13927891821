// An uninstall that fails or is cancelled keeps everything it was run from: the product, its
// installed uninstaller and the installer that was run (a deployment tool runs its cached
// installer with /UNINSTALL and retries on failure). Only an uninstall that succeeded has
// the executable that was run deleted; the temporary relaunch copy goes in any case.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "FileServicesTestSupport.h"
#include "SetupRunner.h"
#include "app/resource.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::WaitUntil;
using testing::XmlEscape;

// How long a deletion of the executable, had one been asked for, may take to show.
constexpr DWORD kDeletionShowsMs = 4000;

std::string FileXml(const std::string& source, const std::wstring& destination) {
  return "<File Src=\"" + XmlEscape(source) + "\" Dest=\"" + XmlEscape(Utf8(destination)) + "\"/>";
}

// How the uninstall is started.
enum class Start {
  kInstallerDirectly,  // the installer that installed, "/UNINSTALL"
  kUninstallerDirectly,  // the installed Uninstall.exe, "/UNINSTALL"
  kUninstallerRelaunch,  // the installed Uninstall.exe as the uninstall entry names it
};

// The product: the installer copied as Uninstall.exe, a file and the uninstall entry. Its
// uninstall list first copies a file that the test provides only when the uninstall is to
// succeed, so that the same product fails to uninstall, then uninstalls.
class UninstallOutcome : public testing::ScenarioFixture,
                         public ::testing::WithParamInterface<Start> {
 protected:
  UninstallOutcome()
      : ScenarioFixture(L"Outcome"),
        installer_(dir_ / L"OutcomeSetup.exe"),
        permit_(dir_ / L"permit.txt") {}

  void SetUp() override {
    ScenarioScript script = Script();
    const std::string uninstallKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Utf8(productCode_);
    auto entry = [&](const std::string& name, const std::string& data) {
      return "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(uninstallKey) +
             "\" ValueName=\"" + name + "\" ValueType=\"REG_SZ\" ValueData=\"" + XmlEscape(data) +
             "\" Key64=\"false\"/>";
    };
    script.install = FileXml("$(srcexe)", uninstaller()) +
                     FileXml("$(srcroot)PackageFiles\\payload.txt", payload()) +
                     entry("DisplayName", "$(ProductName)") +
                     entry("UninstallString", "\"" + Utf8(uninstaller()) + "\"");
    script.uninstall = FileXml(Utf8(permit_), dir_ / L"permit-copy.txt") +
                       "<DelFile Src=\"" + XmlEscape(Utf8(uninstaller())) + "\"/>" +
                       "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) +
                       "\" CheckIsEmpty=\"false\"/>" +
                       "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" +
                       XmlEscape(uninstallKey) + "\" Key64=\"false\"/>";
    script.uninstallFinish = testing::AddValueXml(key_, "UninstallFinished", "yes");
    testing::MakeInstaller(installer_, testing::ScriptXml(script),
                           {PackageNode::File("payload.txt", "payload")});
    TestProcess install(installer_, L"/VERYSILENT");
    ASSERT_EQ(0u, install.Wait());
    ASSERT_TRUE(testing::FileExists(uninstaller()));
    ASSERT_TRUE(testing::UninstallEntryExists(productCode_));
    before_ = testing::UninstallCopies();
  }

  ~UninstallOutcome() override {
    std::vector<std::wstring> prefixes(copies_.begin(), copies_.end());
    prefixes.push_back(dir_.path());
    testing::ForgetPendingRenames(prefixes);
  }

  std::wstring uninstaller() const { return productDir_ + L"\\Uninstall.exe"; }
  std::wstring payload() const { return productDir_ + L"\\payload.txt"; }
  // The executable the uninstall is started from.
  std::wstring Started() const {
    return GetParam() == Start::kInstallerDirectly ? installer_ : uninstaller();
  }
  std::wstring Arguments(const std::wstring& more) const {
    if (GetParam() == Start::kUninstallerRelaunch) return more;
    return more.empty() ? L"/UNINSTALL" : L"/UNINSTALL " + more;
  }

  void ForgetFinishMark() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.subKey().c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                      &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"UninstallFinished");
      RegCloseKey(key);
    }
    ASSERT_FALSE(key_.Has(L"UninstallFinished"));
  }

  void NoteNewCopies() {
    for (const std::wstring& copy : testing::UninstallCopies()) {
      if (std::find(before_.begin(), before_.end(), copy) == before_.end()) copies_.insert(copy);
    }
  }

  // The process that runs the uninstall: the started one, or the copy it relaunched.
  TestProcess UninstallProcess(TestProcess started, HWND dialog) {
    if (GetParam() != Start::kUninstallerRelaunch) return started;
    EXPECT_EQ(0u, started.Wait()) << "the relaunch ends once the copy runs";
    return TestProcess::Attach(testing::WindowProcessId(dialog));
  }

  // The uninstall that failed or was cancelled changed nothing, and nothing is about to
  // delete what it was run from: not now, and not at the next restart.
  void ExpectEverythingKept() {
    EXPECT_TRUE(testing::FileExists(uninstaller()));
    EXPECT_EQ("payload", testing::Bytes(payload()));
    EXPECT_TRUE(testing::UninstallEntryExists(productCode_));
    for (const std::wstring& kept : {installer_, uninstaller()}) {
      EXPECT_TRUE(testing::PendingRenamesTouching({kept}).empty())
          << Utf8(kept) << " is to be deleted at the next restart";
      EXPECT_FALSE(WaitUntil([&] { return !testing::FileExists(kept); }, kDeletionShowsMs))
          << Utf8(kept) << " was deleted";
    }
    // The temporary copy goes all the same.
    NoteNewCopies();
    for (const std::wstring& copy : copies_) {
      EXPECT_TRUE(WaitUntil([&] { return !testing::FileExists(copy); }, 15000))
          << Utf8(copy) << " left behind";
    }
  }

  const std::wstring installer_;
  const std::wstring permit_;
  std::vector<std::wstring> before_;
  std::set<std::wstring> copies_;
};

TEST_P(UninstallOutcome, ACancelledOrFailedUninstallKeepsItsExecutableAndASecondOneWorks) {
  {
    SCOPED_TRACE("cancelled in its dialog");
    TestProcess started(Started(), Arguments(L""));
    HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_UNINSTALL_TITLE"));
    ASSERT_NE(nullptr, dialog) << "no uninstall dialog";
    TestProcess run = UninstallProcess(std::move(started), dialog);
    NoteNewCopies();
    testing::Click(dialog, IDC_CANCEL);
    EXPECT_EQ(1602u, run.Wait());
    ExpectEverythingKept();
  }
  {
    SCOPED_TRACE("failed unattended");
    // The log tells when the relaunched copy, which the test did not start, has ended.
    const std::wstring log = dir_ / L"failed.log";
    TestProcess started(Started(), Arguments(L"/VERYSILENT \"/LOG=" + log + L"\""));
    if (GetParam() == Start::kUninstallerRelaunch) {
      EXPECT_EQ(0u, started.Wait()) << "the relaunch ends once the copy runs";
      EXPECT_TRUE(WaitUntil([&] {
        NoteNewCopies();
        return testing::Bytes(log).find("Exit code 1603") != std::string::npos;
      })) << testing::Bytes(log);
    } else {
      EXPECT_EQ(1603u, started.Wait());
    }
    ExpectEverythingKept();
  }
  {
    SCOPED_TRACE("the second uninstall");
    // The finish list also runs after a failed uninstall: its mark starts afresh.
    ForgetFinishMark();
    ASSERT_TRUE(testing::WriteBytes(permit_, "go ahead"));
    TestProcess started(Started(), Arguments(L"/VERYSILENT"));
    // The installed uninstaller run in place cannot delete itself at once: a restart is due.
    const DWORD exitCode = started.Wait();
    EXPECT_TRUE(exitCode == 0 || (GetParam() == Start::kUninstallerDirectly && exitCode == 3010))
        << exitCode;
    ASSERT_TRUE(WaitUntil([&] {
      NoteNewCopies();
      return key_.Has(L"UninstallFinished");
    })) << "the uninstall did not finish";
    EXPECT_TRUE(WaitUntil([&] { return !testing::DirectoryExists(productDir_); }));
    EXPECT_FALSE(testing::UninstallEntryExists(productCode_));
    // After an uninstall that succeeded, the installer that was run goes as before.
    if (GetParam() == Start::kInstallerDirectly) {
      EXPECT_TRUE(WaitUntil([&] { return !testing::FileExists(installer_); }, 15000))
          << "the installer that uninstalled is still there";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, UninstallOutcome,
                         ::testing::Values(Start::kInstallerDirectly, Start::kUninstallerDirectly,
                                           Start::kUninstallerRelaunch),
                         [](const ::testing::TestParamInfo<Start>& info) {
                           switch (info.param) {
                             case Start::kInstallerDirectly: return "InstallerDirectly";
                             case Start::kUninstallerDirectly: return "UninstallerDirectly";
                             default: return "UninstallerRelaunch";
                           }
                         });

}  // namespace
}  // namespace zelvane
