// What the example product's end-to-end tests share: the special folders, running a program
// to its end, and the example's installer built by zelvane-build from examples/notes.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "support/TestSupport.h"

namespace zelvane::testing {

inline std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// Runs a program to its end; its exit code, or -1 when it did not end in time (it is ended).
inline int RunProgram(const std::wstring& program, const std::wstring& arguments,
                      DWORD timeoutMs = 120000) {
  const HANDLE process = StartProgram(program, arguments);
  if (!process) return -2;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process, &code);
  } else {
    TerminateProcess(process, 99);
  }
  CloseHandle(process);
  return static_cast<int>(code);
}

// Runs an installer or uninstaller to its end like RunProgram; in the runs of the shipped
// flavour it must be the 32-bit one under WoW64.
inline int RunSetup(const std::wstring& program, const std::wstring& arguments,
                    DWORD timeoutMs = 120000) {
  const HANDLE process = StartProgram(program, arguments);
  if (!process) return -2;
  EXPECT_EQ(SetupRunsAsWow64(), IsWow64Program(process)) << ToUtf8(program);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process, &code);
  } else {
    TerminateProcess(process, 99);
  }
  CloseHandle(process);
  return static_cast<int>(code);
}

// Builds the example's installer at installer with the builder and setup.exe of this build;
// the builder's exit code.
inline int BuildExampleInstaller(const std::wstring& installer) {
  const std::wstring builder = HelperPath(L"..\\tools\\zelvane-build.exe");
  const std::wstring setup = SetupExeUnderTest(HelperPath(L"..\\src\\app\\setup.exe"));
  const std::wstring example = TestDataDir() + L"\\..\\examples\\notes";
  return RunProgram(builder, L"\"" + example + L"\" \"" + setup + L"\" \"" + installer + L"\"");
}

}  // namespace zelvane::testing
