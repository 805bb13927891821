// A 32-bit program that reports what WoW64 shows it: run as
//   zl_wow64_probe.exe <file name> <key name>
// it writes the file into the system folder and the key under HKLM\SOFTWARE, both as any
// 32-bit program would name them, and exits 0 only when it runs under WoW64 on a 64-bit
// processor (10 + step otherwise). Where the writes landed is for its caller to check.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || sizeof(void*) != 4) return 10;
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return 11;
  SYSTEM_INFO native;
  GetNativeSystemInfo(&native);
  if (native.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_AMD64) return 12;

  wchar_t path[MAX_PATH];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + 2 + lstrlenW(argv[1]) >= MAX_PATH) return 13;
  lstrcatW(path, L"\\");
  lstrcatW(path, argv[1]);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 14;
  DWORD written = 0;
  WriteFile(file, "probe", 5, &written, NULL);
  CloseHandle(file);

  wchar_t key[MAX_PATH] = L"SOFTWARE\\";
  if (lstrlenW(argv[2]) + 10 >= MAX_PATH) return 15;
  lstrcatW(key, argv[2]);
  HKEY handle = NULL;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, KEY_WRITE, NULL, &handle, NULL) != ERROR_SUCCESS) {
    return 16;
  }
  RegCloseKey(handle);
  return 0;
}
