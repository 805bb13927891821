// The program a test's scheduled task starts: writes its process id into the marker file
// named on its command line (the argument ending in ".txt"), then stays alive for the number
// of seconds given as a numeric argument (default 60), so the task can be seen running and
// ended. Every argument is examined, argv[0] too: Wine's scheduler service hands the task's
// parameters over without the program name in front.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace {

bool EndsWithTxt(const wchar_t* text) {
  const size_t length = std::wcslen(text);
  return length > 4 && _wcsicmp(text + length - 4, L".txt") == 0;
}

bool IsNumber(const wchar_t* text) {
  if (!*text) return false;
  for (; *text; ++text) {
    if (!std::iswdigit(*text)) return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* marker = nullptr;
  int seconds = 60;
  for (int i = 0; i < argc; ++i) {
    if (!marker && EndsWithTxt(argv[i])) marker = argv[i];
    if (IsNumber(argv[i])) seconds = _wtoi(argv[i]);
  }
  if (!marker) return 2;
  FILE* file = _wfopen(marker, L"wb");
  if (!file) return 3;
  std::fprintf(file, "%lu", GetCurrentProcessId());
  std::fclose(file);
  Sleep(static_cast<DWORD>(seconds) * 1000);
  return 0;
}
