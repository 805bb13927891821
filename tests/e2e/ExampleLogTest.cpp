// The example product installed and removed with /LOG, as a deployment would run it: the
// log of each run read back line by line against the example's own script. Every action of
// the list is there with its result, the uninstaller's temporary copy appends to the log
// its first process started, and the exit code is the last line.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "ExampleSupport.h"
#include "platform/LogText.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Picks the message table key from the system default language ID, so expected lines are formatted
// in the language setup writes its log in; any ID not listed falls back to en_us.
std::string LanguageKey() {
  switch (GetSystemDefaultLangID()) {
    case 0x0804: return "zh_cn";
    case 0x0404: return "zh_tw";
    default: return "en_us";
  }
}

// The message's text up to the first argument not given: what a line begins with.
std::string Start(LogMessage message, std::initializer_list<std::string> arguments) {
  // Pads the given arguments with a \x01 marker up to the nine slots FormatLogPattern takes, so
  // every placeholder not given is filled with the marker.
  std::vector<std::string> all(arguments);
  while (all.size() < 9) all.push_back("\x01");
  const std::string text = FormatLogPattern(LogMessagePattern(message, LanguageKey().c_str()),
                                            {all[0], all[1], all[2], all[3], all[4], all[5],
                                             all[6], all[7], all[8]});
  // Cutting at the first marker keeps only the fixed text before the first placeholder not given;
  // when all placeholders were given, find returns npos and the whole text is kept.
  return text.substr(0, text.find('\x01'));
}

// An empty start matches any text.
bool BeginsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

struct LogLine {
  std::string process;
  std::string text;
};

// Returns no lines when the file cannot be read, which the emptiness checks and the polling loops
// treat as not yet written.
std::vector<LogLine> ReadLog(const std::wstring& path) {
  std::vector<LogLine> lines;
  std::string bytes;
  if (!ReadBytes(path, &bytes)) return lines;
  // A UTF-8 byte order mark would otherwise shift every offset of the first line.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  // Only text ending in CRLF is taken, so a last line still being written by another process is
  // left for a later read.
  for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = bytes.substr(at, end - at);
    const size_t close = line.find("] ");
    // Each line needs a space at offset 23 and '[' at offset 24; anything else is reported but
    // skipped, so one bad line does not hide the rest.
    if (line.size() < 25 || line[23] != ' ' || line[24] != '[' || close == std::string::npos) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    // The process tag runs from offset 25 to the first "] ", and the message text starts two
    // characters after that.
    lines.push_back({line.substr(25, close - 25), line.substr(close + 2)});
  }
  return lines;
}

std::string Dump(const std::vector<LogLine>& lines) {
  std::string all;
  for (const LogLine& line : lines) all += "  [" + line.process + "] " + line.text + "\n";
  return all;
}

// Element names of one action list of the example's script, in order.
std::vector<std::string> ListOfExample(const std::string& name) {
  // Reads the script the builder packs, so the expected list follows any edit to the example.
  std::string script;
  EXPECT_TRUE(ReadBytes(TestDataDir() + L"\\..\\examples\\notes\\PackageFiles\\SetupScript.xml", &script));
  std::vector<std::string> names;
  size_t at = script.find("<Action name=\"" + name + "\">");
  EXPECT_NE(std::string::npos, at) << name;
  if (at == std::string::npos) return names;
  const size_t end = script.find("</Action>", at);
  // Moves past the opening tag itself so the search starts inside the list.
  at = script.find('>', at) + 1;
  // Ends when the next '<' is the closing </Action> or none is left, since npos compares greater
  // than end.
  while ((at = script.find('<', at)) < end) {
    if (script.compare(at, 4, "<!--") == 0) {
      // After a comment the next search starts inside "-->" and so finds the following real tag.
      at = script.find("-->", at);
      continue;
    }
    // The element name ends at the first space, slash or '>', covering both <File .../> and
    // <File>.
    const size_t nameEnd = script.find_first_of(" />", at + 1);
    names.push_back(script.substr(at + 1, nameEnd - at - 1));
    at = nameEnd;
  }
  return names;
}

// Every action of the list, started and with its result, in order, each continued; the
// index after the last one.
size_t ExpectEveryAction(const std::vector<LogLine>& lines, size_t from, const std::string& list,
                         const std::string& process) {
  // The count shown in each line is the list's total, for example "20" for a list of twenty
  // actions.
  const std::vector<std::string> actions = ListOfExample(list);
  const std::string count = std::to_string(actions.size());
  size_t i = from;
  // First moves to the exact list-start line of the given process; lines of other processes
  // sharing the file are passed over.
  while (i < lines.size() && !(lines[i].process == process &&
                               lines[i].text == Start(LogMessage::kListStarted, {list, count}))) {
    ++i;
  }
  EXPECT_LT(i, lines.size()) << "no start of the list " << list;
  for (size_t n = 0; n < actions.size() && i < lines.size(); ++n) {
    const std::string number = std::to_string(n + 1);
    const std::string started = Start(LogMessage::kActionStarted, {number, count, actions[n]});
    const std::string result = Start(LogMessage::kActionResult, {number, count, actions[n]});
    while (i < lines.size() && !(lines[i].process == process && BeginsWith(lines[i].text, started))) ++i;
    EXPECT_LT(i, lines.size()) << "action " << number << " " << actions[n] << " not started";
    while (i < lines.size() && !(lines[i].process == process && BeginsWith(lines[i].text, result))) ++i;
    EXPECT_LT(i, lines.size()) << "action " << number << " " << actions[n] << " has no result";
    // Once the log is exhausted the remaining actions would only repeat the same failure.
    if (i == lines.size()) break;
    const std::string continued = FormatLogPattern(
        LogMessagePattern(LogMessage::kContinued, LanguageKey().c_str()), {});
    // The result line must end with the kContinued text, so no action stopped the list, and must
    // contain 0x00000000.
    EXPECT_EQ(continued, lines[i].text.substr(lines[i].text.size() - continued.size()))
        << lines[i].text;
    EXPECT_NE(std::string::npos, lines[i].text.find("0x00000000")) << lines[i].text;
  }
  // Callers scan the remaining lines from this index for what follows the list.
  return i;
}

TEST(ExampleLog, InstallAndUnattendedUninstallAreLoggedActionByAction) {
  TempDir dir;
  const std::wstring installer = dir / L"MarvickNotesSetup.exe";
  ASSERT_EQ(0, BuildExampleInstaller(installer));
  const std::wstring installDir = Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn\\Marvick";

  const std::wstring installLog = dir / L"install log.txt";
  // The log path is quoted with /LOG= because it contains a space.
  ASSERT_EQ(0, RunProgram(installer, L"/S \"/LOG=" + installLog + L"\""));
  std::vector<LogLine> lines = ReadLog(installLog);
  ASSERT_FALSE(lines.empty());
  {
    SCOPED_TRACE(Dump(lines));
    EXPECT_TRUE(BeginsWith(lines.front().text, Start(LogMessage::kStarted, {})));
    bool product = false;
    for (const LogLine& line : lines) {
      // The product line must show the example's name, version, product code and company exactly
      // as formatted.
      product |= line.text == Start(LogMessage::kProduct, {"Marvick Notes", "1.2.0.15",
                                                           "{F88E37A3-C86C-49C7-A99B-DB7E048762B1}",
                                                           "Holbrenn"});
    }
    EXPECT_TRUE(product);
    const size_t end = ExpectEveryAction(lines, 0, "Insall", lines.front().process);
    bool finish = false;
    for (size_t i = end; i < lines.size(); ++i) {
      // The finish list must start after the install list, with its two actions.
      finish |= lines[i].text == Start(LogMessage::kFinishStarted, {"Install Finish", "2"});
    }
    EXPECT_TRUE(finish);
    EXPECT_EQ(Start(LogMessage::kExitCode, {"0"}), lines.back().text);
  }

  // The installed uninstaller relaunches from the temporary folder; the copy appends.
  const std::wstring uninstallLog = dir / L"uninstall.log";
  ASSERT_EQ(0, RunProgram(installDir + L"\\Uninstall.exe", L"/VERYSILENT \"/LOG=" + uninstallLog + L"\""));
  // RunProgram returns when the first uninstaller process exits while its temporary copy goes on
  // writing, so the file is polled every 250 ms for up to a minute; unsigned subtraction keeps the
  // elapsed time right across a tick wraparound.
  const DWORD start = GetTickCount();
  auto copyEnded = [&] {
    // The lambda refreshes lines by reference, so after the loop lines holds the last read.
    lines = ReadLog(uninstallLog);
    // The copy has finished once the last line comes from a process other than the first and is an
    // exit code line.
    return !lines.empty() && lines.back().process != lines.front().process &&
           BeginsWith(lines.back().text, Start(LogMessage::kExitCode, {}));
  };
  while (!copyEnded() && GetTickCount() - start < 60000) Sleep(250);
  SCOPED_TRACE(Dump(lines));
  ASSERT_TRUE(copyEnded()) << "the uninstall copy did not end its log";
  const std::string first = lines.front().process;
  const std::string copy = lines.back().process;
  bool relaunched = false;
  for (const LogLine& line : lines) {
    // The last relaunch line of the first process decides, and it must show that /LOG= was passed
    // on.
    if (line.process == first && BeginsWith(line.text, Start(LogMessage::kRelaunched, {}))) {
      relaunched = line.text.find("/LOG=") != std::string::npos;
    }
  }
  EXPECT_TRUE(relaunched) << "the first process did not pass the log on";
  // The uninstall list is checked in the copy's lines, not the first process's.
  const size_t end = ExpectEveryAction(lines, 0, "Uninstall", copy);
  bool selfDeletion = false;
  bool restartDeletion = false;
  for (size_t i = end; i < lines.size(); ++i) {
    selfDeletion |= lines[i].process == copy && lines[i].text == Start(LogMessage::kSelfDeletion, {});
    // The copy also has itself deleted at the next restart, should its process outlive it.
    restartDeletion |= lines[i].process == copy &&
                       BeginsWith(lines[i].text, Start(LogMessage::kRestartDelete, {})) &&
                       lines[i].text.find("Uninstallation_") != std::string::npos;
  }
  EXPECT_TRUE(selfDeletion);
  EXPECT_TRUE(restartDeletion);
  EXPECT_EQ(Start(LogMessage::kExitCode, {"0"}), lines.back().text);
  EXPECT_FALSE(DirectoryExists(installDir));
}

// The log files in the temporary folder whose names match pattern.
std::vector<std::wstring> TempLogs(const std::wstring& pattern) {
  // GetTempPathW returns the folder with a trailing backslash, and cFileName holds only the name,
  // so both are appended directly.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do found.push_back(std::wstring(temp) + data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

TEST(ExampleLog, LogAloneNamesTheFileAfterTheProductOrTheUninstaller) {
  // Logs from earlier runs are deleted first because the test expects exactly one file of each
  // kind.
  for (const std::wstring& old : TempLogs(L"Marvick Notes_Setup_*.log")) DeleteFileW(old.c_str());
  for (const std::wstring& old : TempLogs(L"Uninstall_Setup_*.log")) DeleteFileW(old.c_str());
  TempDir dir;
  const std::wstring installer = dir / L"MarvickNotesSetup.exe";
  ASSERT_EQ(0, BuildExampleInstaller(installer));
  const std::wstring installDir = Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn\\Marvick";

  // /LOG without a value lets setup choose the file name in the temporary folder.
  ASSERT_EQ(0, RunProgram(installer, L"/VERYSILENT /LOG"));
  const std::vector<std::wstring> installLogs = TempLogs(L"Marvick Notes_Setup_*.log");
  ASSERT_EQ(1u, installLogs.size());
  std::vector<LogLine> lines = ReadLog(installLogs.front());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Start(LogMessage::kExitCode, {"0"}), lines.back().text);

  // The relaunching uninstaller does not read the package: it names the file after itself,
  // and its copy appends there.
  ASSERT_EQ(0, RunProgram(installDir + L"\\Uninstall.exe", L"/VERYSILENT /LOG"));
  std::vector<std::wstring> uninstallLogs;
  const DWORD start = GetTickCount();
  auto copyEnded = [&] {
    uninstallLogs = TempLogs(L"Uninstall_Setup_*.log");
    // Until exactly one uninstall log exists the copy counts as not finished.
    if (uninstallLogs.size() != 1) return false;
    lines = ReadLog(uninstallLogs.front());
    return !lines.empty() && lines.back().process != lines.front().process &&
           BeginsWith(lines.back().text, Start(LogMessage::kExitCode, {}));
  };
  while (!copyEnded() && GetTickCount() - start < 60000) Sleep(250);
  SCOPED_TRACE(Dump(lines));
  ASSERT_TRUE(copyEnded());
  // The copy is the last line's process, which copyEnded has just shown differs from the first.
  ExpectEveryAction(lines, 0, "Uninstall", lines.back().process);
  EXPECT_EQ(Start(LogMessage::kExitCode, {"0"}), lines.back().text);
  for (const std::wstring& log : installLogs) DeleteFileW(log.c_str());
  for (const std::wstring& log : uninstallLogs) DeleteFileW(log.c_str());
  EXPECT_FALSE(DirectoryExists(installDir));
}

}  // namespace
}  // namespace zelvane
