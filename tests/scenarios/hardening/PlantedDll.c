/* Stands in for a system DLL (crypt32.dll, msimg32.dll, ...) that someone has placed beside
   the setup. It exports nothing; a process that loads it leaves a mark: the file
   "<DLL name>-<process id>.loaded" in the folder that ZELVANE_PLANTED_MARKS names. */
#include <windows.h>

#include <wchar.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t folder[MAX_PATH];
  wchar_t module[MAX_PATH];
  const DWORD folderLength = GetEnvironmentVariableW(L"ZELVANE_PLANTED_MARKS", folder, MAX_PATH);
  const DWORD moduleLength = GetModuleFileNameW(instance, module, MAX_PATH);
  if (folderLength == 0 || folderLength >= MAX_PATH || moduleLength == 0 ||
      moduleLength >= MAX_PATH) {
    return TRUE;
  }
  const wchar_t* name = wcsrchr(module, L'\\');
  name = name ? name + 1 : module;
  wchar_t mark[2 * MAX_PATH + 32];
  swprintf(mark, sizeof(mark) / sizeof(mark[0]), L"%ls\\%ls-%lu.loaded", folder, name,
           (unsigned long)GetCurrentProcessId());
  HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
