// Process routines shared by the process actions, the file-copy layer, the uninstall relaunch
// and the registry-file import: ending the processes started from an executable, finding a
// process's top-level window, and starting a program through the shell.
//
// Changes on the machine: matching processes are asked to close and then terminated.
// KillProcessesByPath enables "SeDebugPrivilege" in the process token only while it looks for
// and ends them, and gives the token back the state it found, so that programs started
// later do not inherit the privilege enabled.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/EngineCodes.h"

namespace zelvane {

// Ends every process whose executable path equals name (ignoring case), or, for a bare file
// name, whose executable file name equals it. A window of the process gets WM_CLOSE first.
// Libraries are never examined. 0, or the error of a termination nobody outlived.
uint32_t KillProcessesByPath(const wchar_t* name);

// The first top-level window in Z order owned by the process; nullptr when none.
HWND FindProcessTopWindow(DWORD processId);

// Starts a program or opens a document with its default verb, without error dialogs. A name
// without a folder is taken from the system folder, the Windows folder or PATH only (never
// from the current or temporary folder; ".exe" is added when it has no extension), and is
// ERROR_FILE_NOT_FOUND when none of them holds it. parameters may be null. waitMs 0 returns at once; INFINITE waits until the process ends.
// With cancelRequested, the wait also ends once that flag is 1: SETUP_E_CANCELLED, and the
// program goes on running.
uint32_t StartProgram(const wchar_t* program, const wchar_t* parameters, bool hidden,
                      DWORD waitMs, const volatile LONG* cancelRequested = nullptr);

}  // namespace zelvane
