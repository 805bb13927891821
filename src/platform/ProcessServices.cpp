// Process routines (ProcessServices.h): ending the processes started from an executable,
// finding a process's top-level window and starting a program through the shell.
#include "platform/ProcessServices.h"

#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramSearch.h"
#include "platform/ScopedHandle.h"
#include "platform/SecureTemp.h"
#include "platform/ThreadSync.h"

namespace zelvane {

namespace {

// Enables a privilege of the process token for as long as it lives, then gives the token back
// the state it had. Every program the process starts meanwhile inherits the token as it is,
// so the time is kept to the work that needs it; one holder at a time, or one thread's
// restore could take the privilege from under another.
class ScopedPrivilege {
 public:
  explicit ScopedPrivilege(const wchar_t* name) : hold_(Lock()) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
      return;
    }
    token_.Reset(token);
    TOKEN_PRIVILEGES wanted = {};
    if (!LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) return;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = 0;
    SetLastError(ERROR_SUCCESS);
    // previous_ lists what the call changed: nothing when the privilege was enabled already.
    adjusted_ = AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof(previous_), &previous_,
                                      &size) &&
                GetLastError() == ERROR_SUCCESS;
  }
  ~ScopedPrivilege() {
    if (adjusted_ && previous_.PrivilegeCount) {
      AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
  }
  ScopedPrivilege(const ScopedPrivilege&) = delete;
  ScopedPrivilege& operator=(const ScopedPrivilege&) = delete;

 private:
  static ThreadLock& Lock() {
    static ThreadLock lock;
    return lock;
  }
  std::lock_guard<ThreadLock> hold_;
  ScopedHandle token_;
  TOKEN_PRIVILEGES previous_ = {};
  bool adjusted_ = false;
};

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

std::wstring EnvironmentText(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return std::wstring();
  std::wstring text(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, &text[0], needed);
  text.resize(length < needed ? length : 0);
  return text;
}

std::wstring CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, &folder[0]);
  folder.resize(length < needed ? length : 0);
  return folder;
}

// The full path of a program named without a folder, from the system folder, the Windows
// folder and PATH, never from the current or temporary folder (ProgramSearch.h); a name
// without an extension is tried with ".exe". ERROR_FILE_NOT_FOUND when none of them has it.
uint32_t FindBareProgram(const wchar_t* name, std::wstring* path) {
  wchar_t systemFolder[MAX_PATH] = {};
  wchar_t windowsFolder[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  const UINT windowsLength = GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH) systemFolder[0] = L'\0';
  if (windowsLength == 0 || windowsLength >= MAX_PATH) windowsFolder[0] = L'\0';
  std::vector<std::wstring> excluded = {CurrentFolder(), TempFolderPath()};
  const std::wstring search = ProgramSearchPath(systemFolder, windowsFolder,
                                                EnvironmentText(L"PATH"), excluded);
  if (search.empty()) return ERROR_FILE_NOT_FOUND;
  const wchar_t* extension = *PathFindExtensionW(name) ? nullptr : L".exe";
  for (DWORD capacity = MAX_PATH;;) {
    std::wstring found(capacity, L'\0');
    const DWORD length = SearchPathW(search.c_str(), name, extension, capacity, &found[0], nullptr);
    if (length == 0) return ERROR_FILE_NOT_FOUND;
    if (length < capacity) {
      found.resize(length);
      *path = std::move(found);
      return 0;
    }
    capacity = length + 1;
  }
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

  // Opening other users' and the system's processes needs it; only for as long as that takes.
  const ScopedPrivilege debug(L"SeDebugPrivilege");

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
  // The shell would look for a name without a folder in the current folder first.
  std::wstring found;
  if (IsBareProgramName(program)) {
    if (const uint32_t result = FindBareProgram(program, &found)) return result;
    program = found.c_str();
  }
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
