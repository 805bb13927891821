// End-to-end scenarios of the setup executable under each system language: real installers
// (the built setup.exe with a package embedded) are started in the test prefix, driven
// through their dialog and message boxes like a user would, and the machine is checked
// afterwards: files, registry values, the extraction folder, the temporary uninstaller.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

using testing::Click;
using testing::ExpectedText;
using testing::ItemEnabled;
using testing::ItemText;
using testing::ItemVisible;
using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::WaitUntil;
using testing::XmlEscape;

// A shorter limit than kSetupTimeoutMs (10 s against 30 s), used where something must begin soon
// after a click, such as the helper's started file appearing.
constexpr DWORD kQuickMs = 10000;

// The helper program built beside the test executable; scenarios start it from StartProcess
// actions and follow its progress through the files it is given.
std::wstring Helper() { return testing::TestExeDir() + L"\\zl_scenario_helper.exe"; }

// A StartProcess element that runs the helper hidden and waits for it.
std::string SlowStepXml(const std::wstring& started, DWORD sleepMs, const std::wstring& done) {
  // The paths are wrapped in double quotes so that folders with spaces stay one argument each; the
  // test waits for the first path to appear and checks the second once the run is over.
  const std::string commandLine = "--started \"" + Utf8(started) + "\" --sleep " +
                                  std::to_string(sleepMs) + " --done \"" + Utf8(done) + "\"";
  // The whole command line is escaped after the quotes are added, so its double quotes turn into
  // &quot; inside the CmdLine attribute; Wait="true" makes the run stay on this step for about
  // sleepMs.
  return "<StartProcess Src=\"" + XmlEscape(Utf8(Helper())) + "\" CmdLine=\"" +
         XmlEscape(commandLine) + "\" Silent=\"true\" Wait=\"true\"/>";
}

// The source stays script text, so variables such as $(srcroot) reach the setup unexpanded and are
// only escaped; the destination is a real path, converted from UTF-16.
std::string FileXml(const std::string& source, const std::wstring& destination) {
  return "<File Src=\"" + XmlEscape(source) + "\" Dest=\"" + XmlEscape(Utf8(destination)) + "\"/>";
}

// Reads the bar of another process with PBM_GETPOS, sent with a 5 s limit and SMTO_ABORTIFHUNG so
// that a stuck dialog gives an answer instead of blocking the test.
DWORD ProgressPosition(HWND dialog) {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000,
                      &position);
  return static_cast<DWORD>(position);
}

// The full path of the process's executable. It fails, leaving path untouched, when the process
// cannot be opened (for example because it has ended) or when the name does not fit MAX_PATH.
bool ProcessImagePath(const TestProcess& process, std::wstring* path) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id());
  if (!handle) return false;
  wchar_t buffer[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  // size goes in as the buffer's capacity in characters and comes back as the length written.
  const bool ok = QueryFullProcessImageNameW(handle, 0, buffer, &size) != FALSE;
  CloseHandle(handle);
  if (ok) *path = buffer;
  return ok;
}

// Scenarios built on ScenarioFixture, whose members (dir_, key_, productCode_, productName_,
// productDir_, Script, Installer, Text) give each test its own folder, scratch key and product.
class SetupScenario : public testing::ScenarioFixture {
 protected:
  SetupScenario() : ScenarioFixture(L"Scenario") {}

  // The install dialog's title in the system language; it is also the caption of the setup's
  // message boxes, so both lookups use it.
  std::wstring InstallTitle() const { return Text("IDS_MAIN_UI_INSTALL_TITLE"); }
};

// Only the prefix of the locale decides, and an unset ZELVANE_LOCALE counts as en_US.UTF-8:
// "zh_TW.UTF-8" gives "zh_tw" and "fr_FR.UTF-8" gives "en_us". rfind(x, 0) == 0 is a starts-with
// test.
TEST(SetupLanguage, TheSystemLanguageIsTheOneOfTheLocale) {
  const char* locale = std::getenv("ZELVANE_LOCALE");
  const std::string name = locale ? locale : "en_US.UTF-8";
  const std::string expected = name.rfind("zh_CN", 0) == 0   ? "zh_cn"
                               : name.rfind("zh_TW", 0) == 0 ? "zh_tw"
                                                             : "en_us";
  EXPECT_EQ(expected, testing::ScriptLanguageKey()) << "locale " << name;
}

TEST_F(SetupScenario, InteractiveInstallInTheSystemLanguageRunsTheListThenTheFinishList) {
  const std::wstring started = dir_ / L"step3.started";
  const std::wstring done = dir_ / L"step3.done";
  // There are four install actions: the extraction folder is written to the key, the payload is
  // copied, the slow helper runs, and the expanded name and version are written.
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "PackageDir", "$(srcroot)") +
                   FileXml("$(srcroot)PackageFiles\\payload.txt", productDir_ + L"\\payload.txt") +
                   SlowStepXml(started, 1500, done) +
                   testing::AddValueXml(key_, "Installed", "$(ProductName) $(Version)");
  script.installFinish = testing::AddValueXml(key_, "Finished", "yes") +
                         FileXml("$(srcroot)PackageFiles\\payload.txt", productDir_ + L"\\finish.txt");
  // The package carries payload.txt under PackageFiles, which the File actions reach through
  // $(srcroot).
  const std::wstring exe = Installer(script, {PackageNode::File("payload.txt", "payload bytes")});

  TestProcess run(exe, L"");
  // Before any click the dialog must show the welcome state: Install and Cancel visible,
  // Uninstall, Finish and the bar hidden, and the bar at 0.
  HWND dialog = testing::WaitForSetupDialog(InstallTitle());
  ASSERT_NE(nullptr, dialog) << "no dialog titled " << Utf8(InstallTitle());
  EXPECT_EQ(Text("IDS_WELCOME_INSTALL"), ItemText(dialog, IDC_STATUS));
  EXPECT_EQ(Text("IDS_BTN_INSTALL"), ItemText(dialog, IDC_INSTALL));
  EXPECT_EQ(Text("IDS_BTN_CANCEL"), ItemText(dialog, IDC_CANCEL));
  EXPECT_EQ(Text("IDS_BTN_UNINSTALL"), ItemText(dialog, IDC_UNINSTALL));
  EXPECT_EQ(Text("IDS_BTN_FININSH"), ItemText(dialog, IDC_FINISH));
  EXPECT_TRUE(ItemVisible(dialog, IDC_INSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_UNINSTALL));
  EXPECT_TRUE(ItemVisible(dialog, IDC_CANCEL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_FINISH));
  EXPECT_FALSE(ItemVisible(dialog, IDC_PROGRESS));
  EXPECT_EQ(0u, ProgressPosition(dialog));

  // Once Install is clicked, the state below is read while the helper sleeps its 1500 ms, so the
  // checks see the list in the middle of its run.
  Click(dialog, IDC_INSTALL);
  // Third of four actions running: two are done, so the bar stands at a half.
  ASSERT_TRUE(testing::WaitForFile(started, kQuickMs)) << "the slow step never started";
  EXPECT_EQ(Text("IDS_TIP_INSTALLING_PRODUCT"), ItemText(dialog, IDC_STATUS));
  EXPECT_FALSE(ItemEnabled(dialog, IDC_INSTALL));
  EXPECT_TRUE(ItemEnabled(dialog, IDC_CANCEL));
  EXPECT_TRUE(ItemVisible(dialog, IDC_PROGRESS));
  EXPECT_EQ(50u, ProgressPosition(dialog));
  EXPECT_FALSE(ItemVisible(dialog, IDC_FINISH));

  // Finish only becomes visible when the install list has ended, so its appearance marks the end
  // of the run.
  ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }))
      << "the run did not end";
  EXPECT_EQ(Text("IDS_INSTALL_OK"), ItemText(dialog, IDC_STATUS));
  EXPECT_EQ(100u, ProgressPosition(dialog));
  EXPECT_FALSE(ItemVisible(dialog, IDC_INSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_CANCEL));
  EXPECT_TRUE(testing::FileExists(done));
  EXPECT_EQ(productName_ + L" 1.0.0.0", key_.Read(L"Installed"));
  std::string payload;
  EXPECT_TRUE(testing::ReadBytes(productDir_ + L"\\payload.txt", &payload));
  EXPECT_EQ("payload bytes", payload);
  // The finish list waits for the button; the package is still extracted.
  const std::wstring packageDir = key_.Read(L"PackageDir");
  ASSERT_FALSE(packageDir.empty());
  // The extraction folder is named with the prefix ZelvanePackage_, and it must still be there
  // while the setup waits for Finish.
  EXPECT_NE(std::wstring::npos, packageDir.find(L"ZelvanePackage_")) << Utf8(packageDir);
  EXPECT_TRUE(testing::DirectoryExists(packageDir));
  EXPECT_FALSE(key_.Has(L"Finished"));
  EXPECT_FALSE(testing::FileExists(productDir_ + L"\\finish.txt"));
  // The setup process stays alive until Finish is clicked, because it holds the finish list back
  // until then.
  EXPECT_TRUE(run.Running());

  // Clicking Finish runs the finish list, then the setup exits with 0 and removes the extraction
  // folder.
  Click(dialog, IDC_FINISH);
  EXPECT_EQ(0u, run.Wait());
  EXPECT_EQ(L"yes", key_.Read(L"Finished"));
  EXPECT_TRUE(testing::FileExists(productDir_ + L"\\finish.txt"));
  EXPECT_FALSE(testing::DirectoryExists(packageDir)) << "extraction folder left behind";
}

TEST_F(SetupScenario, NewerInstalledCopyIsAskedAboutNoEndsTheSetupYesGoesOn) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  ASSERT_TRUE(testing::WriteInstalledVersion(productCode_, L"1.0.10.0"));

  {
    // Each block's TestProcess ends at its closing brace, and a run that is still alive (after a
    // failed assertion) is terminated before the next run of the same product starts.
    TestProcess run(exe, L"");
    HWND box = testing::WaitForMessageBox(run.id(), InstallTitle());
    ASSERT_NE(nullptr, box) << "no question about the newer copy";
    EXPECT_EQ(Text("IDS_INSTAL_HIGHER_WARNING"), testing::MessageBoxText(box));
    EXPECT_NE(nullptr, GetDlgItem(box, IDYES));
    EXPECT_NE(nullptr, GetDlgItem(box, IDNO));
    // Asked before the dialog shows.
    EXPECT_EQ(nullptr, testing::WaitForSetupDialog(InstallTitle(), 0));
    Click(box, IDNO);
    // Declining ends the setup with the same code as Cancel, and the install list never ran.
    EXPECT_EQ(1602u, run.Wait()) << "declined";
    EXPECT_FALSE(key_.Has(L"Installed"));
  }
  {
    TestProcess run(exe, L"");
    HWND box = testing::WaitForMessageBox(run.id(), InstallTitle());
    ASSERT_NE(nullptr, box);
    Click(box, IDYES);
    HWND dialog = testing::WaitForSetupDialog(InstallTitle());
    ASSERT_NE(nullptr, dialog) << "Yes must go on to the dialog";
    EXPECT_EQ(Text("IDS_WELCOME_INSTALL"), ItemText(dialog, IDC_STATUS));
    Click(dialog, IDC_INSTALL);
    ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
    Click(dialog, IDC_FINISH);
    EXPECT_EQ(0u, run.Wait());
    EXPECT_EQ(L"yes", key_.Read(L"Installed"));
  }
  // The same version (fields compare as numbers: 1.0.9.0 is lower than 1.0.10.0, 1.0.0.0 is
  // equal) is no question.
  for (const wchar_t* installed : {L"1.0.0.0", L"0.9.0.0"}) {
    ASSERT_TRUE(testing::WriteInstalledVersion(productCode_, installed));
    TestProcess run(exe, L"");
    HWND dialog = testing::WaitForSetupDialog(InstallTitle());
    ASSERT_NE(nullptr, dialog) << Utf8(installed);
    // The question would come before the dialog, so once the dialog exists a single look (a limit
    // of 0) is enough.
    EXPECT_EQ(nullptr, testing::WaitForMessageBox(run.id(), InstallTitle(), 0)) << Utf8(installed);
    Click(dialog, IDC_CANCEL);
    EXPECT_EQ(1602u, run.Wait());
  }
}

TEST_F(SetupScenario, SecondInstanceOfTheProductIsRefusedWithItsMessage) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);

  TestProcess first(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(InstallTitle());
  ASSERT_NE(nullptr, dialog);

  // The same installer is started while the first one still shows its dialog.
  TestProcess second(exe, L"");
  HWND box = testing::WaitForMessageBox(second.id(), InstallTitle());
  ASSERT_NE(nullptr, box) << "no message from the second instance";
  EXPECT_EQ(Text("IDS_INSTANCE_EXISTED"), testing::MessageBoxText(box));
  Click(box, IDOK);
  // A refused second instance exits with 1603, which is not the 1602 of a user who declines or
  // cancels.
  EXPECT_EQ(1603u, second.Wait());
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(IsWindowVisible(dialog));

  Click(dialog, IDC_CANCEL);
  // Cancelling the first instance before Install leaves nothing installed, as the next line
  // checks.
  EXPECT_EQ(1602u, first.Wait());
  EXPECT_FALSE(key_.Has(L"Installed"));
  // Once the first has gone, the product can be set up again.
  TestProcess third(exe, L"/VERYSILENT");
  EXPECT_EQ(0u, third.Wait());
  EXPECT_EQ(L"yes", key_.Read(L"Installed"));
}

TEST_F(SetupScenario, CancelEndsAWaitForAHungProgramLeavesItRunningAndSkipsTheRest) {
  // A copy of the helper under a name of its own, so that its process can be told apart.
  const std::wstring hung = dir_ / L"hung-step.exe";
  // FALSE lets the copy replace a file of the same name left in the folder.
  ASSERT_TRUE(CopyFileW(Helper().c_str(), hung.c_str(), FALSE));
  const std::wstring started = dir_ / L"hung.started";
  ScenarioScript script = Script();
  const std::wstring mark = dir_ / L"package-dir.txt";
  // Three actions: the extraction-folder mark, the hung helper, and a value that must never be
  // written. The CmdLine is built by hand with &quot;, and its sleep is the largest DWORD, far
  // longer than any limit the test waits for.
  script.install = testing::PackageDirMarkXml(mark) +
                   "<StartProcess Src=\"" + XmlEscape(Utf8(hung)) + "\" CmdLine=\"--started &quot;" +
                   XmlEscape(Utf8(started)) + "&quot; --sleep 4294967295\" Silent=\"true\" "
                   "Wait=\"true\"/>" +
                   testing::AddValueXml(key_, "After", "yes");
  script.installFinish = testing::AddValueXml(key_, "Finished", "yes");
  const std::wstring exe = Installer(script);

  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(InstallTitle());
  ASSERT_NE(nullptr, dialog);
  Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(testing::WaitForFile(started, kQuickMs)) << "the hung program never started";
  // Exactly one process may carry the copy's name, so the process attached to is the one the setup
  // started.
  const std::vector<DWORD> ids = testing::ProcessesNamed(L"hung-step.exe");
  ASSERT_EQ(1u, ids.size());
  // The hung program is held before Cancel; the setup leaves it running, so the program is
  // terminated only when this object is destroyed at the end of the test.
  TestProcess program = TestProcess::Attach(ids.front());
  Click(dialog, IDC_CANCEL);

  // Cancel must end the setup's wait on the program, so the run exits with 1602 while the program
  // sleeps on.
  EXPECT_EQ(1602u, run.Wait()) << "the wait for the hung program held the run";
  EXPECT_TRUE(program.Running()) << "a cancelled wait ends the wait, not the program";
  EXPECT_FALSE(key_.Has(L"After")) << "the run went on after Cancel";
  EXPECT_FALSE(key_.Has(L"Finished")) << "the finish list ran after Cancel";
  // The mark file outlives the undo of the cancelled run; the folder it names must be gone even
  // though the run was cancelled.
  const std::wstring packageDir = testing::PackageDirMark(mark);
  ASSERT_FALSE(packageDir.empty());
  EXPECT_FALSE(testing::DirectoryExists(packageDir)) << "extraction folder left behind";
}

TEST_F(SetupScenario, FailingFileActionFailsTheRunWithTheFailureText) {
  ScenarioScript script = Script();
  // The package has no files at all, so copying missing.txt fails on the first action and the
  // value after it must not be written.
  script.install = FileXml("$(srcroot)PackageFiles\\missing.txt", productDir_ + L"\\missing.txt") +
                   testing::AddValueXml(key_, "After", "yes");
  script.installFinish = testing::AddValueXml(key_, "Finished", "yes");
  const std::wstring exe = Installer(script);

  {
    TestProcess run(exe, L"");
    HWND dialog = testing::WaitForSetupDialog(InstallTitle());
    ASSERT_NE(nullptr, dialog);
    Click(dialog, IDC_INSTALL);
    // Finish appears after a failure too, and the status shows the failure text.
    ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
    EXPECT_EQ(Text("IDS_INSTALL_FAILED"), ItemText(dialog, IDC_STATUS));
    EXPECT_FALSE(key_.Has(L"After")) << "the run went on after the failing copy";
    Click(dialog, IDC_FINISH);
    EXPECT_EQ(1603u, run.Wait());
    // Finish ends the dialog; the finish list does not run after a failed list.
    EXPECT_FALSE(key_.Has(L"Finished"));
  }
  {
    // A silent run fails in the same way: exit code 1603, and neither the second action nor the
    // finish list runs.
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(1603u, run.Wait());
    EXPECT_FALSE(key_.Has(L"After"));
    EXPECT_FALSE(key_.Has(L"Finished"));
  }
}

// Values written the way authors lay out XML: each on lines of its own, indented, with
// runs of white space inside.
std::string SpreadOverLines(std::string xml) {
  // For each tag, every occurrence's value is placed between "\r\n" plus eight spaces and "\n"
  // plus six spaces, and each single space inside it becomes " \n\t ".
  // "<InstallDir>C:\x</InstallDir>" becomes "<InstallDir>\r\n        C:\x\n      </InstallDir>".
  for (const std::string tag : {"ProductName", "InstallDir", "zh_cn", "zh_tw", "en_us"}) {
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
      const size_t begin = at + open.size();
      const size_t end = xml.find(close, begin);
      std::string value = xml.substr(begin, end - begin);
      // The search goes on 4 characters past each space, beyond the inserted " \n\t ". For "My
      // App" the space at 2 is replaced by characters 2 to 5, and the next search starts at 6.
      for (size_t space = value.find(' '); space != std::string::npos;
           space = value.find(' ', space + 4)) {
        value.replace(space, 1, " \n\t ");
      }
      const std::string spread = "\r\n        " + value + "\n      ";
      xml.replace(begin, end - begin, spread);
      // The next search starts after this closing tag, so text that has already been spread is not
      // matched again.
      at = begin + spread.size() + close.size();
    }
  }
  return xml;
}

TEST_F(SetupScenario, ValuesSpreadOverIndentedLinesAreReadCondensedInTheSystemLanguage) {
  ScenarioScript script = Script();
  script.install = FileXml("$(srcroot)PackageFiles\\payload.txt", L"$(InstallDir)\\payload.txt") +
                   testing::AddValueXml(key_, "Name", "$(ProductName)") +
                   testing::AddValueXml(key_, "Welcome", "$(IDS_WELCOME_INSTALL)") +
                   testing::AddValueXml(key_, "Attribute", "  as\n  written ");
  // The script is spread after ScriptXml has built it, so the XML goes to MakeInstaller directly
  // rather than through the fixture's Installer.
  const std::string xml = SpreadOverLines(testing::ScriptXml(script));
  ASSERT_NE(std::string::npos, xml.find("<InstallDir>\r\n        ")) << xml;
  const std::wstring exe = dir_ / L"ScenarioSetup.exe";
  testing::MakeInstaller(exe, xml, {PackageNode::File("payload.txt", "payload bytes")});

  TestProcess run(exe, L"/VERYSILENT");
  EXPECT_EQ(0u, run.Wait());
  std::string payload;
  EXPECT_TRUE(testing::ReadBytes(productDir_ + L"\\payload.txt", &payload));
  EXPECT_EQ("payload bytes", payload);
  // The product name must read back with its white space condensed, equal to productName_ even
  // though the XML breaks it over lines.
  EXPECT_EQ(productName_, key_.Read(L"Name"));
  // A text key used as a variable expands to that text in the system language.
  EXPECT_EQ(Text("IDS_WELCOME_INSTALL"), key_.Read(L"Welcome"));
  // Attribute values are not condensed: the value written in an attribute comes back exactly as it
  // was written.
  EXPECT_EQ(L"  as\n  written ", key_.Read(L"Attribute"));
}

TEST_F(SetupScenario, PackagePathsWrittenAnyWayWindowsReadsThemInstallAndUninstall) {
  ScenarioScript script = Script();
  // A separator after $(srcroot), which ends in one; letter case, "/", "." and a doubled
  // separator inside.
  script.install = FileXml("$(srcroot)\\PackageFiles\\payload.txt", productDir_ + L"\\a.txt") +
                   FileXml("$(srcroot)packagefiles/./sub//inner.txt", productDir_ + L"\\b.txt") +
                   FileXml("$(srcroot)\\PackageFiles\\sub\\*", productDir_ + L"\\tree\\*");
  script.uninstall = "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) + "\" CheckIsEmpty=\"false\"/>";
  // The package holds payload.txt and sub\inner.txt; the three File actions reach them by
  // differently written paths.
  const std::wstring exe =
      Installer(script, {PackageNode::File("payload.txt", "payload"),
                         PackageNode::Directory("sub", {PackageNode::File("inner.txt", "inner")})});

  // The install must succeed (ASSERT), because the uninstall below uses the same product.
  TestProcess install(exe, L"/VERYSILENT");
  ASSERT_EQ(0u, install.Wait());
  EXPECT_EQ("payload", testing::Bytes(productDir_ + L"\\a.txt"));
  EXPECT_EQ("inner", testing::Bytes(productDir_ + L"\\b.txt"));
  // The wildcard source copies the contents of sub into tree.
  EXPECT_EQ("inner", testing::Bytes(productDir_ + L"\\tree\\inner.txt"));
  // The same installer run with /UNINSTALL runs the uninstall list, which deletes the whole
  // product folder.
  TestProcess uninstall(exe, L"/UNINSTALL /VERYSILENT");
  EXPECT_EQ(0u, uninstall.Wait());
  EXPECT_FALSE(testing::DirectoryExists(productDir_));
}

// Failures the dialog lets pass. A failing KillProcess belongs here too, but Wine's
// TerminateProcess never refuses, so no KillProcess fails under it.
//
// Zone mappings cannot be written here (Wine answers E_NOTIMPL); elsewhere the mapping is
// made and removed again, and the run merely has one failure fewer to ignore.
HRESULT TryZoneMapping(const wchar_t* url) {
  // Tries to make a trusted mapping; when that works it is deleted again at once, so the machine
  // is left unchanged. The result of the attempt to create the mapping is returned.
  IInternetSecurityManager* security = nullptr;
  HRESULT result = CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IInternetSecurityManager,
                                    reinterpret_cast<void**>(&security));
  if (FAILED(result)) return result;
  result = security->SetZoneMapping(URLZONE_TRUSTED, url, SZM_CREATE);
  if (SUCCEEDED(result)) security->SetZoneMapping(URLZONE_TRUSTED, url, SZM_DELETE);
  security->Release();
  return result;
}

TEST_F(SetupScenario, IgnoredActionFailuresLetTheRunSucceed) {
  const wchar_t* site = L"https://zelvane-scenario.example.com";
  // COM is set up only around this probe.
  CoInitialize(nullptr);
  const HRESULT zoneMapping = TryZoneMapping(site);
  CoUninitialize();
  // When zone mappings work here, the trusted-site actions succeed, and the test still expects the
  // same result.
  if (SUCCEEDED(zoneMapping)) {
    std::printf("note: zone mappings work here; the trusted-site actions do not fail\n");
  }

  ScenarioScript script = Script();
  // A key below the scratch key that is never created.
  const std::string missingKey = Utf8(key_.subKey()) + "\\NoSuchKey";
  script.install =
      "<AddTrustedSite Url=\"" + Utf8(site) + "\"/>" +
      "<DelTrustedSite Url=\"" + Utf8(site) + "\"/>" +
      // Starting a task that does not exist fails with 0x80070002.
      "<SetAppTaskScheduler Name=\"ZelvaneScenario" + Utf8(productCode_.substr(1, 8)) +
      "\" Type=\"Run\"/>" +
      // A key that is already gone is no failure for DelRegister.
      "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(missingKey) +
      "\" Key64=\"false\"/>" +
      testing::AddValueXml(key_, "After", "yes");
  const std::wstring exe = Installer(script);

  {
    TestProcess run(exe, L"");
    HWND dialog = testing::WaitForSetupDialog(InstallTitle());
    ASSERT_NE(nullptr, dialog);
    Click(dialog, IDC_INSTALL);
    ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
    EXPECT_EQ(Text("IDS_INSTALL_OK"), ItemText(dialog, IDC_STATUS));
    EXPECT_EQ(L"yes", key_.Read(L"After"));
    Click(dialog, IDC_FINISH);
    EXPECT_EQ(0u, run.Wait());
  }
  {
    // A silent run of the same script also exits with 0.
    TestProcess run(exe, L"/VERYSILENT");
    EXPECT_EQ(0u, run.Wait());
  }
}

// The product of the uninstall scenarios: the installer copied as Uninstall.exe, a file and
// the uninstall entry; the uninstall removes them all and its finish list leaves a mark.
class UninstallScenario : public SetupScenario {
 protected:
  // Before each test the product is installed silently: the running setup is copied as
  // Uninstall.exe, the payload is copied and the uninstall entry is written in the 32-bit view.
  void SetUp() override {
    ScenarioScript script = Script();
    const std::string uninstallKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Utf8(productCode_);
    // Value names are passed as they are, without escaping; only the key and the data are escaped.
    auto entry = [&](const std::string& name, const std::string& data) {
      return "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(uninstallKey) +
             "\" ValueName=\"" + name + "\" ValueType=\"REG_SZ\" ValueData=\"" + XmlEscape(data) +
             "\" Key64=\"false\"/>";
    };
    script.install = FileXml("$(srcexe)", uninstaller()) +
                     FileXml("$(srcroot)PackageFiles\\payload.txt", productDir_ + L"\\payload.txt") +
                     entry("DisplayName", "$(ProductName)") + entry("DisplayVersion", "$(Version)") +
                     entry("UninstallString", "\"" + Utf8(uninstaller()) + "\"");
    // The uninstall list removes the uninstaller, the product folder and the uninstall entry; the
    // finish list leaves the mark that ExpectProductRemoved reads.
    script.uninstall = "<DelFile Src=\"" + XmlEscape(Utf8(uninstaller())) + "\"/>" +
                       "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) +
                       "\" CheckIsEmpty=\"false\"/>" +
                       "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" +
                       XmlEscape(uninstallKey) + "\" Key64=\"false\"/>";
    script.uninstallFinish = testing::AddValueXml(key_, "UninstallFinished", "yes");
    const std::wstring exe = Installer(script, {PackageNode::File("payload.txt", "payload")});

    TestProcess install(exe, L"/VERYSILENT");
    ASSERT_EQ(0u, install.Wait());
    ASSERT_TRUE(testing::FileExists(uninstaller()));
    ASSERT_TRUE(testing::FileExists(productDir_ + L"\\payload.txt"));
    ASSERT_TRUE(testing::UninstallEntryExists(productCode_));
    // Copies that are already in the temporary folder before the test are recorded, so that
    // NoteNewCopies counts only the ones this uninstall makes.
    before_ = testing::UninstallCopies();
  }

  ~UninstallScenario() override {
    // The copy's own deletion is also registered for the next restart.
    std::vector<std::wstring> prefixes(copies_.begin(), copies_.end());
    prefixes.push_back(productDir_);
    testing::ForgetPendingRenames(prefixes);
  }

  std::wstring uninstaller() const { return productDir_ + L"\\Uninstall.exe"; }

  // Notes the temporary copies that were not there before the uninstall started.
  void NoteNewCopies() {
    for (const std::wstring& copy : testing::UninstallCopies()) {
      if (std::find(before_.begin(), before_.end(), copy) == before_.end()) copies_.insert(copy);
    }
  }

  void ExpectProductRemoved() {
    EXPECT_FALSE(testing::FileExists(uninstaller()));
    EXPECT_FALSE(testing::DirectoryExists(productDir_));
    EXPECT_FALSE(testing::UninstallEntryExists(productCode_));
    EXPECT_EQ(L"yes", key_.Read(L"UninstallFinished"));
  }

  // Each copy goes shortly after its process has ended.
  void ExpectCopiesGone() {
    ASSERT_FALSE(copies_.empty()) << "no temporary copy was seen";
    for (const std::wstring& copy : copies_) {
      const size_t slash = copy.rfind(L'\\');
      const std::wstring name = copy.substr(slash + 1);
      // "Uninstallation_", eight upper-case hexadecimal digits, ".exe".
      EXPECT_EQ(27u, name.size()) << Utf8(name);
      EXPECT_EQ(0u, name.find(L"Uninstallation_")) << Utf8(name);
      // With eight hex digits the first other character is the '.' at 23, and 23 - 8 = 15. A
      // lower-case or non-hex digit stops the scan earlier and gives a smaller number.
      EXPECT_EQ(15u, name.find_first_not_of(L"0123456789ABCDEF", 15) - 8) << Utf8(name);
      // Any process still running under the copy's name is waited on and must exit with 0. An
      // Attach that fails because the process has already ended is skipped.
      for (DWORD id : testing::ProcessesNamed(name)) {
        TestProcess copyProcess = TestProcess::Attach(id);
        if (copyProcess.started()) {
          EXPECT_EQ(0u, copyProcess.Wait()) << "the copy's exit code";
        }
      }
      // The copy and then its folder get up to 15 s each to disappear after the copy's process has
      // ended.
      EXPECT_TRUE(WaitUntil([&] { return !testing::FileExists(copy); }, 15000))
          << Utf8(copy) << " left behind";
      // Its folder goes with it.
      const std::wstring folder = copy.substr(0, slash);
      EXPECT_TRUE(WaitUntil([&] { return !testing::DirectoryExists(folder); }, 15000))
          << Utf8(folder) << " left behind";
    }
  }

  std::vector<std::wstring> before_;
  std::set<std::wstring> copies_;
};

TEST_F(UninstallScenario, UnattendedUninstallThroughTheInstalledUninstaller) {
  // The installed uninstaller starts a temporary copy and exits. The copy does the work, so the
  // test follows the copy rather than the relaunch.
  TestProcess relaunch(uninstaller(), L"/VERYSILENT");
  EXPECT_EQ(0u, relaunch.Wait()) << "the relaunch ends once the copy runs";
  // The copy runs unattended: no window; it is done when its finish list has run.
  const bool finished = WaitUntil([&] {
    NoteNewCopies();
    return key_.Has(L"UninstallFinished");
  });
  NoteNewCopies();
  ASSERT_TRUE(finished) << "the uninstall did not finish";
  ExpectCopiesGone();
  ExpectProductRemoved();
}

TEST_F(UninstallScenario, InteractiveUninstallThroughTheInstalledUninstaller) {
  TestProcess relaunch(uninstaller(), L"");
  EXPECT_EQ(0u, relaunch.Wait());
  HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_UNINSTALL_TITLE"));
  ASSERT_NE(nullptr, dialog) << "no uninstall dialog";
  // The dialog belongs to the copy; the relaunch has already exited, so the copy's process is
  // attached through the dialog's window.
  TestProcess copy = TestProcess::Attach(testing::WindowProcessId(dialog));
  ASSERT_TRUE(copy.started());
  std::wstring copyPath;
  ASSERT_TRUE(ProcessImagePath(copy, &copyPath));
  // The copy's own path is added directly, in addition to what the folder scan finds.
  copies_.insert(copyPath);
  NoteNewCopies();

  EXPECT_EQ(Text("IDS_WELCOME_UNINSTALL"), ItemText(dialog, IDC_STATUS));
  EXPECT_EQ(Text("IDS_BTN_UNINSTALL"), ItemText(dialog, IDC_UNINSTALL));
  EXPECT_TRUE(ItemVisible(dialog, IDC_UNINSTALL));
  EXPECT_FALSE(ItemVisible(dialog, IDC_INSTALL));
  Click(dialog, IDC_UNINSTALL);
  ASSERT_TRUE(WaitUntil([&] { return ItemVisible(dialog, IDC_FINISH); }));
  EXPECT_EQ(Text("IDS_UNINSTALL_OK"), ItemText(dialog, IDC_STATUS));
  // The uninstall list has run, but its finish list waits for the Finish button.
  EXPECT_FALSE(key_.Has(L"UninstallFinished")) << "the finish list waits for Finish";
  Click(dialog, IDC_FINISH);
  EXPECT_EQ(0u, copy.Wait());
  ExpectCopiesGone();
  ExpectProductRemoved();
}

TEST_F(UninstallScenario, SilentUninstallThroughTheInstalledUninstallerEndsByItself) {
  TestProcess relaunch(uninstaller(), L"/S");
  EXPECT_EQ(0u, relaunch.Wait());
  // A silent uninstall still shows its dialog and waits for the button.
  HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_UNINSTALL_TITLE"));
  // Copies are noted right after the dialog is found, while the copy is certainly running.
  NoteNewCopies();
  ASSERT_NE(nullptr, dialog) << "no visible uninstall dialog";
  TestProcess copy = TestProcess::Attach(testing::WindowProcessId(dialog));
  ASSERT_TRUE(copy.started());
  Click(dialog, IDC_UNINSTALL);
  // After Uninstall is clicked, the copy exits by itself with 0 and its finish list has run, as
  // ExpectProductRemoved checks.
  EXPECT_EQ(0u, copy.Wait()) << "a silent uninstall ends without Finish";
  ExpectCopiesGone();
  ExpectProductRemoved();
}

}  // namespace
}  // namespace zelvane
