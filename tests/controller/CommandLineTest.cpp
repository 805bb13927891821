/*
 * Table-driven tests of ReadCommandLine and ProcessArguments. Each case puts a fixed program path
 * in front of its own arguments and checks the chosen mode and the silent, unattended and log
 * flags. The module path is passed separately, so the same switches can be read as coming from the
 * setup or from an uninstaller. ProcessArguments is checked against this process's own command
 * line.
 */
#include "controller/CommandLine.h"

#include <gtest/gtest.h>

namespace zelvane {
namespace {

// One row: the switches after the program path, the module path to read them against, and the
// expected mode and flags.
struct Case {
  std::vector<std::wstring> arguments;  // without the program's own path
  const wchar_t* modulePath;
  SetupMode mode;
  bool silent;
  bool unattended;
};

TEST(CommandLineTest, ModesAndSilentFlags) {
  const wchar_t* setup = L"C:\\dist\\setup.exe";
  const wchar_t* uninstaller = L"C:\\Program Files\\Product\\Uninstall.exe";
  // The rows show that case does not matter and that "/" and "-" both work, while near spellings
  // such as "/SILENTLY", "/S=1", "S" and "/UNINSTALLX" leave the defaults. A module file name
  // ending in "Uninstall.exe" after a backslash gives UninstallRelaunch unless /UNINSTALL is
  // given. /VERYSILENT sets both silent and unattended.
  const Case cases[] = {
      {{}, setup, Install, false, false},
      {{L"/s"}, setup, Install, true, false},
      {{L"/S"}, setup, Install, true, false},
      {{L"-s"}, setup, Install, true, false},
      {{L"/Silent"}, setup, Install, true, false},
      {{L"/S", L"/UNINSTALL"}, setup, Uninstall, true, false},
      {{L"/uninstall", L"/S", L"/s"}, setup, Uninstall, true, false},
      {{L"/REPAIR", L"/UNINSTALL"}, setup, Repair, false, false},
      {{L"/upgrade"}, setup, Upgrade, false, false},
      {{L"/SILENTLY", L"/S=1", L"S", L"/UNINSTALLX"}, setup, Install, false, false},
      {{L"/UNINSTALL"}, uninstaller, Uninstall, false, false},
      {{}, uninstaller, UninstallRelaunch, false, false},
      {{L"/S"}, uninstaller, UninstallRelaunch, true, false},
      {{}, L"D:\\x\\MyUninstall.EXE", UninstallRelaunch, false, false},
      {{}, L"C:\\uninstall.exe\\setup.exe", Install, false, false},  // the folder does not count
      {{}, L"Uninstall.exe", Install, false, false},                 // no backslash: Install
      {{}, L"C:\\Temp\\Uninstallation_00001A2B.exe", Install, false, false},
      {{L"/VERYSILENT"}, setup, Install, true, true},
      {{L"/verysilent"}, uninstaller, UninstallRelaunch, true, true},
      {{L"/UNINSTALL", L"/VerySilent"}, setup, Uninstall, true, true},
  };
  for (const Case& c : cases) {
    // ReadCommandLine skips the first element, so every case's switches start at index 1.
    std::vector<std::wstring> arguments = {L"C:\\dist\\setup.exe"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::wstring shown;
    // shown only joins the switches for the failure messages.
    for (const auto& a : c.arguments) shown += a + L" ";
    const CommandLineChoice choice = ReadCommandLine(arguments, c.modulePath);
    EXPECT_EQ(c.mode, choice.mode) << shown.c_str() << c.modulePath;
    EXPECT_EQ(c.silent, choice.silent) << shown.c_str() << c.modulePath;
    EXPECT_EQ(c.unattended, choice.unattended) << shown.c_str() << c.modulePath;
  }
}

TEST(CommandLineTest, LogSwitchesNeitherChangeTheModeNorTheSilentFlags) {
  const wchar_t* setup = L"C:\\dist\\setup.exe";
  // Log rows: a bare "/LOG" turns logging on with an empty path, and "/LOG=" gives a path with the
  // last one winning. "/LOGS" and "/LOG:x" are not log switches, and none of them changes the mode
  // or silent.
  const struct {
    std::vector<std::wstring> arguments;
    bool log;
    const wchar_t* path;
    SetupMode mode;
    bool silent;
  } cases[] = {
      {{L"/LOG"}, true, L"", Install, false},
      {{L"/S", L"/log=C:\\logs\\run.log"}, true, L"C:\\logs\\run.log", Install, true},
      {{L"/LOG=a.log", L"/UNINSTALL", L"/LOG=b.log"}, true, L"b.log", Uninstall, false},
      {{L"/LOGS", L"/LOG:x"}, false, L"", Install, false},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> arguments = {setup};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLineChoice choice = ReadCommandLine(arguments, setup);
    EXPECT_EQ(c.log, choice.log) << c.arguments.front().c_str();
    EXPECT_EQ(c.path, choice.logPath) << c.arguments.front().c_str();
    EXPECT_EQ(c.mode, choice.mode) << c.arguments.front().c_str();
    EXPECT_EQ(c.silent, choice.silent) << c.arguments.front().c_str();
  }
}

TEST(CommandLineTest, TheProgramPathIsNeverASwitch) {
  // A lone element is taken as the program path, so the "/UNINSTALL" in it is never read.
  const CommandLineChoice choice = ReadCommandLine({L"/UNINSTALL"}, L"C:\\a\\setup.exe");
  EXPECT_EQ(Install, choice.mode);
}

TEST(CommandLineTest, ProcessArgumentsSplitLikeTheShell) {
  // Element 0 is this test executable's own path, split from the process command line.
  const std::vector<std::wstring> arguments = ProcessArguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(std::wstring::npos, arguments[0].find(L"command_line_tests"));
}

}  // namespace
}  // namespace zelvane
