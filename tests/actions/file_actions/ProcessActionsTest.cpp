// KillProcess and StartProcess through the runner, against real processes of the stand-in
// program (tests/platform/file_services/Victim.cpp) in the Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Each description string is the same in all three languages, so Descriptions reads "Closing …" or
// "Starting …" whichever language is in use; lists are appended unchanged after ActionDescString.
std::string Script(const std::string& lists) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
         "<KillProcess><en_us>Closing $[pname]</en_us><zh_cn>Closing $[pname]</zh_cn>"
         "<zh_tw>Closing $[pname]</zh_tw></KillProcess>"
         "<StartProcess><en_us>Starting $[src]</en_us><zh_cn>Starting $[src]</zh_cn>"
         "<zh_tw>Starting $[src]</zh_tw></StartProcess>"
         "</ActionDescString>" + lists + "</Config>";
}

// The report of the stand-in program: "show=<n>\nargs=<parameters>\ncwd=<folder>\n".
std::string ReportHead(int show, const std::string& args) {
  // Only the head up to "cwd=" is built, because the working folder varies; the tests require it
  // at position 0 of the report.
  return "show=" + std::to_string(show) + "\nargs=" + args + "\ncwd=";
}

TEST(KillProcessActionTest, EndsProgramsByFullPathOrBareNameButNeverByALibrary) {
  TempDir dir;
  // Both copies share one file name in different folders, so matching by full path and matching by
  // bare name pick different processes.
  const std::wstring app = dir / L"app\\zl-fa-kill.exe";
  const std::wstring other = dir / L"other\\zl-fa-kill.exe";
  ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", app));
  ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", other));
  ChildProcess byPath;
  ChildProcess byName;
  // Only byPath gets "--window"; its marker's ".closed" companion is checked after the Path run.
  ASSERT_TRUE(byPath.Start(app, L"--window", dir / L"app-marker"));
  ASSERT_TRUE(byName.Start(other, L"", dir / L"other-marker"));

  ActionListRun run;
  // The Path list writes "APP" while the folder is "app", so that run also shows that letter case
  // is ignored.
  ASSERT_EQ(SETUP_OK, run.LoadText(Script(
      "<Action name=\"Library\"><KillProcess Name=\"" + ToUtf8(HelperPath(L"zl_ver_1000.dll")) + "\"/>"
      "<KillProcess Name=\"zl_ver_1000.dll\"/></Action>"
      "<Action name=\"Path\"><KillProcess Name=\"$(srcroot)APP\\zl-fa-kill.exe\"/></Action>"
      "<Action name=\"Bare\"><KillProcess Name=\"ZL-FA-KILL.exe\" os=\"os64\"/></Action>"),
      dir.path() + L"\\"));

  // The test process itself has the library loaded; only executables are compared.
  HMODULE library = LoadLibraryW(HelperPath(L"zl_ver_1000.dll").c_str());
  // The library stays loaded during the Library run and is freed only after both programs are seen
  // still running.
  ASSERT_NE(nullptr, library);
  ASSERT_EQ(SETUP_OK, run.Run("Library"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_TRUE(byPath.Running());
  EXPECT_TRUE(byName.Running());
  FreeLibrary(library);

  // The full path (letter case ignored) ends only the program started from there; its
  // window is asked to close first.
  ASSERT_EQ(SETUP_OK, run.Run("Path"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  // WaitExitCode waits up to 5000 ms; any code other than STILL_ACTIVE means the program has
  // ended.
  EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), byPath.WaitExitCode(5000));
  EXPECT_TRUE(FileExists(dir / L"app-marker.closed"));
  EXPECT_TRUE(byName.Running());
  EXPECT_EQ((std::vector<std::wstring>{L"Closing " + dir.path() + L"\\APP\\zl-fa-kill.exe"}),
            run.Descriptions());

  // A bare name ends it in any folder; the os mark means nothing here, even on a 32-bit system.
  {
    // The scope restores the real system kind at the closing brace, so only the Bare run sees a
    // 32-bit system.
    SystemKindScope native32(SystemKind::Native32);
    ASSERT_EQ(SETUP_OK, run.Run("Bare"));
  }
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  EXPECT_EQ(0u, byName.WaitExitCode(5000)) << "terminated with exit code 0";
}

class StartProcessActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds a space and a full stop, and neither may break the path or the command
    // line.
    program_ = dir_ / L"Tools 2.0\\zl-fa-start.exe";
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", program_));
  }

  TempDir dir_;
  std::wstring program_;
};

TEST_F(StartProcessActionTest, ByDefaultStartsHiddenAndWaitsForTheEnd) {
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(Script(
      "<Action name=\"Insall\"><StartProcess Src=\"$(srcroot)Tools 2.0\\zl-fa-start.exe\" "
      "CmdLine=\"--report &quot;$(srcroot)waited.txt&quot; --sleep 1500\"/></Action>"),
      dir_.path() + L"\\"));
  const ULONGLONG started = GetTickCount64();
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  const ULONGLONG elapsed = GetTickCount64() - started;
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  // The program is told to sleep 1500 ms; requiring at least 1400 ms shows that Run waited, with
  // slack for the tick counter's granularity.
  EXPECT_GE(elapsed, 1400u);
  // "&quot;" in the script becomes a quote mark, and $(srcroot) ends in a backslash, so
  // "$(srcroot)waited.txt" becomes "<dir>\waited.txt".
  const std::string args = "--report \"" + ToUtf8(dir_.path()) + "\\waited.txt\" --sleep 1500";
  EXPECT_EQ(0u, Bytes(dir_ / L"waited.txt").find(ReportHead(SW_HIDE, args)))
      << Bytes(dir_ / L"waited.txt");
  // Attributes the script omits still appear in the description with their values: Silent true and
  // Wait true.
  EXPECT_EQ((std::vector<std::wstring>{L"Starting " + program_ + L" CmdLine=\"" + FromUtf8(args) +
                                       L"\" Silent=\"true\" Wait=\"true\""}),
            run.Descriptions());
}

TEST_F(StartProcessActionTest, WithoutWaitReturnsAtOnceAndShownWhenNotSilent) {
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(Script(
      "<Action name=\"Insall\"><StartProcess Src=\"$(srcroot)Tools 2.0\\zl-fa-start.exe\" "
      "CmdLine=\"--report $(srcroot)later.txt --sleep 1500\" Silent=\"False\" Wait=\"no\"/>"
      "</Action>"),
      dir_.path() + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  // This is checked at once after Run returns; WaitForFile then gives the program up to 20 s to
  // write its report.
  EXPECT_FALSE(FileExists(dir_ / L"later.txt")) << "the action did not wait";
  ASSERT_TRUE(WaitForFile(dir_ / L"later.txt", 20000));
  const std::string args = "--report " + ToUtf8(dir_.path()) + "\\later.txt --sleep 1500";
  // Silent="False" and Wait="no" both read as false, so the program is shown with SW_SHOWNORMAL.
  EXPECT_EQ(0u, Bytes(dir_ / L"later.txt").find(ReportHead(SW_SHOWNORMAL, args)));
  EXPECT_EQ(L"Starting " + program_ + L" CmdLine=\"" + FromUtf8(args) +
                L"\" Silent=\"false\" Wait=\"false\"",
            run.Descriptions()[0]);
}

// A missing program is the shell's "file not found", and ends the run as any failed start
// does; with the list told to go on, the next program still starts.
TEST_F(StartProcessActionTest, AMissingProgramReportsTheShellsErrorAndEndsTheRun) {
  const std::string list =
      "<Action name=\"Insall\"><StartProcess Src=\"$(srcroot)missing.exe\" Wait=\"false\"/>"
      "<StartProcess Src=\"$(srcroot)Tools 2.0\\zl-fa-start.exe\" Silent=\"true\" "
      "CmdLine=\"--report $(srcroot)after.txt\"/></Action>";
  {
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(Script(list), dir_.path() + L"\\"));
    // Without GoOnAfterFailures the first failure ends the list and becomes Run's result, so the
    // second program never starts.
    EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), run.Run("Insall"));
    EXPECT_EQ((std::vector<SetupResult>{ERROR_FILE_NOT_FOUND}), run.Results());
    EXPECT_FALSE(FileExists(dir_ / L"after.txt"));
    EXPECT_EQ(L"Starting " + dir_.path() + L"\\missing.exe Silent=\"true\" Wait=\"false\"",
              run.Descriptions()[0]);
  }
  ActionListRun run;
  run.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run.LoadText(Script(list), dir_.path() + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  // The second StartProcess omits Wait, so it waits by default, and its report exists by the time
  // Run returns.
  EXPECT_EQ((std::vector<SetupResult>{ERROR_FILE_NOT_FOUND, SETUP_OK}), run.Results());
  EXPECT_TRUE(FileExists(dir_ / L"after.txt"));
}

}  // namespace
}  // namespace zelvane
