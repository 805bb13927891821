// Stand-in COM server that records its registrations instead of making them. Built twice:
// as a library (DllRegisterServer, DllUnregisterServer, for regsvr32) and as a program
// ("/RegServer", "/UnregServer" in any letter case). Each call appends one line to the file
// that the environment variable ZL_FA_COM_LOG names, or else to "<own path>.log":
//   library: "register|<tag>|show=<n>|<own path>|<command line of the hosting process>"
//   program: "<argument>|<tag>|show=<n>|<own path>|<own command line>"
// where show is the show command the process was started with (-1 when none was given) and
// tag is ZL_COM_TAG, the version the build carries.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#ifndef ZL_COM_TAG
#define ZL_COM_TAG "untagged"
#endif

namespace {

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], n, nullptr, nullptr);
  return bytes;
}

void Record(HMODULE module, const char* what) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(module, self, MAX_PATH);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  const std::string line = std::string(what) + "|" ZL_COM_TAG "|show=" + std::to_string(show) +
                           "|" + Utf8(self) + "|" + Utf8(GetCommandLineW()) + "\n";
  wchar_t named[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"ZL_FA_COM_LOG", named, MAX_PATH);
  const std::wstring log = n > 0 && n < MAX_PATH ? std::wstring(named) : std::wstring(self) + L".log";
  if (FILE* f = _wfopen(log.c_str(), L"ab")) {
    fwrite(line.data(), 1, line.size(), f);
    fclose(f);
  }
}

#ifdef ZL_COM_LIBRARY
HMODULE g_module = nullptr;
#endif

}  // namespace

#ifdef ZL_COM_LIBRARY

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  Record(g_module, "register");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  Record(g_module, "unregister");
  return S_OK;
}

#else

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    if (_wcsicmp(argv[i], L"/RegServer") == 0 || _wcsicmp(argv[i], L"/UnregServer") == 0) {
      Record(nullptr, Utf8(argv[i]).c_str());
      return 0;
    }
  }
  Record(nullptr, "no-argument");
  return 1;
}

#endif
