// A slow step for setup scripts to start (StartProcess with Wait="true"):
//   --started <path>  written as soon as the program runs
//   --sleep <ms>      then waits this long
//   --done <path>     written at the end
// It ends with 0. Without arguments it ends at once.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

void Touch(const std::wstring& path) {
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, "ok", 2, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring started;
  std::wstring done;
  DWORD sleepMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    if (option == L"--started") started = argv[i + 1];
    else if (option == L"--done") done = argv[i + 1];
    else if (option == L"--sleep") sleepMs = wcstoul(argv[i + 1], nullptr, 10);
  }
  Touch(started);
  Sleep(sleepMs);
  Touch(done);
  return 0;
}
