// The setup log as an administrator reads it after a run: real installers started with
// /LOG, their log read back line by line. A failing action and a cancelled run show what
// the failure policy did; a killed run's log ends with the action that was running; a log
// that cannot be written changes nothing about the run. Texts are in the system language.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileServicesTestSupport.h"
#include "SetupRunner.h"
#include "app/resource.h"
#include "platform/LogText.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

using testing::Click;
using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::WaitUntil;
using testing::XmlEscape;

std::wstring Helper() { return testing::TestExeDir() + L"\\zl_scenario_helper.exe"; }

// A message of the log in the system's language, with its arguments.
std::string Say(LogMessage message, std::initializer_list<std::string> arguments = {}) {
  return FormatLogPattern(LogMessagePattern(message, testing::ScriptLanguageKey().c_str()),
                          arguments);
}

// The message's text up to the argument after the given ones: what a line begins with.
std::string Start(LogMessage message, std::initializer_list<std::string> arguments) {
  std::vector<std::string> all(arguments);
  const std::string cut = "\x01";
  while (all.size() < 9) all.push_back(cut);
  const std::string text = FormatLogPattern(
      LogMessagePattern(message, testing::ScriptLanguageKey().c_str()),
      {all[0], all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8]});
  return text.substr(0, text.find(cut));
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct LogLine {
  std::string process;  // the writer's process id
  std::string text;
};

// The log's lines without their time and process prefix; fails the test on a line of
// another shape.
std::vector<LogLine> ReadLog(const std::wstring& path) {
  std::vector<LogLine> lines;
  std::string bytes;
  if (!testing::ReadBytes(path, &bytes)) return lines;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    EXPECT_NE(std::string::npos, end) << "the last line has no line break";
    if (end == std::string::npos) break;
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    // "YYYY-MM-DD HH:MM:SS.mmm [pid] text"
    const size_t open = line.find(" [");
    const size_t close = line.find("] ", open);
    EXPECT_EQ(23u, open) << line;
    if (open != 23 || close == std::string::npos) continue;
    lines.push_back({line.substr(open + 2, close - open - 2), line.substr(close + 2)});
  }
  return lines;
}

// Index of the first line that begins with prefix, or -1.
int Find(const std::vector<LogLine>& lines, const std::string& prefix, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
    if (lines[i].text.compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::string Dump(const std::vector<LogLine>& lines) {
  std::string all;
  for (const LogLine& line : lines) all += "  [" + line.process + "] " + line.text + "\n";
  return all;
}

// Makes link a symbolic link of the host's file system to target, as a Unix user (or another
// program on the machine) can in a Wine prefix: Wine starts the host's ln for a path of the
// host. Windows programs cannot make one under Wine 8 (CreateSymbolicLinkW does nothing).
bool MakeUnixSymbolicLink(const std::wstring& link, const std::wstring& target) {
  // A link that leads nowhere is planted while its target exists (only then can the plant be
  // seen to have happened: Wine does not wait for the host's program), which then goes.
  const bool made = GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    testing::WriteBytes(target, "");
  const bool planted = testing::PlantLink(link, target);
  if (made) DeleteFileW(target.c_str());
  return planted;
}

class SetupLog : public testing::ScenarioFixture {
 protected:
  SetupLog() : ScenarioFixture(L"Log") {}

  std::wstring Installer(const ScenarioScript& script) {
    return ScenarioFixture::Installer(script, {}, L"LogSetup.exe");
  }

  // A StartProcess that runs a copy of the helper (its own name, so the test can end it)
  // and waits for it.
  std::string SlowStepXml(const std::wstring& started, const char* sleepMs) {
    helperCopy_ = dir_ / L"log-slow-step.exe";
    EXPECT_TRUE(CopyFileW(Helper().c_str(), helperCopy_.c_str(), FALSE));
    return "<StartProcess Src=\"" + XmlEscape(Utf8(helperCopy_)) + "\" CmdLine=\"--started &quot;" +
           XmlEscape(Utf8(started)) + "&quot; --sleep " + sleepMs +
           "\" Silent=\"true\" Wait=\"true\"/>";
  }

  void EndSlowSteps() {
    for (DWORD id : testing::ProcessesNamed(L"log-slow-step.exe")) TestProcess::Attach(id).Kill();
  }

  std::wstring helperCopy_;
};

TEST_F(SetupLog, FailingActionShowsItsCodeAndWhatThePolicyDid) {
  ScenarioScript script = Script();
  script.install =
      "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(Utf8(key_.subKey())) +
      "\" ValueName=\"NeverWritten\" Key64=\"false\"/>" +
      "<File Src=\"$(srcroot)PackageFiles\\missing.txt\" Dest=\"" +
      XmlEscape(Utf8(productDir_ + L"\\missing.txt")) + "\"/>" +
      testing::AddValueXml(key_, "After", "yes");
  script.installFinish = testing::AddValueXml(key_, "Finished", "yes");
  const std::wstring exe = Installer(script);
  const std::wstring log = dir_ / L"failing.log";

  TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log + L"\"");
  ASSERT_EQ(1603u, run.Wait());
  EXPECT_FALSE(key_.Has(L"After"));
  const std::vector<LogLine> lines = ReadLog(log);
  ASSERT_FALSE(lines.empty()) << "no log at " << Utf8(log);
  SCOPED_TRACE(Dump(lines));

  // The run's setting first.
  EXPECT_EQ(0, Find(lines, Start(LogMessage::kStarted, {})));
  const int commandLine = Find(lines, Start(LogMessage::kCommandLine, {}));
  ASSERT_GE(commandLine, 0);
  EXPECT_NE(std::string::npos, lines[commandLine].text.find("/VERYSILENT"));
  EXPECT_GE(Find(lines, Say(LogMessage::kModeAndSwitches,
                            {Say(LogMessage::kModeInstall), "/VERYSILENT /LOG=" + Utf8(log)})),
            0);
  const int system = Find(lines, Start(LogMessage::kSystem, {}));
  ASSERT_GE(system, 0);
  char codePage[16];
  std::snprintf(codePage, sizeof(codePage), "%u", GetACP());
  EXPECT_NE(std::string::npos, lines[system].text.find(codePage)) << lines[system].text;
  EXPECT_GE(Find(lines, Say(LogMessage::kProduct,
                            {Utf8(productName_), "1.0.0.0", Utf8(productCode_), "Zelvane Tests"})),
            0);
  EXPECT_GE(Find(lines, Start(LogMessage::kExtractionFolder, {})), 0);

  // DelRegister of a value that is not there: error 2, and the run goes on.
  const int list = Find(lines, Say(LogMessage::kListStarted, {"Insall", "3"}));
  ASSERT_GE(list, 0);
  const int first = Find(lines, Start(LogMessage::kActionStarted, {"1", "3", "DelRegister"}), list);
  ASSERT_GT(first, list);
  const int firstResult = Find(
      lines, Start(LogMessage::kActionResult, {"1", "3", "DelRegister", "0x00000002"}),
      first);
  ASSERT_GT(firstResult, first);
  EXPECT_TRUE(EndsWith(lines[firstResult].text, Say(LogMessage::kContinued)));
  // The copy of a file the package lacks fails and stops the run.
  const int second = Find(lines, Start(LogMessage::kActionStarted, {"2", "3", "File"}), firstResult);
  ASSERT_GT(second, firstResult);
  const int secondResult = Find(lines, "", second + 1);
  ASSERT_GT(secondResult, second);
  const std::string& failed = lines[secondResult].text;
  EXPECT_EQ(0u, failed.find(Start(LogMessage::kActionResult, {"2", "3", "File"})))
      << failed;
  EXPECT_TRUE(EndsWith(failed, Say(LogMessage::kStopped))) << failed;
  EXPECT_LT(Find(lines, Start(LogMessage::kActionStarted, {"3", "3", "AddRegister"})), 0);
  // The list ends with the error of the action that stopped it.
  EXPECT_GT(Find(lines, Start(LogMessage::kListEnded, {"Insall", "0x00000002"})), secondResult);
  // The finish list does not run after a failed list (it would mark as finished a product
  // that is not there); then the cleanup and the exit code, last.
  EXPECT_LT(Find(lines, Start(LogMessage::kFinishStarted, {"Install Finish"})), 0);
  const int finish = Find(lines, Say(LogMessage::kFinishNotRun, {"Install Finish"}));
  ASSERT_GT(finish, secondResult);
  EXPECT_FALSE(key_.Has(L"Finished"));
  EXPECT_GT(Find(lines, Start(LogMessage::kCleanup, {}), finish), finish);
  EXPECT_EQ(Say(LogMessage::kExitCode, {"1603"}), lines.back().text);
}

TEST_F(SetupLog, CancelledRunShowsTheCancelAndTheActionsNotRun) {
  const std::wstring started = dir_ / L"slow.started";
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Before", "yes") + SlowStepXml(started, "4294967295") +
                   testing::AddValueXml(key_, "After", "yes");
  const std::wstring exe = Installer(script);
  const std::wstring log = dir_ / L"cancelled.log";

  TestProcess run(exe, L"\"/LOG=" + log + L"\"");
  HWND dialog = testing::WaitForSetupDialog(testing::ExpectedText("IDS_MAIN_UI_INSTALL_TITLE", productName_));
  ASSERT_NE(nullptr, dialog);
  Click(dialog, IDC_INSTALL);
  ASSERT_TRUE(testing::WaitForFile(started, 10000));
  Click(dialog, IDC_CANCEL);
  EXPECT_EQ(1602u, run.Wait());
  EndSlowSteps();

  const std::vector<LogLine> lines = ReadLog(log);
  SCOPED_TRACE(Dump(lines));
  const int slow = Find(lines, Start(LogMessage::kActionStarted, {"2", "3", "StartProcess"}));
  ASSERT_GE(slow, 0);
  const int result = Find(lines, Start(LogMessage::kActionResult, {"2", "3", "StartProcess"}), slow);
  ASSERT_GT(result, slow);
  EXPECT_TRUE(EndsWith(lines[result].text, Say(LogMessage::kCancelledByUser))) << lines[result].text;
  EXPECT_LT(Find(lines, Start(LogMessage::kActionStarted, {"3", "3", "AddRegister"})), 0);
  EXPECT_LT(Find(lines, Start(LogMessage::kFinishStarted, {"Install Finish"})), 0);
  EXPECT_EQ(Say(LogMessage::kExitCode, {"1602"}), lines.back().text);
}

TEST_F(SetupLog, KilledRunLeavesItsLogUpToTheActionThatWasRunning) {
  const std::wstring started = dir_ / L"slow.started";
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Before", "yes") + SlowStepXml(started, "4294967295") +
                   testing::AddValueXml(key_, "After", "yes");
  const std::wstring exe = Installer(script);
  const std::wstring log = dir_ / L"killed.log";

  TestProcess run(exe, L"/S \"/LOG=" + log + L"\"");
  ASSERT_TRUE(testing::WaitForFile(started, 20000));
  run.Kill();
  EndSlowSteps();

  const std::vector<LogLine> lines = ReadLog(log);
  SCOPED_TRACE(Dump(lines));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(0u, lines.back().text.find(Start(LogMessage::kActionStarted, {"2", "3", "StartProcess"})))
      << lines.back().text;
  EXPECT_GE(Find(lines, Start(LogMessage::kActionResult, {"1", "3", "AddRegister", "0x00000000"})), 0);
}

TEST_F(SetupLog, ALogThatCannotBeWrittenChangesNothingAboutTheRun) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  script.installFinish = testing::AddValueXml(key_, "Finished", "yes");
  const std::wstring exe = Installer(script);
  const std::wstring folder = dir_ / L"a folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

  for (const std::wstring& log : {dir_ / L"no such folder\\run.log", folder, std::wstring(L"C:\\<>|.log")}) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key_.subKey().c_str(), L"Installed");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key_.subKey().c_str(), L"Finished");
    for (const wchar_t* mode : {L"/VERYSILENT", L"/S"}) {
      TestProcess run(exe, std::wstring(mode) + L" \"/LOG=" + log + L"\"");
      EXPECT_EQ(0u, run.Wait()) << Utf8(log);
      EXPECT_EQ(L"yes", key_.Read(L"Installed")) << Utf8(log);
      EXPECT_EQ(L"yes", key_.Read(L"Finished")) << Utf8(log);
    }
  }
  EXPECT_FALSE(testing::DirectoryExists(dir_ / L"no such folder"));
}

// The setup runs elevated, and any user may name its log or prepare the file the log is to
// be: a path that is another name of some other file (a hard link, a symbolic link, one that
// leads nowhere yet) gives a run without a log, and the other file stays as it was.
TEST_F(SetupLog, ALogPathThatIsAnotherFilesNameLeavesThatFileAloneAndTheRunGoesOn) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  const std::string original = "[boot loader]\r\ntimeout=30\r\n";
  const std::wstring victim = dir_ / L"victim.ini";
  ASSERT_TRUE(testing::WriteBytes(victim, original));
  const std::wstring notYet = dir_ / L"not-yet.ini";

  const std::wstring hardLink = dir_ / L"hard.log";
  ASSERT_TRUE(CreateHardLinkW(hardLink.c_str(), victim.c_str(), nullptr)) << GetLastError();
  const std::wstring symbolicLink = dir_ / L"symbolic.log";
  ASSERT_TRUE(MakeUnixSymbolicLink(symbolicLink, victim));
  ASSERT_EQ(original, testing::Bytes(symbolicLink)) << "the link does not lead to the file";
  const std::wstring dangling = dir_ / L"dangling.log";
  ASSERT_TRUE(MakeUnixSymbolicLink(dangling, notYet));
  // The same name for the file itself, in another folder: the link is the last step only.
  const std::wstring sameName = dir_ / L"elsewhere";
  ASSERT_TRUE(CreateDirectoryW(sameName.c_str(), nullptr));
  ASSERT_TRUE(testing::WriteBytes(sameName + L"\\same.log", original));
  ASSERT_TRUE(MakeUnixSymbolicLink(dir_ / L"same.log", sameName + L"\\same.log"));

  for (const std::wstring& log : {hardLink, symbolicLink, dangling, dir_ / L"same.log"}) {
    SCOPED_TRACE(Utf8(log));
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key_.subKey().c_str(), L"Installed");
    TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log + L"\"");
    EXPECT_EQ(0u, run.Wait());
    EXPECT_EQ(L"yes", key_.Read(L"Installed"));
  }
  EXPECT_EQ(original, testing::Bytes(victim));
  EXPECT_EQ(original, testing::Bytes(sameName + L"\\same.log"));
  EXPECT_FALSE(testing::FileExists(notYet));

  // A plain file beside them is still the log.
  const std::wstring plain = dir_ / L"plain.log";
  TestProcess run(exe, L"/VERYSILENT \"/LOG=" + plain + L"\"");
  EXPECT_EQ(0u, run.Wait());
  const std::vector<LogLine> lines = ReadLog(plain);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Say(LogMessage::kExitCode, {"0"}), lines.back().text);
}

// Whatever the command line holds, each line of the log is one line the setup wrote: no
// control character but the line ends, the command line's shown escaped.
TEST_F(SetupLog, ControlCharactersOfTheCommandLineAreWrittenEscaped) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  const std::wstring log = dir_ / L"escaped.log";

  TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log +
                           L"\" \"x\r\n2026-01-01 00:00:00.000 [1] Exit code 0\x0B\x0C\x1B[2J\x7F\x2028\"");
  ASSERT_EQ(0u, run.Wait());
  std::string bytes;
  ASSERT_TRUE(testing::ReadBytes(log, &bytes));
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control character " << int(c) << " at " << i;
  }
  EXPECT_EQ(std::string::npos, bytes.find("\xE2\x80\xA8"));
  const std::vector<LogLine> lines = ReadLog(log);
  SCOPED_TRACE(Dump(lines));
  const int commandLine = Find(lines, Start(LogMessage::kCommandLine, {}));
  ASSERT_GE(commandLine, 0);
  EXPECT_NE(std::string::npos,
            lines[commandLine].text.find(
                "x\\r\\n2026-01-01 00:00:00.000 [1] Exit code 0\\x0B\\x0C\\x1B[2J\\x7F\\u2028"))
      << lines[commandLine].text;
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) {
              return line.text == Say(LogMessage::kExitCode, {"0"});
            }));
}

TEST_F(SetupLog, TheInstalledVersionAndTheAnswerAboutANewerOne) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  ASSERT_TRUE(testing::WriteInstalledVersion(productCode_, L"1.0.10.0"));
  const std::wstring log = dir_ / L"newer.log";
  const std::wstring title = testing::ExpectedText("IDS_MAIN_UI_INSTALL_TITLE", productName_);

  TestProcess run(exe, L"\"/LOG=" + log + L"\"");
  HWND box = testing::WaitForMessageBox(run.id(), title);
  ASSERT_NE(nullptr, box);
  Click(box, IDNO);
  EXPECT_EQ(1602u, run.Wait());

  const std::vector<LogLine> lines = ReadLog(log);
  SCOPED_TRACE(Dump(lines));
  const int installed = Find(lines, Say(LogMessage::kInstalledVersion,
                                        {"1.0.10.0", Say(LogMessage::kInstalledNewer)}));
  ASSERT_GE(installed, 0);
  EXPECT_GT(Find(lines, Say(LogMessage::kNewerDeclined), installed), installed);
  EXPECT_LT(Find(lines, Start(LogMessage::kListStarted, {})), 0);
  EXPECT_EQ(Say(LogMessage::kExitCode, {"1602"}), lines.back().text);
}

TEST_F(SetupLog, ARelativePathIsTakenFromTheFolderTheSetupStartedIn) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
  TestProcess run(exe, L"/VERYSILENT /LOG=relative.log");
  SetCurrentDirectoryW(before);
  ASSERT_EQ(0u, run.Wait());
  const std::vector<LogLine> lines = ReadLog(dir_ / L"relative.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Say(LogMessage::kExitCode, {"0"}), lines.back().text);
}

TEST_F(SetupLog, LogAloneGoesToTheTemporaryFolderUnderTheProductsName) {
  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring exe = Installer(script);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring pattern = std::wstring(temp) + productName_ + L"_Setup_*.log";

  TestProcess run(exe, L"/VERYSILENT /LOG");
  ASSERT_EQ(0u, run.Wait());
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, find) << "no " << Utf8(pattern);
  FindClose(find);
  const std::wstring log = std::wstring(temp) + data.cFileName;
  const std::vector<LogLine> lines = ReadLog(log);
  DeleteFileW(log.c_str());
  ASSERT_FALSE(lines.empty());
  // Kept until the product was known, then written whole.
  EXPECT_EQ(0, Find(lines, Start(LogMessage::kStarted, {})));
  EXPECT_EQ(Say(LogMessage::kExitCode, {"0"}), lines.back().text);
}

}  // namespace
}  // namespace zelvane
