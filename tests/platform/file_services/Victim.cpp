// Stand-in for an installed program that runs while its file is replaced or ended.
//   --window          owns a top-level window (not shown); WM_CLOSE ends the program with 7
//   --marker <path>   writes <path>.ready once running and <path>.closed when WM_CLOSE arrives
//   --report <path>   writes how it was started (show command, parameters, current folder),
//                     then ends with 3; ZL_VICTIM_REPORT names the file when no option does
//   --sleep <ms>      waits this long before the report
//   --life <ms>       ends on its own with 5 after this long (default 60000), so that a
//                     failed test leaves nothing running for long
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring g_marker;

void WriteUtf8(const std::wstring& path, const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], n, nullptr, nullptr);
  // Written under another name first, so a reader never sees half a report.
  const std::wstring partial = path + L".part";
  FILE* f = _wfopen(partial.c_str(), L"wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE && !g_marker.empty()) WriteUtf8(g_marker + L".closed", L"closed");
  if (message == WM_DESTROY) {
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool window = false;
  std::wstring report;
  DWORD sleepMs = 0;
  UINT lifeMs = 60000;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--window") window = true;
    else if (arg == L"--marker" && hasValue) g_marker = argv[++i];
    else if (arg == L"--report" && hasValue) report = argv[++i];
    else if (arg == L"--sleep" && hasValue) sleepMs = wcstoul(argv[++i], nullptr, 10);
    else if (arg == L"--life" && hasValue) lifeMs = wcstoul(argv[++i], nullptr, 10);
  }
  if (report.empty()) {
    wchar_t fromEnvironment[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ZL_VICTIM_REPORT", fromEnvironment, MAX_PATH) < MAX_PATH) {
      report = fromEnvironment;
    }
  }

  if (!report.empty()) {
    Sleep(sleepMs);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    WriteUtf8(report, L"show=" + std::to_wstring(show) + L"\nargs=" +
                          PathGetArgsW(GetCommandLineW()) + L"\ncwd=" + folder + L"\n");
    return 3;
  }

  if (window) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"ZelvaneTestVictim";
    RegisterClassW(&windowClass);
    CreateWindowExW(0, windowClass.lpszClassName, L"Zelvane test victim", WS_OVERLAPPEDWINDOW,
                    0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
  }
  SetTimer(nullptr, 0, lifeMs, nullptr);
  if (!g_marker.empty()) WriteUtf8(g_marker + L".ready", L"ready");

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) return 5;
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
