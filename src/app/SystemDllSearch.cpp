// Where the setup's DLLs come from (SystemDllSearch.h).
#include "app/SystemDllSearch.h"

#include <windows.h>
#include <delayimp.h>

#include <initializer_list>
#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

HMODULE LoadFromSystemFolder(const char* name) {
  std::wstring wide;
  for (const char* c = name; *c; ++c) {
    if (static_cast<unsigned char>(*c) > 0x7F) return nullptr;  // no system DLL is named so
    wide.push_back(static_cast<wchar_t>(*c));
  }
  // The flag keeps the activation context's redirection (the manifest's common controls)
  // and searches the system folder, nothing else.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system that does not know the flag: the full path.
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder) + L"\\" + wide;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Called by the delay-load helper before it loads a DLL; what it returns is used instead.
FARPROC WINAPI LoadDelayedDll(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  return reinterpret_cast<FARPROC>(LoadFromSystemFolder(info->szDll));
}

}  // namespace

// The delay-load helper's hook (C linkage from its declaration in delayimp.h). Defined here,
// where main's call pulls this file into the link, so that the helper's library never
// supplies its empty default.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedDll;

namespace zelvane {

void RestrictDllSearchToSystemFolder() {
  const auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!restrict || !restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
  // Loaded now, while file-system redirection is on: the file, registry, deletion, process
  // and shortcut actions switch it off on the worker thread while they run, and a 32-bit
  // process on 64-bit Windows would then find the 64-bit DLLs of the native system folder on
  // a first call. Later calls find these already loaded. The names are those delay-loaded in
  // CMakeLists.txt but crypt32.dll: only the certificate actions call it, which leave
  // redirection on, so it waits for their first call (under Wine it brings bcrypt and GnuTLS
  // along, 3 MiB of every setup's memory).
  for (const char* name : {"version.dll", "msimg32.dll", "comctl32.dll"}) {
    LoadFromSystemFolder(name);
  }
}

}  // namespace zelvane
