// Installers whose run fails, is cancelled or is ended by force, and what they leave: the
// machine as it was before (folders byte for byte, the registry, shortcuts), an older
// version whole after a failed upgrade, a product still installed after a failed uninstall,
// and a second run that takes back what a killed one left before it installs.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LogMessages.h"
#include "platform/LogText.h"
#include "resource.h"
#include "scenarios/SetupRunner.h"
#include "support/DiskTree.h"
#include "support/ScenarioFixture.h"

namespace zelvane {
namespace {

using testing::DiskTree;
using testing::ScenarioScript;
using testing::TestProcess;
using testing::Utf8;
using testing::WaitUntil;
using testing::XmlEscape;

// Builds one File action that copies source to destination; both are XML-escaped because they land
// inside attribute values, and the wide destination is converted to UTF-8 first.
std::string FileXml(const std::string& source, const std::wstring& destination) {
  return "<File Src=\"" + XmlEscape(source) + "\" Dest=\"" + XmlEscape(Utf8(destination)) + "\"/>";
}

// An action that fails: its source is nowhere.
std::string FailingXml(const std::wstring& folder) {
  // The destination is a file in the test's own folder, so the failing action never touches
  // productDir_.
  return FileXml(Utf8(folder) + "\\nowhere\\missing.txt", folder + L"\\never.txt");
}

// Formats a log message pattern under the language key the scenario scripts use, so the expected
// text is the same one the installer writes into its log.
std::string Say(LogMessage message, std::initializer_list<std::string> arguments = {}) {
  return FormatLogPattern(LogMessagePattern(message, testing::ScriptLanguageKey().c_str()),
                          arguments);
}

// Reads the whole log as raw bytes and searches for text as a substring, so text has to match the
// bytes the installer wrote, not a wide string.
bool LogHas(const std::wstring& log, const std::string& text) {
  std::string bytes;
  testing::ReadBytes(log, &bytes);
  return bytes.find(text) != std::string::npos;
}

// Asks the progress bar for its position through SendMessageTimeoutW, giving up after 5000 ms or
// at once if the dialog hangs; position keeps its 0 when the message does not get through.
DWORD BarPosition(HWND dialog) {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000,
                      &position);
  return static_cast<DWORD>(position);
}

// The all-users Start menu Programs folder, where ExpectAsBefore and the cleanup look for the
// shortcut group; the buffer starts zeroed, so a failed lookup returns an empty string.
std::wstring CommonPrograms() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The files of a package folder "tree": count files of size bytes each, in a few folders.
PackageNode TreeOf(int count, size_t size, char fill) {
  std::vector<PackageNode> folders;
  for (int f = 0; f < 4; ++f) {
    std::vector<PackageNode> files;
    // Deals the files out round-robin, so file i goes to part(i % 4): TreeOf(12, ...) puts file0,
    // file4 and file8 in part0, and TreeOf(600, ...) puts file599 in part3; a count below 4 leaves
    // some part folders empty.
    for (int i = f; i < count; i += 4) {
      files.push_back(PackageNode::File("file" + std::to_string(i) + ".bin", std::string(size, fill)));
    }
    folders.push_back(PackageNode::Directory("part" + std::to_string(f), files));
  }
  return PackageNode::Directory("tree", folders);
}

// Fixture for a product whose install list, built by FailingScript, fails at its last action;
// group_ holds the Start menu group that script creates and stays empty until FailingScript has
// run.
class Rollback : public testing::ScenarioFixture {
 protected:
  Rollback() : ScenarioFixture(L"Rollback") {}

  // The product folder as an earlier version left it.
  void PlantEarlierVersion() {
    // productDir_ must not exist yet, because CreateDirectoryW fails on an existing folder and the
    // assertion then stops the helper.
    ASSERT_TRUE(CreateDirectoryW(productDir_.c_str(), nullptr));
    for (const wchar_t* folder : {L"\\kept", L"\\olddir", L"\\olddir\\inner", L"\\tree",
                                  L"\\tree\\part1"}) {
      ASSERT_TRUE(CreateDirectoryW((productDir_ + folder).c_str(), nullptr));
    }
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\old.txt", "old"));
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\gone.txt", "to be deleted"));
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\kept\\readonly.txt", "read-only"));
    // The read-only bit makes the overwrite in FailingScript meet a protected file; ExpectAsBefore
    // checks that the bit is back after undo.
    SetFileAttributesW((productDir_ + L"\\kept\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\olddir\\a.txt", "a"));
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\olddir\\inner\\b.txt", "b"));
    // TreeOf also puts file1.bin in part1, so the tree copy overwrites this file and undo has to
    // bring back the "older part" bytes.
    ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\tree\\part1\\file1.bin", "older part"));
  }

  // Every file action there is, then the failing one.
  ScenarioScript FailingScript() {
    ScenarioScript script = Script();
    // Characters 1 to 8 of productCode_ give each fixture its own group name; it is set here so
    // ExpectAsBefore and the cleanup after a run can find it.
    group_ = L"Zelvane Rollback " + productCode_.substr(1, 8);
    // One of each kind of action the undo has to reverse: a wildcard tree copy, a copy into
    // folders that do not exist yet, overwrites of a plain and a read-only file, a file delete, a
    // delete of a non-empty folder and a shortcut. The failing copy comes last, so every one of
    // them has run before the failure.
    script.install =
        FileXml("$(srcroot)PackageFiles\\tree\\*", productDir_ + L"\\tree\\*") +
        FileXml("$(srcroot)PackageFiles\\single.txt", productDir_ + L"\\new\\deep\\single.txt") +
        FileXml("$(srcroot)PackageFiles\\single.txt", productDir_ + L"\\old.txt") +
        FileXml("$(srcroot)PackageFiles\\single.txt", productDir_ + L"\\kept\\readonly.txt") +
        "<DelFile Src=\"" + XmlEscape(Utf8(productDir_ + L"\\gone.txt")) + "\"/>" +
        "<DelDir Src=\"" + XmlEscape(Utf8(productDir_ + L"\\olddir")) + "\" CheckIsEmpty=\"false\"/>" +
        "<CreateShortcut RootPath=\"$(commonprograms)\" SubDirName=\"" + XmlEscape(Utf8(group_)) +
        "\" Name=\"Single\" Src=\"" + XmlEscape(Utf8(productDir_ + L"\\new\\deep\\single.txt")) +
        "\"/>" + FailingXml(dir_.path());
    return script;
  }

  std::vector<PackageNode> Files() const {
    // Twelve files of 100 bytes each, three per part folder, plus the single.txt that each copy in
    // FailingScript takes as its source.
    return {TreeOf(12, 100, 'n'), PackageNode::File("single.txt", "single, new")};
  }

  // The snapshot of productDir_ has to equal the one taken before the run; the read-only bit is
  // checked on its own, and the shortcut's group folder has to be gone from the common Programs
  // folder.
  void ExpectAsBefore(const DiskTree& before) {
    EXPECT_EQ(before, testing::Snapshot(productDir_));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY,
              GetFileAttributesW((productDir_ + L"\\kept\\readonly.txt").c_str()) &
                  FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesW((CommonPrograms() + L"\\" + group_).c_str()))
        << "the shortcut's group is left";
  }

  std::wstring group_;
};

// Silent run over an earlier version: exit code 1603, every planted file back, and a log that
// holds the undo-ended message formatted with the argument 0.
TEST_F(Rollback, AFailedSilentInstallLeavesTheFoldersAsTheyWere) {
  PlantEarlierVersion();
  const DiskTree before = testing::Snapshot(productDir_);
  const std::wstring exe = Installer(FailingScript(), Files());
  const std::wstring log = dir_ / L"setup.log";
  TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log + L"\"");
  EXPECT_EQ(1603u, run.Wait());
  ExpectAsBefore(before);
  EXPECT_TRUE(LogHas(log, Say(LogMessage::kUndoEnded, {"0"}))) << "no undo in the log";
}

// No earlier version is planted here, so productDir_ is absent before the run; the run creates it,
// and undo has to remove the folder itself, which the last check verifies.
TEST_F(Rollback, AFailedInstallInTheDialogRunsTheBarBackThenShowsTheFailure) {
  const DiskTree before = testing::Snapshot(productDir_);
  const std::wstring exe = Installer(FailingScript(), Files());
  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_INSTALL_TITLE"));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(WaitUntil([&] { return testing::ItemVisible(dialog, IDC_FINISH); }));
  EXPECT_EQ(Text("IDS_INSTALL_FAILED"), testing::ItemText(dialog, IDC_STATUS));
  EXPECT_EQ(0u, BarPosition(dialog)) << "the bar stays where the run failed";
  testing::Click(dialog, IDC_FINISH);
  EXPECT_EQ(1603u, run.Wait());
  ExpectAsBefore(before);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(productDir_.c_str()));
}

TEST_F(Rollback, TheDialogSaysWhileItTakesTheRunBack) {
  // Many new files in a folder that was there: each is an entry of its own, and taking them
  // back takes long enough for the line to be seen.
  ASSERT_TRUE(CreateDirectoryW(productDir_.c_str(), nullptr));
  // The copy goes straight into productDir_, which the test made beforehand, so undo has to remove
  // every copied entry but keep the folder.
  ScenarioScript script = Script();
  script.install = FileXml("$(srcroot)PackageFiles\\tree\\*", productDir_ + L"\\*") +
                   FailingXml(dir_.path());
  // The undo line is added to the script's XML by hand, right after the opening CustomString tag,
  // with the same text under all three language keys so the dialog shows it whatever language is
  // chosen.
  std::string xml = testing::ScriptXml(script);
  const std::string strings = "<CustomString>";
  xml.insert(xml.find(strings) + strings.size(),
             "<IDS_TIP_UNDOING><zh_cn>Taking the run back</zh_cn><zh_tw>Taking the run back</zh_tw>"
             "<en_us>Taking the run back</en_us></IDS_TIP_UNDOING>");
  const std::wstring exe = dir_ / L"UndoLine.exe";
  // 4000 files of 16 bytes each, 1000 per part folder.
  testing::MakeInstaller(exe, xml, {TreeOf(4000, 16, 'u')});
  TestProcess run(exe, L"");
  HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_INSTALL_TITLE"));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  bool lineSeen = false;
  // Polls the status until Finish shows, for up to 60000 ms; lineSeen latches, so the undo line
  // counts even if the status changes again before Finish appears.
  ASSERT_TRUE(WaitUntil([&] {
    lineSeen = lineSeen || testing::ItemText(dialog, IDC_STATUS) == L"Taking the run back";
    return testing::ItemVisible(dialog, IDC_FINISH);
  }, 60000));
  EXPECT_TRUE(lineSeen) << "no line while the run was taken back";
  EXPECT_EQ(Text("IDS_INSTALL_FAILED"), testing::ItemText(dialog, IDC_STATUS));
  testing::Click(dialog, IDC_FINISH);
  EXPECT_EQ(1603u, run.Wait());
  // An empty DiskTree: the folder the test created is still there and holds nothing the run
  // copied.
  EXPECT_EQ(DiskTree{}, testing::Snapshot(productDir_));
}

// The same failing script, with a Rollback element set to false spliced in right after the opening
// SetupInfo tag; the run still ends with 1603, but the copied single.txt stays and the log says
// rollback is off.
TEST_F(Rollback, WithRollbackOffAFailedRunKeepsWhatItDid) {
  ScenarioScript script = FailingScript();
  std::string xml = testing::ScriptXml(script);
  const std::string setupInfo = "<SetupInfo>";
  xml.insert(xml.find(setupInfo) + setupInfo.size(), "<Rollback>false</Rollback>");
  const std::wstring exe = dir_ / L"NoRollback.exe";
  testing::MakeInstaller(exe, xml, Files());
  const std::wstring log = dir_ / L"setup.log";
  TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log + L"\"");
  EXPECT_EQ(1603u, run.Wait());
  EXPECT_EQ("single, new", testing::Bytes(productDir_ + L"\\new\\deep\\single.txt"));
  EXPECT_TRUE(LogHas(log, Say(LogMessage::kRollbackOff)));
  // The shortcut is not taken back, so the test removes its group itself: RemoveDirectoryW only
  // removes an empty folder, so it is called again once Single.lnk has been deleted.
  RemoveDirectoryW((CommonPrograms() + L"\\" + group_).c_str());
  DeleteFileW((CommonPrograms() + L"\\" + group_ + L"\\Single.lnk").c_str());
  RemoveDirectoryW((CommonPrograms() + L"\\" + group_).c_str());
}

// A tree copy, then a program the run waits for: the run is stopped while it waits, after
// the copy (a cancel during the copy itself takes effect when the copy ends, the same way).
std::string WaitingXml(const std::wstring& started, int sleepMs) {
  // The helper sits next to the test executable; the started path is wrapped in &quot; so it
  // reaches the helper as one quoted argument, and Wait makes the run block until the helper has
  // slept sleepMs.
  const std::wstring helper = testing::TestExeDir() + L"\\zl_scenario_helper.exe";
  return "<StartProcess Src=\"" + XmlEscape(Utf8(helper)) + "\" CmdLine=\"--started &quot;" +
         XmlEscape(Utf8(started)) + "&quot; --sleep " + std::to_string(sleepMs) +
         "\" Silent=\"true\" Wait=\"true\"/>";
}

// 600 files of 16 KiB, 9,830,400 bytes in all, then the helper that sleeps 20000 ms, then a
// registry value; the started file shows the run has reached the helper, and file599.bin in part3
// shows the copy finished.
TEST_F(Rollback, CancelAfterALongTreeCopyTakesTheCopyBack) {
  const std::wstring started = dir_ / L"started.txt";
  ScenarioScript script = Script();
  script.install = FileXml("$(srcroot)PackageFiles\\tree\\*", productDir_ + L"\\*") +
                   WaitingXml(started, 20000) + testing::AddValueXml(key_, "After", "yes");
  const std::wstring exe = Installer(script, {TreeOf(600, 16 * 1024, 'c')});
  const std::wstring log = dir_ / L"setup.log";
  // A log but no silent switch, so the dialog shows and Cancel can be clicked.
  TestProcess run(exe, L"\"/LOG=" + log + L"\"");
  HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_INSTALL_TITLE"));
  ASSERT_NE(nullptr, dialog);
  testing::Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(WaitUntil([&] { return testing::FileExists(started); })) << "the run did not get there";
  ASSERT_TRUE(testing::FileExists(productDir_ + L"\\part3\\file599.bin"));
  testing::Click(dialog, IDC_CANCEL);
  // A cancelled run ends with 1602; the value that comes after the helper is never written, and
  // undo removes the copied tree.
  EXPECT_EQ(1602u, run.Wait(60000));
  EXPECT_FALSE(key_.Has(L"After"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(productDir_.c_str()))
      << "the copied tree is left";
  // The message is formatted with "\x01" as its argument and cut at that character, which gives
  // its fixed text; the log has to carry that text followed by StartProcess, the action that stays
  // done.
  std::string line = Say(LogMessage::kUndoNotPossible, {"\x01"});
  EXPECT_TRUE(LogHas(log, line.substr(0, line.find('\x01')) + "StartProcess "))
      << "the log does not say what stays done";
}

// A silent run is killed while the helper sleeps; nothing undoes it, so the registry value is
// absent and old.txt still holds the new "single" bytes.
TEST_F(Rollback, ARunEndedByForceIsTakenBackByTheNextBeforeItInstalls) {
  PlantEarlierVersion();
  const std::wstring started = dir_ / L"started.txt";
  ScenarioScript script = Script();
  script.install = FileXml("$(srcroot)PackageFiles\\tree\\*", productDir_ + L"\\tree\\*") +
                   FileXml("$(srcroot)PackageFiles\\single.txt", productDir_ + L"\\old.txt") +
                   WaitingXml(started, 3000) + testing::AddValueXml(key_, "After", "yes");
  const std::wstring exe =
      Installer(script, {TreeOf(600, 16 * 1024, 'k'), PackageNode::File("single.txt", "single")});
  {
    TestProcess run(exe, L"/VERYSILENT");
    ASSERT_TRUE(WaitUntil([&] { return testing::FileExists(started); }, 60000))
        << "the run did not get there";
    // Killed right after the started file appears, so the copies are done and the registry action
    // has not run.
    run.Kill();
  }
  EXPECT_FALSE(key_.Has(L"After"));
  EXPECT_EQ("single", testing::Bytes(productDir_ + L"\\old.txt"));
  // The next run takes the killed one back first, then installs in full.
  const std::wstring log = dir_ / L"second.log";
  // The assertion also shows that the killed run's helper wrote the file.
  ASSERT_TRUE(DeleteFileW(started.c_str()));
  TestProcess second(exe, L"/VERYSILENT \"/LOG=" + log + L"\"");
  EXPECT_EQ(0u, second.Wait(120000));
  // The same cut at "\x01" as above, so only the fixed text of the unfinished-run message is
  // searched for.
  std::string line = Say(LogMessage::kUnfinishedRunFound, {"\x01"});
  EXPECT_TRUE(LogHas(log, line.substr(0, line.find('\x01')))) << "no word of the killed run";
  // The undo-ended message shows the second run took the first one back before its own install.
  EXPECT_TRUE(LogHas(log, Say(LogMessage::kUndoEnded, {"0"})));
  EXPECT_TRUE(key_.Has(L"After"));
  // 16384 'k' bytes from the package rather than the planted "older part", so the full install ran
  // after the undo.
  EXPECT_EQ(std::string(16 * 1024, 'k'), testing::Bytes(productDir_ + L"\\tree\\part1\\file1.bin"));
  EXPECT_EQ("single", testing::Bytes(productDir_ + L"\\old.txt"));
}

// The product in two versions: its files, its uninstaller ($(srcexe)) and its uninstall
// entry. The second version's install fails after it has replaced and added files and
// written the entry.
class FailedUpgrade : public testing::ScenarioFixture {
 protected:
  FailedUpgrade() : ScenarioFixture(L"Upgrade") {}

  // Writes one REG_SZ value under the product's uninstall key in HKEY_LOCAL_MACHINE; Key64 is
  // false, which matches the KEY_WOW64_32KEY view that DisplayVersion reads. Only the data is
  // escaped, because the value names come from this file.
  std::string EntryXml(const std::string& name, const std::string& data) const {
    return "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(UninstallKey()) +
           "\" ValueName=\"" + name + "\" ValueType=\"REG_SZ\" ValueData=\"" + XmlEscape(data) +
           "\" Key64=\"false\"/>";
  }
  std::string UninstallKey() const {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Utf8(productCode_);
  }
  std::wstring Uninstaller() const { return productDir_ + L"\\Uninstall.exe"; }

  // Builds the setup for one version and saves it as Setup<version>.exe, so both versions sit side
  // by side in dir_. An empty failing gives a clean version; otherwise failing goes after the
  // entry values and the package gains added\new.txt, so the failed version has added a file and
  // rewritten DisplayVersion before it fails.
  std::wstring Version(const std::string& version, const std::string& failing) {
    ScenarioScript script = Script();
    script.version = version;
    // $(srcexe) copies the setup itself into the product folder as Uninstall.exe.
    script.install = FileXml("$(srcexe)", Uninstaller()) +
                     FileXml("$(srcroot)PackageFiles\\app\\*", productDir_ + L"\\*") +
                     EntryXml("DisplayName", "$(ProductName)") +
                     EntryXml("DisplayVersion", version) +
                     EntryXml("UninstallString", "\"" + Utf8(Uninstaller()) + "\"") + failing;
    script.uninstall = "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) + "\" CheckIsEmpty=\"false\"/>" +
                       "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(UninstallKey()) +
                       "\" Key64=\"false\"/>";
    std::vector<PackageNode> app = {PackageNode::File("main.txt", "main " + version),
                                    PackageNode::File("lib.txt", "lib " + version)};
    if (!failing.empty()) app.push_back(PackageNode::Directory("added", {PackageNode::File("new.txt", "new")}));
    return Installer(script, {PackageNode::Directory("app", app)}, L"Setup" + testing::FromUtf8(version) + L".exe");
  }

  std::wstring DisplayVersion() const {
    HKEY key = nullptr;
    const std::wstring path = testing::FromUtf8(UninstallKey());
    // Returns an empty string when the key cannot be opened.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != 0) return L"";
    wchar_t data[64] = {};
    // One wide character less than the buffer, so even a value that fills it keeps a terminating
    // zero; a failed query leaves data zeroed and the result empty.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    RegQueryValueExW(key, L"DisplayVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return data;
  }
};

TEST_F(FailedUpgrade, LeavesTheOlderVersionWholeAndItsUninstallerRemovesIt) {
  const std::wstring older = Version("1.0.0.0", "");
  {
    TestProcess install(older, L"/VERYSILENT");
    ASSERT_EQ(0u, install.Wait());
  }
  const DiskTree installed = testing::Snapshot(productDir_);
  ASSERT_EQ("main 1.0.0.0", testing::Bytes(productDir_ + L"\\main.txt"));
  const std::wstring newer = Version("2.0.0.0", FailingXml(dir_.path()));
  {
    TestProcess upgrade(newer, L"/VERYSILENT");
    EXPECT_EQ(1603u, upgrade.Wait());
  }
  EXPECT_EQ(installed, testing::Snapshot(productDir_)) << "the older version is not whole";
  EXPECT_EQ(L"1.0.0.0", DisplayVersion());
  // The uninstaller relaunches itself and ends at once; its copy goes on with the list.
  TestProcess uninstall(Uninstaller(), L"/VERYSILENT");
  EXPECT_EQ(0u, uninstall.Wait());
  // The uninstaller's copy keeps working after the first process ends, so the test waits for the
  // folder and the entry to go instead of checking once.
  EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesW(productDir_.c_str()) == INVALID_FILE_ATTRIBUTES; }));
  EXPECT_TRUE(WaitUntil([&] { return !testing::UninstallEntryExists(productCode_); }))
      << "the uninstall entry stayed";
}

// An uninstall that fails after it has deleted the product's files and its entry: the
// product is installed and works as before, and a second uninstall removes it.
TEST_F(FailedUpgrade, AFailedUninstallLeavesTheProductInstalledAndASecondOneRemovesIt) {
  // The uninstall list ends with a copy from permit.txt, which does not exist yet, so the first
  // uninstall fails after its folder and registry deletes and has to undo them; writing permit.txt
  // lets the second uninstall succeed.
  const std::wstring permit = dir_ / L"permit.txt";
  ScenarioScript script = Script();
  script.install = FileXml("$(srcexe)", Uninstaller()) +
                   FileXml("$(srcroot)PackageFiles\\app\\*", productDir_ + L"\\*") +
                   EntryXml("DisplayName", "$(ProductName)") +
                   EntryXml("UninstallString", "\"" + Utf8(Uninstaller()) + "\"");
  script.uninstall = "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) + "\" CheckIsEmpty=\"false\"/>" +
                     "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(UninstallKey()) +
                     "\" Key64=\"false\"/>" + FileXml(Utf8(permit), dir_ / L"permit-copy.txt");
  const std::wstring exe = Installer(
      script, {PackageNode::Directory("app", {PackageNode::File("main.txt", "main"),
                                              PackageNode::Directory("sub", {PackageNode::File("x.txt", "x")})})});
  {
    TestProcess install(exe, L"/VERYSILENT");
    ASSERT_EQ(0u, install.Wait());
  }
  const DiskTree installed = testing::Snapshot(productDir_);
  {
    // Both uninstalls run the setup in dir_ with /UNINSTALL, not the copy in productDir_.
    TestProcess uninstall(exe, L"/UNINSTALL /VERYSILENT");
    EXPECT_EQ(1603u, uninstall.Wait());
  }
  EXPECT_EQ(installed, testing::Snapshot(productDir_));
  EXPECT_TRUE(testing::UninstallEntryExists(productCode_));
  ASSERT_TRUE(testing::WriteBytes(permit, "go"));
  {
    TestProcess uninstall(exe, L"/UNINSTALL /VERYSILENT");
    EXPECT_EQ(0u, uninstall.Wait());
  }
  EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesW(productDir_.c_str()) == INVALID_FILE_ATTRIBUTES; }));
  EXPECT_FALSE(testing::UninstallEntryExists(productCode_));
}

}  // namespace
}  // namespace zelvane
