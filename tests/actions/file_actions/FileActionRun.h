// Runs action lists of a setup script the way the setup does (expanded script, a factory with
// the file and process action types, a recording progress callback), and lays out the small
// "package" the fixture FileActions.xml installs from.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/ActionFactory.h"
#include "engine/ActionProgress.h"
#include "engine/ActionRunner.h"
#include "platform/PlatformServices.h"
#include "script/ScriptDocument.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

struct ProgressReport {
  std::string action;
  std::wstring description;
  int32_t executed;
  SetupResult result;
};

class FileActionRun {
 public:
  // A factory with KillProcess, StartProcess, File, DelFile and DelDir, in that order.
  FileActionRun();

  // Loads the script file, makes folder (with its trailing backslash) "srcroot", expands.
  SetupResult LoadFile(const std::wstring& path, const std::wstring& folder);
  // The same from UTF-8 text.
  SetupResult LoadText(const std::string& text, const std::wstring& folder);

  // Runs the list; the callback lets the run go on unless answers say otherwise (consumed
  // one per report, then kContinue).
  SetupResult Run(const char* listName, std::vector<int32_t> answers = {});

  const std::vector<ProgressReport>& reports() const { return reports_; }
  // The results of the executions, in order.
  std::vector<SetupResult> Results() const;
  // The descriptions shown before the executions, in order.
  std::vector<std::wstring> Descriptions() const;

 private:
  SetupResult Prepare(const std::wstring& folder);
  static int32_t Record(ActionProgress* progress, void* userData);

  ScriptDocument script_;
  ActionFactory factory_;
  SetupContext context_;
  volatile LONG cancel_ = 0;
  std::vector<ProgressReport> reports_;
  std::vector<int32_t> answers_;
};

// tests\actions\file_actions\ with a trailing backslash.
std::wstring FileActionFixtures();

// Whether two files hold the same bytes; a failure names the files, not their (binary) bytes.
::testing::AssertionResult SameBytes(const std::wstring& expected, const std::wstring& actual);
// SameBytes with a helper built beside the test executable.
::testing::AssertionResult HoldsHelper(const std::wstring& fileName, const std::wstring& path);

// Points the recording COM servers (ComServer.cpp) of this process's children at one log
// file while it exists.
class ServerLogScope {
 public:
  explicit ServerLogScope(const std::wstring& path);
  ~ServerLogScope();
  ServerLogScope(const ServerLogScope&) = delete;
  ServerLogScope& operator=(const ServerLogScope&) = delete;
  // The lines written so far.
  std::vector<std::string> Lines() const;

 private:
  std::wstring path_;
};

// One line of that log: "<what>|<tag>|show=<show>|<module>|<command line>".
std::string ServerLine(const std::string& what, const std::string& tag,
                       const std::wstring& module, const std::wstring& commandLine,
                       int show = SW_HIDE);

// "C:\windows" as the system names it, without a trailing backslash.
std::wstring WindowsFolder();

// Makes the package of FileActions.xml under root ("<root>\pkg\..."):
//   tree\readme.txt, tree\hidden.dat (hidden, system), tree\data.v1\table.bin,
//   tree\data.v1\deep\leaf.txt, tree\bin\zl-fa-tool.exe (the stand-in program),
//   lib\comsrv.dll (recording library 1.0.0.0), lib\comsrv2.dll (2.0.0.0),
//   lib\server.exe (recording program), lib\shared.dll (library 2.0.0.0).
bool MakePackage(const std::wstring& root);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool MakeFolders(const std::wstring& path);

// The files below folder as relative paths, sorted; folders end in a backslash.
std::vector<std::wstring> TreeListing(const std::wstring& folder);

// Makes IsSystem64Bit and IsProcessWow64 answer as another kind of system while it exists.
class SystemKindScope {
 public:
  explicit SystemKindScope(SystemKind kind) { SetSystemKindForTesting(kind); }
  ~SystemKindScope() { SetSystemKindForTesting(SystemKind::Real); }
  SystemKindScope(const SystemKindScope&) = delete;
  SystemKindScope& operator=(const SystemKindScope&) = delete;
};

}  // namespace zelvane::testing
