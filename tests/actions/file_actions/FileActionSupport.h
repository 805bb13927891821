// What the file and process action tests share besides the action runner
// (support/ActionListRun.h): the small "package" the fixture FileActions.xml installs from,
// byte comparisons of copied files, and the log of the recording COM servers.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/ActionListRun.h"
#include "support/DiskTree.h"
#include "support/SystemKindScope.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

// tests\actions\file_actions\ with a trailing backslash.
inline std::wstring FileActionFixtures() { return ActionFixtures(L"file_actions"); }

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

}  // namespace zelvane::testing
