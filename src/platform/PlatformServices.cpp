// Small operating-system services (PlatformServices.h): 64-bit detection, file-system
// redirection, token privileges, the OS version code, GUID and version text.
#include "platform/PlatformServices.h"

#include <windows.h>
#include <rpc.h>

#include <cstring>
#include <string>

namespace zelvane {

namespace {

#ifdef ZELVANE_TEST_SEAM
// Real means the actual system is queried. The other values make IsSystem64Bit and IsProcessWow64
// answer without asking it.
SystemKind g_systemKind = SystemKind::Real;
#endif

using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);
using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

// The one redirection slot of the process and the cached entry points.
PVOID g_redirectionSlot = nullptr;
// Filled on the first SwitchFsRedirection that needs it. It stays null when the lookup fails, so a
// later call tries again.
HMODULE g_kernel32 = nullptr;
// Left null if kernel32 lacks the export, and SwitchFsRedirection then does nothing.
Wow64DisableFn g_wow64Disable = nullptr;
Wow64RevertFn g_wow64Revert = nullptr;

// GetModuleHandleW only finds a module already loaded in the process; it loads nothing. The result
// is null when the module is absent or the name is not exported. The cast through void* converts
// between the FARPROC and the function-pointer type.
template <typename Fn>
Fn LookUp(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

// Uses GetNativeSystemInfo, looked up at run time, which reports the machine's architecture even
// to a 32-bit process under WOW64. When the function is absent the answer is false.
bool QueryNativeSystem64Bit() {
  auto getNativeSystemInfo = LookUp<GetNativeSystemInfoFn>(L"kernel32", "GetNativeSystemInfo");
  if (!getNativeSystemInfo) return false;
  SYSTEM_INFO info = {};
  getNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool QueryProcessWow64() {
  auto isWow64Process = LookUp<IsWow64ProcessFn>(L"kernel32", "IsWow64Process");
  if (!isWow64Process) return false;
  BOOL wow64 = FALSE;
  // A failing call counts as not WOW64, the same as when the function is absent.
  if (!isWow64Process(GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
}

}  // namespace

#ifdef ZELVANE_TEST_SEAM
void SetSystemKindForTesting(SystemKind kind) { g_systemKind = kind; }
SystemKind GetSystemKindForTesting() { return g_systemKind; }
#endif

bool IsSystem64Bit() {
#ifdef ZELVANE_TEST_SEAM
  // With the seam compiled in, every value except Real answers here. Wow64 implies a 64-bit
  // system.
  switch (g_systemKind) {
    case SystemKind::Native64:
    case SystemKind::Wow64:
      return true;
    case SystemKind::Native32:
      return false;
    case SystemKind::Real:
      break;
  }
#endif
  return QueryNativeSystem64Bit();
}

bool IsProcessWow64() {
#ifdef ZELVANE_TEST_SEAM
  switch (g_systemKind) {
    case SystemKind::Wow64:
      return true;
    case SystemKind::Native64:
    case SystemKind::Native32:
      return false;
    case SystemKind::Real:
      break;
  }
#endif
  return QueryProcessWow64();
}

// Does nothing on a 32-bit system, because there is no redirection to switch.
void SwitchFsRedirection(bool off) {
  if (!IsSystem64Bit()) return;
  if (!g_wow64Disable || !g_wow64Revert) {
    if (!g_kernel32) g_kernel32 = GetModuleHandleW(L"kernel32");
    if (!g_kernel32) return;
    g_wow64Disable = reinterpret_cast<Wow64DisableFn>(
        reinterpret_cast<void*>(GetProcAddress(g_kernel32, "Wow64DisableWow64FsRedirection")));
    g_wow64Revert = reinterpret_cast<Wow64RevertFn>(
        reinterpret_cast<void*>(GetProcAddress(g_kernel32, "Wow64RevertWow64FsRedirection")));
    if (!g_wow64Disable || !g_wow64Revert) return;
  }
  // The slot written by the disable call is the value the revert call reads back. A disable must
  // therefore come before the revert that is meant to undo it.
  if (off) {
    g_wow64Disable(&g_redirectionSlot);
  } else {
    g_wow64Revert(g_redirectionSlot);
  }
}

// Records whether it switched, so the destructor reverts only when the constructor disabled
// redirection on a 64-bit system.
ScopedFsRedirectionOff::ScopedFsRedirectionOff() : switched_(IsSystem64Bit()) {
  if (switched_) SwitchFsRedirection(true);
}

ScopedFsRedirectionOff::~ScopedFsRedirectionOff() {
  if (switched_) SwitchFsRedirection(false);
}

// Returns false for a null name, or when the token cannot be opened, the name cannot be looked up
// or the adjustment fails.
bool EnablePrivilege(const wchar_t* privilegeName, bool enable) {
  if (!privilegeName) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  bool ok = false;
  TOKEN_PRIVILEGES privileges = {};
  if (LookupPrivilegeValueW(nullptr, privilegeName, &privileges.Privileges[0].Luid)) {
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // Cleared first so that the check below sees only what AdjustTokenPrivileges leaves behind.
    SetLastError(ERROR_SUCCESS);
    if (AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
      // AdjustTokenPrivileges reports success even when the token does not hold the privilege.
      // ERROR_NOT_ALL_ASSIGNED is the only sign of that.
      ok = GetLastError() != ERROR_NOT_ALL_ASSIGNED;
    }
  }
  // The token opened above is closed on every path that follows.
  CloseHandle(token);
  return ok;
}

// Version 6.3 gives 0x603 and 6.2 gives 0x408. Every other pair is unknown, which sends
// GetOsVersionCode on to GetVersionExW.
uint32_t OsVersionCodeFromRtl(uint32_t major, uint32_t minor) {
  if (major == 10 && minor == 0) return 0x1000;
  if (major == 6 && minor == 3) return 0x603;
  if (major == 6 && minor == 2) return 0x408;
  return kOsVersionUnknown;
}

// The product type separates pairs that share a version number. For example, 5.2 on a workstation
// gives 0x121, the same code as 5.1. Servers at 6.0 and 6.1 both give 0x128.
uint32_t OsVersionCodeFromVersionInfo(uint32_t major, uint32_t minor, uint32_t platformId,
                                      uint8_t productType) {
  const bool workstation = productType == VER_NT_WORKSTATION;
  // 4.0 is split by platform id, and an id that is neither of these two gives unknown.
  if (major == 4 && minor == 0) {
    if (platformId == VER_PLATFORM_WIN32_NT) return 0x104;
    if (platformId == VER_PLATFORM_WIN32_WINDOWS) return 0x95;
    return kOsVersionUnknown;
  }
  if (major == 4 && minor == 10) return 0x98;
  if (major == 5 && minor == 0) return 0x120;
  if (major == 5 && minor == 1) return 0x121;
  if (major == 5 && minor == 2) return workstation ? 0x121 : 0x123;
  if (major == 6 && minor == 0) return workstation ? 0x225 : 0x128;
  if (major == 6 && minor == 1) return workstation ? 0x407 : 0x128;
  return kOsVersionUnknown;
}

uint32_t GetOsVersionCode() {
  // The lookup runs once per process. After that the cached pointer, possibly null, is reused.
  static RtlGetNtVersionNumbersFn rtlGetNtVersionNumbers = nullptr;
  static bool lookedUp = false;
  if (!lookedUp) {
    rtlGetNtVersionNumbers = LookUp<RtlGetNtVersionNumbersFn>(L"ntdll.dll", "RtlGetNtVersionNumbers");
    lookedUp = true;
  }
  if (rtlGetNtVersionNumbers) {
    DWORD major = 0, minor = 0, build = 0;
    rtlGetNtVersionNumbers(&major, &minor, &build);
    const uint32_t code = OsVersionCodeFromRtl(major, minor);
    // Only a pair that OsVersionCodeFromRtl recognises is returned. Any other pair falls back to
    // GetVersionExW.
    if (code != kOsVersionUnknown) return code;
  }
  OSVERSIONINFOEXW info = {};
  // The size of the EX structure tells GetVersionExW to fill wProductType as well, which
  // OsVersionCodeFromVersionInfo reads.
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return kOsVersionUnknown;
#pragma GCC diagnostic pop
  return OsVersionCodeFromVersionInfo(info.dwMajorVersion, info.dwMinorVersion,
                                      info.dwPlatformId, info.wProductType);
}

// buffer must hold kGuidTextBuffer characters. It is emptied first, so it holds an empty string
// when the text cannot be made, and lstrcpynA cuts and terminates a longer text.
void NewGuidString(char* buffer) {
  if (!buffer) return;
  buffer[0] = '\0';
  UUID uuid = {};
  UuidCreate(&uuid);
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&uuid, &text) == RPC_S_OK && text) {
    lstrcpynA(buffer, reinterpret_cast<const char*>(text), kGuidTextBuffer);
    // The text was allocated by the RPC runtime and is freed through it.
    RpcStringFreeA(&text);
  }
}

// An exact, case-sensitive match, so "OS64" is not a mark and null gives false.
bool IsOs64Mark(const wchar_t* osAttribute) {
  return osAttribute && std::wcscmp(osAttribute, L"os64") == 0;
}

// Only an item marked "os64" on a system that is not 64-bit is skipped. An unmarked item is never
// skipped.
bool SkippedByOsMark(const wchar_t* osAttribute) {
  return IsOs64Mark(osAttribute) && !IsSystem64Bit();
}

uint32_t RegistryViewFlag(bool key64) {
  // On a 32-bit system no view flag is passed, since it has only one registry view.
  if (!IsSystem64Bit()) return 0;
  return key64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

}  // namespace zelvane
