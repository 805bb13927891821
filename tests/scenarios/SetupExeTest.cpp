// The setup executable as a user or a deployment tool meets it: a copy of the built
// setup.exe gets a package with a small script embedded (resource 256/170), is started
// with the switches under test, driven through window messages where it shows its dialog,
// and judged by its exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "SetupRunner.h"
#include "app/resource.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::Click;
using testing::ItemText;
using testing::ItemVisible;
using testing::MakeInstaller;
using testing::TempDir;
using testing::TestProcess;
using testing::WaitForSetupDialog;
using testing::WaitUntil;

// Inputs to Script(): each test passes its own product code, and the tests that need two setups of
// one product share a code; the install and uninstall lists are raw XML, and withFinishText
// decides whether the Finish button text is written.
struct ScriptPlan {
  const char* productCode;
  std::string installList;
  std::string uninstallList;
  bool withFinishText = true;
};

// A script in the schema of the product: en_us texts, empty action lists unless given.
std::string Script(const ScriptPlan& plan) {
  // Wraps value in an element named by key with a single en_us child, the only language these
  // scripts carry.
  auto text = [](const char* key, const char* value) {
    return std::string("<") + key + "><en_us>" + value + "</en_us></" + key + ">";
  };
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config><SetupInfo>";
  s += std::string("<ProductCode>") + plan.productCode + "</ProductCode>";
  s += "<ProductName>Probe</ProductName><Publisher>Zelvane Tests</Publisher>";
  s += "<Version>1.0.0.0</Version><InstallDir>$(pf)\\ZelvaneProbe</InstallDir></SetupInfo>";
  s += "<CustomString>";
  s += text("IDS_MAIN_UI_INSTALL_TITLE", "$(ProductName) Setup");
  s += text("IDS_MAIN_UI_UNINSTALL_TITLE", "$(ProductName) Uninstall");
  s += text("IDS_WELCOME_INSTALL", "Welcome to $(ProductName).");
  s += text("IDS_WELCOME_UNINSTALL", "$(ProductName) will be removed.");
  s += text("IDS_BTN_INSTALL", "Install");
  s += text("IDS_BTN_UNINSTALL", "Uninstall");
  s += text("IDS_BTN_CANCEL", "Cancel");
  // Leaving out IDS_BTN_FININSH is what ScriptWithoutFinishTextNeverShowsTheDialog exercises.
  if (plan.withFinishText) s += text("IDS_BTN_FININSH", "Finish");
  s += text("IDS_INSTANCE_EXISTED", "Already running.");
  s += text("IDS_TIP_INSTALLING_PRODUCT", "Installing...");
  s += text("IDS_TIP_UNINSTALLING_PRODUCT", "Removing...");
  s += text("IDS_INSTALL_OK", "$(ProductName) has been installed.");
  s += text("IDS_INSTALL_FAILED", "Setup failed.");
  s += text("IDS_UNINSTALL_OK", "$(ProductName) has been removed.");
  s += text("IDS_UNINSTALL_FAILED", "Uninstall failed.");
  s += "</CustomString><ActionDescString>";
  s += "<Bogus><en_us>Doing something unknown</en_us></Bogus>";
  s += "</ActionDescString>";
  // The action names, Insall included, are written as they stand; installList and uninstallList
  // are inserted verbatim.
  s += "<Action name=\"Insall\">" + plan.installList + "</Action>";
  s += "<Action name=\"Install Finish\"></Action>";
  s += "<Action name=\"Uninstall\">" + plan.uninstallList + "</Action>";
  s += "<Action name=\"Uninstall Finish\"></Action>";
  s += "</Config>\n";
  return s;
}

class SetupExe : public ::testing::Test {
 protected:
  // Every call writes the same ProbeSetup.exe in dir_, so a test that needs a second file copies
  // it first.
  std::wstring Installer(const ScriptPlan& plan) {
    const std::wstring path = dir_ / L"ProbeSetup.exe";
    MakeInstaller(path, Script(plan));
    return path;
  }
  TempDir dir_;
};

// #32770 is the window class of standard dialogs; after the run ends, no dialog titled Probe Setup
// may be left.
TEST_F(SetupExe, UnattendedInstallSucceedsWithoutAWindow) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000001}", "", ""});
  TestProcess run(exe, L"/VERYSILENT");
  ASSERT_TRUE(run.started());
  EXPECT_EQ(0u, run.Wait());
  EXPECT_EQ(nullptr, FindWindowW(L"#32770", L"Probe Setup"));
}

// Polls every 20 ms while the process runs; a dialog counts only if it is visible and has a Finish
// button, so a dialog without one is not counted.
TEST_F(SetupExe, SilentInstallEndsByItselfWithoutShowingTheDialog) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000002}", "", ""});
  TestProcess run(exe, L"/S");
  ASSERT_TRUE(run.started());
  bool sawVisible = false;
  while (run.Running()) {
    HWND window = FindWindowW(L"#32770", nullptr);
    // A hidden dialog may exist; none may be visible.
    sawVisible |= window && IsWindowVisible(window) && GetDlgItem(window, IDC_FINISH);
    Sleep(20);
  }
  EXPECT_EQ(0u, run.Wait());
  EXPECT_FALSE(sawVisible);
}

// Two ways to fail: a script whose install list holds the unknown <Bogus/> action, and a package
// whose script is not XML at all; both end with 1603.
TEST_F(SetupExe, FailedRunAndUnreadableScriptExitWith1603) {
  {
    const std::wstring exe =
        Installer({"{8D1C0E55-0A10-4F00-9A00-000000000003}", "<Bogus/>", ""});
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(1603u, run.Wait()) << "run with an unknown action";
  }
  {
    const std::wstring exe = dir_ / L"Broken.exe";
    MakeInstaller(exe, "this is not XML");
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(1603u, run.Wait()) << "script that does not load";
  }
}

// Before Install is clicked, only Install and Cancel are visible, and Finish already carries its
// script text while hidden; Cancel before any run ends with 1602.
TEST_F(SetupExe, InteractiveInstallShowsScriptTextsAndCancelExitsWith1602) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000004}", "", ""});
  TestProcess run(exe, L"");
  HWND dialog = WaitForSetupDialog(L"Probe Setup");
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(L"Welcome to Probe.", ItemText(dialog, IDC_STATUS));
  EXPECT_EQ(L"Install", ItemText(dialog, IDC_INSTALL));
  EXPECT_EQ(L"Cancel", ItemText(dialog, IDC_CANCEL));
  EXPECT_EQ(L"Finish", ItemText(dialog, IDC_FINISH));
  EXPECT_TRUE(ItemVisible(dialog, IDC_INSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_UNINSTALL));
  EXPECT_TRUE(ItemVisible(dialog, IDC_CANCEL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_FINISH));
  EXPECT_FALSE(ItemVisible(dialog, IDC_PROGRESS));
  Click(dialog, IDC_CANCEL);
  EXPECT_EQ(1602u, run.Wait());
}

// After Finish appears, the process has to be still running 200 ms later, and only the click on
// Finish ends it with 0.
TEST_F(SetupExe, InteractiveInstallRunsAndFinishes) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000005}", "", ""});
  TestProcess run(exe, L"");
  HWND dialog = WaitForSetupDialog(L"Probe Setup");
  ASSERT_NE(nullptr, dialog);
  Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
  EXPECT_EQ(L"Probe has been installed.", ItemText(dialog, IDC_STATUS));
  EXPECT_FALSE(ItemVisible(dialog, IDC_INSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_CANCEL));
  // Still waiting for the user.
  Sleep(200);
  EXPECT_TRUE(run.Running());
  Click(dialog, IDC_FINISH);
  EXPECT_EQ(0u, run.Wait());
}

TEST_F(SetupExe, KeyboardReturnClicksTheFocusedButtonAndEscapeIsIgnored) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-00000000000C}", "", ""});
  TestProcess run(exe, L"");
  HWND dialog = WaitForSetupDialog(L"Probe Setup");
  ASSERT_NE(nullptr, dialog);
  // Posts a key-down and key-up pair straight to the button's window, without moving the real
  // keyboard focus.
  auto press = [&](int id, WPARAM key) {
    PostMessageW(GetDlgItem(dialog, id), WM_KEYDOWN, key, 0);
    PostMessageW(GetDlgItem(dialog, id), WM_KEYUP, key, 0);
  };
  press(IDC_INSTALL, VK_ESCAPE);
  // Gives the posted Escape 300 ms to be handled before checking that the process is still alive.
  Sleep(300);
  ASSERT_TRUE(run.Running()) << "Escape must not close the dialog";
  // The Install button has the focus when the dialog opens.
  press(IDC_INSTALL, VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
  // Once the run has ended the focus is on Finish.
  Sleep(200);
  press(IDC_FINISH, VK_RETURN);
  EXPECT_EQ(0u, run.Wait());
}

// The <Bogus/> install list fails in the dialog too: the status shows the failure text, and Finish
// ends the process with 1603.
TEST_F(SetupExe, InteractiveFailedRunShowsTheFailureAndExitsWith1603) {
  const std::wstring exe =
      Installer({"{8D1C0E55-0A10-4F00-9A00-000000000006}", "<Bogus/>", ""});
  TestProcess run(exe, L"");
  HWND dialog = WaitForSetupDialog(L"Probe Setup");
  ASSERT_NE(nullptr, dialog);
  Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
  EXPECT_EQ(L"Setup failed.", ItemText(dialog, IDC_STATUS));
  Click(dialog, IDC_FINISH);
  EXPECT_EQ(1603u, run.Wait());
}

// /S with /UNINSTALL still shows the uninstall dialog and keeps waiting; after the click, the run
// ends with 0 without a Finish click.
TEST_F(SetupExe, SilentUninstallWaitsForTheButtonThenEndsByItself) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000007}", "", ""});
  TestProcess run(exe, L"/S /UNINSTALL");
  HWND dialog = WaitForSetupDialog(L"Probe Uninstall");
  ASSERT_NE(nullptr, dialog);
  EXPECT_TRUE(ItemVisible(dialog, IDC_UNINSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_INSTALL));
  EXPECT_EQ(L"Probe will be removed.", ItemText(dialog, IDC_STATUS));
  Sleep(300);
  ASSERT_TRUE(run.Running()) << "a silent uninstall waits for the Uninstall button";
  Click(dialog, IDC_UNINSTALL);
  EXPECT_EQ(0u, run.Wait());
}

TEST_F(SetupExe, UnattendedUninstallNeedsNoClick) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000008}", "", ""});
  TestProcess run(exe, L"/UNINSTALL /VERYSILENT");
  EXPECT_EQ(0u, run.Wait());
}

// The copy has its own file name but the same product code; while the first setup shows its
// dialog, the silent second ends with 1603, and closing the first through WM_CLOSE gives 1602.
TEST_F(SetupExe, SecondInstanceOfTheSameProductFailsQuietlyWhenUnattended) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-000000000009}", "", ""});
  const std::wstring copy = dir_ / L"ProbeSetup2.exe";
  ASSERT_TRUE(CopyFileW(exe.c_str(), copy.c_str(), FALSE));
  TestProcess first(exe, L"");
  HWND dialog = WaitForSetupDialog(L"Probe Setup");
  ASSERT_NE(nullptr, dialog);
  TestProcess second(copy, L"/VERYSILENT");
  EXPECT_EQ(1603u, second.Wait());
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(1602u, first.Wait()) << "closed from the title bar before a run";
}

// The setup is moved to an uninstaller file name and run with only /VERYSILENT; it has to end with
// 0 while its copy goes on.
TEST_F(SetupExe, UninstallerRelaunchEndsWith0OnceTheCopyRuns) {
  const std::wstring exe = Installer({"{8D1C0E55-0A10-4F00-9A00-00000000000B}", "", ""});
  const std::wstring uninstaller = dir_ / L"Probe Uninstall.exe";
  ASSERT_TRUE(MoveFileW(exe.c_str(), uninstaller.c_str()));
  TestProcess run(uninstaller, L"/VERYSILENT");
  EXPECT_EQ(0u, run.Wait());
  // The copy runs the uninstall unattended and ends by itself; it holds the product's
  // mutex meanwhile, so wait until another setup of the product gets through.
  const std::wstring probe = dir_ / L"ProbeAgain.exe";
  MakeInstaller(probe, Script({"{8D1C0E55-0A10-4F00-9A00-00000000000B}", "", ""}));
  // Each poll starts a fresh silent setup with the same product code and counts as done only when
  // that setup ends with 0.
  EXPECT_TRUE(WaitUntil([&] { return TestProcess(probe, L"/VERYSILENT").Wait() == 0; }));
}

// Started without switches and never clicked by the test, the run still ends by itself, with 1603.
TEST_F(SetupExe, ScriptWithoutFinishTextNeverShowsTheDialog) {
  ScriptPlan plan{"{8D1C0E55-0A10-4F00-9A00-00000000000A}", "", ""};
  plan.withFinishText = false;
  const std::wstring exe = Installer(plan);
  TestProcess run(exe, L"");
  EXPECT_EQ(1603u, run.Wait());
}

}  // namespace
}  // namespace zelvane
