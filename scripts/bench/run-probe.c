/* Times one program from inside Wine, from just before CreateProcess until the process has
 * ended, so that Wine's own start and stop (the prefix's boot, its services, the server's
 * linger) are not in the figure. With --window it first opens a window of its own, which
 * starts Wine's desktop process the way Windows always has one running. Either way it waits a
 * second first, so that the program timed finds Wine started (and the desktop there), as a
 * program on Windows finds the system.
 *   run-probe.exe [--window] <program> [arguments...]
 * Prints one line on stdout:
 *   run_ms=<n> exit=<code>
 * and ends with the program's exit code (255 if it could not be started). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "probe.h"

/* Long enough for the processes that Wine starts with a prefix, and for the desktop after a
 * window, to have finished starting on this machine. */
enum { kSettleMs = 1000 };

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  HWND window = NULL;
  if (argc > 1 && wcscmp(argv[1], L"--window") == 0) {
    window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, NULL, NULL, GetModuleHandleW(NULL), NULL);
    if (!window) {
      fprintf(stderr, "run-probe: cannot open a window: error %lu\n", GetLastError());
      return 255;
    }
    first = 2;
  }
  if (argc <= first) {
    fprintf(stderr, "usage: run-probe.exe [--window] <program> [arguments...]\n");
    return 255;
  }
  static wchar_t line[32768];
  line[0] = 0;
  for (int i = first; i < argc; ++i) append_argument(line, sizeof line / sizeof line[0], argv[i]);
  /* A fixed pause, the same for every program, so that it falls out of the net times. */
  Sleep(kSettleMs);

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  PROCESS_INFORMATION process;
  if (!start_timed(NULL, line, &process, &start)) {
    fprintf(stderr, "run-probe: cannot start the program: error %lu\n", GetLastError());
    printf("run_ms=-1 exit=-1\n");
    return 255;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (window) DestroyWindow(window);
  printf("run_ms=%.1f exit=%lu\n",
         (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart,
         (unsigned long)code);
  fflush(stdout);
  return (int)code;
}
