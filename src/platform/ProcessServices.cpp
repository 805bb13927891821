#include "platform/ProcessServices.h"

#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

namespace {

// How often a wait for a started program looks at the run's cancel request.
constexpr DWORD kCancelCheckMs = 100;

// The executable path of a process, however long, or empty when it cannot be read.
std::wstring ExecutablePathOf(DWORD processId) {
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) return {};
  HMODULE modules[1024];
  DWORD needed = 0;
  const bool listed = EnumProcessModules(process.get(), modules, sizeof(modules), &needed) &&
                      needed >= sizeof(HMODULE);
  for (DWORD capacity = MAX_PATH + 1; capacity <= 32768; capacity *= 2) {
    std::wstring path(capacity, L'\0');
    DWORD length = GetModuleFileNameExW(process.get(), listed ? modules[0] : nullptr, &path[0],
                                        capacity);
    if (length == 0) {
      // A 32-bit process cannot read the modules of a 64-bit one; the image name still can.
      DWORD size = capacity;
      if (!QueryFullProcessImageNameW(process.get(), 0, &path[0], &size)) {
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) continue;
        return {};
      }
      length = size;
    }
    // A name that fills the buffer may have been cut short: ask again with more room.
    if (length + 1 < capacity) return UsualFormOfPath(path.substr(0, length));
  }
  return {};
}

}  // namespace

uint32_t KillProcessesByPath(const wchar_t* name) {
  if (!name || !*name) return SETUP_E_INVALID_ARG;
  std::vector<wchar_t> lastComponent;
  try {
    lastComponent.assign(name, name + wcslen(name) + 1);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  PathStripPathW(lastComponent.data());
  const size_t strippedLength = wcslen(lastComponent.data());
  if (strippedLength && lastComponent[strippedLength - 1] == L'\\') {
    lastComponent[strippedLength - 1] = L'\0';
  }
  const bool bareName = _wcsicmp(name, lastComponent.data()) == 0;

  EnablePrivilege(L"SeDebugPrivilege", true);

  DWORD ids[1024];
  DWORD bytes = 0;
  if (!EnumProcesses(ids, sizeof(ids), &bytes)) return LastErrorCode();
  const DWORD count = bytes / sizeof(DWORD);

  uint32_t result = 0;
  for (DWORD i = 0; i < count; ++i) {
    const DWORD id = ids[i];
    const std::wstring path = ExecutablePathOf(id);
    if (path.empty()) continue;
    const wchar_t* fileName = PathFindFileNameW(path.c_str());
    const bool matches = _wcsicmp(path.c_str(), name) == 0 ||
                         (bareName && _wcsicmp(fileName, name) == 0);
    if (!matches) continue;

    // SYNCHRONIZE as well, so that the wait below really waits for the end.
    ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process) continue;
    if (HWND window = FindProcessTopWindow(id)) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      Sleep(500);
    }
    uint32_t refused = TerminateProcess(process.get(), 0) ? 0 : LastErrorCode();
    const DWORD wait = WaitForSingleObject(process.get(), 1000);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) refused = 0;
    // A process that outlived its termination stays reported, whatever happens to the next.
    if (refused) result = refused;
  }
  return result;
}

HWND FindProcessTopWindow(DWORD processId) {
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    DWORD owner = 0;
    if (GetWindowThreadProcessId(window, &owner) && owner == processId) return window;
  }
  return nullptr;
}

uint32_t StartProgram(const wchar_t* program, const wchar_t* parameters, bool hidden,
                      DWORD waitMs, const volatile LONG* cancelRequested) {
  if (!program || !*program) return SETUP_E_INVALID_ARG;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;
  info.lpFile = program;
  info.lpParameters = parameters && *parameters ? parameters : L"";
  info.lpDirectory = nullptr;
  info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
  SetLastError(0);
  if (!ShellExecuteExW(&info)) {
    if (const DWORD error = GetLastError()) return error;
    // The shell's own code (SE_ERR_*) when it left no system error.
    const UINT_PTR code = reinterpret_cast<UINT_PTR>(info.hInstApp);
    return code > 0 && code <= 32 ? static_cast<uint32_t>(code) : SETUP_E_FAILED;
  }
  ScopedHandle process(info.hProcess);
  if (waitMs == 0 || !process) return 0;
  if (!cancelRequested) {
    WaitForSingleObject(process.get(), waitMs);
    return 0;
  }
  // The request is a flag, not an object to wait on: it is looked at between short waits,
  // so a program that never ends cannot hold the run.
  const ULONGLONG deadline = waitMs == INFINITE ? ~0ull : GetTickCount64() + waitMs;
  for (;;) {
    if (*cancelRequested == 1) return SETUP_E_CANCELLED;
    DWORD slice = kCancelCheckMs;
    if (waitMs != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return 0;
      if (deadline - now < slice) slice = static_cast<DWORD>(deadline - now);
    }
    if (WaitForSingleObject(process.get(), slice) != WAIT_TIMEOUT) return 0;
  }
}

}  // namespace zelvane
