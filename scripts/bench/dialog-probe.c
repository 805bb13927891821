/* Starts a setup the way a double click does (no switches) and measures how long it takes
 * until its dialog offers the Install button: a visible top-level window of that process
 * whose Install button is visible and enabled. Then it clicks Cancel and waits for the
 * process to end, so that the run leaves nothing installed and nothing running.
 *   dialog-probe.exe <timeout ms> <setup.exe> [arguments...]
 * Prints one line on stdout:
 *   window_ms=<n> dialog_ms=<n> exit=<code> verdict=<ok|exited-early|no-dialog|hung>
 * window_ms is the first visible top-level window of the process (it may still be empty),
 * dialog_ms the Install button; both count from just before CreateProcess, so the probe's
 * own start under Wine is not in them. -1 stands for "never". Exit status 0 for ok, else 1.
 * The control identifiers come from the setup's own resource.h (compiled with -I). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "probe.h"
#include "resource.h"

struct search {
  DWORD pid;
  HWND any_window;
  HWND dialog;
};

static BOOL CALLBACK visit(HWND window, LPARAM data) {
  struct search* s = (struct search*)data;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s->pid || !IsWindowVisible(window)) return TRUE;
  if (!s->any_window) s->any_window = window;
  /* FindWindow can see the dialog before its controls are there or shown. */
  HWND button = GetDlgItem(window, IDC_INSTALL);
  if (button && IsWindowVisible(button) && IsWindowEnabled(button)) {
    s->dialog = window;
    return FALSE;
  }
  return TRUE;
}

static double ms_since(LARGE_INTEGER start, LARGE_INTEGER frequency) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: dialog-probe.exe <timeout ms> <setup.exe> [arguments...]\n");
    return 2;
  }
  const DWORD timeout_ms = (DWORD)wcstoul(argv[1], NULL, 10);
  static wchar_t line[32768];
  line[0] = 0;
  for (int i = 2; i < argc; ++i) append_argument(line, sizeof line / sizeof line[0], argv[i]);

  LARGE_INTEGER frequency, start;
  QueryPerformanceFrequency(&frequency);
  PROCESS_INFORMATION process;
  if (!start_timed(argv[2], line, &process, &start)) {
    fprintf(stderr, "dialog-probe: cannot start the setup: error %lu\n", GetLastError());
    printf("window_ms=-1 dialog_ms=-1 exit=-1 verdict=not-started\n");
    return 1;
  }

  struct search s = {process.dwProcessId, NULL, NULL};
  double window_ms = -1, dialog_ms = -1;
  const char* verdict = "ok";
  for (;;) {
    EnumWindows(visit, (LPARAM)&s);
    if (s.any_window && window_ms < 0) window_ms = ms_since(start, frequency);
    if (s.dialog) {
      dialog_ms = ms_since(start, frequency);
      break;
    }
    /* A short wait: the figure should not be rounded up by the poll, but the setup shares
       the machine with this loop. */
    if (WaitForSingleObject(process.hProcess, 2) == WAIT_OBJECT_0) {
      verdict = "exited-early";
      break;
    }
    if (ms_since(start, frequency) > timeout_ms) {
      verdict = "no-dialog";
      break;
    }
  }

  if (s.dialog) {
    HWND cancel = GetDlgItem(s.dialog, IDC_CANCEL);
    DWORD_PTR ignored = 0;
    if (cancel) SendMessageTimeoutW(cancel, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  }
  if (WaitForSingleObject(process.hProcess, s.dialog ? 30000 : 0) != WAIT_OBJECT_0) {
    /* Still there after Cancel (or after the time ran out): end it, so the run ends. */
    if (s.dialog) verdict = "hung";
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  printf("window_ms=%.1f dialog_ms=%.1f exit=%lu verdict=%s\n", window_ms, dialog_ms,
         (unsigned long)code, verdict);
  fflush(stdout);
  return strcmp(verdict, "ok") == 0 ? 0 : 1;
}
