/* The benchmark's floor for window programs: it creates one window and ends. Under Wine a
   program's first window starts the desktop process (explorer), which a console program such
   as cmd never needs and which, on Windows, is always running already; the installers, all
   window programs, have their net times taken against this floor. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)previous;
  (void)command_line;
  (void)show;
  HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, NULL, NULL, instance, NULL);
  if (!window) return 1;
  DestroyWindow(window);
  return 0;
}
