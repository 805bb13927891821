/* What the benchmark's probes share: their command lines and the timed start of the program
 * they watch. Included by each probe, which is built from its one source file. */
#ifndef ZELVANE_BENCH_PROBE_H
#define ZELVANE_BENCH_PROBE_H

#include <windows.h>
#include <stddef.h>
#include <wchar.h>

/* Appends one argument, quoted by the rules CommandLineToArgvW undoes where it has to be:
 * cmd takes "/c" and what follows as they are written. */
static void append_argument(wchar_t* line, size_t room, const wchar_t* arg) {
  size_t n = wcslen(line);
  if (n && n + 1 < room) line[n++] = L' ';
  if (*arg && !wcspbrk(arg, L" \t\"")) {
    for (const wchar_t* p = arg; *p && n + 1 < room; ++p) line[n++] = *p;
    line[n] = 0;
    return;
  }
  if (n + 1 < room) line[n++] = L'"';
  for (const wchar_t* p = arg; *p && n + 3 < room; ++p) {
    size_t slashes = 0;
    while (p[slashes] == L'\\') ++slashes;
    if (slashes) {
      /* Backslashes only need doubling before a quote (also the closing one). */
      int before_quote = p[slashes] == L'"' || p[slashes] == 0;
      for (size_t i = 0; i < slashes * (before_quote ? 2 : 1) && n + 3 < room; ++i) line[n++] = L'\\';
      p += slashes - 1;
      continue;
    }
    if (*p == L'"') line[n++] = L'\\';
    line[n++] = *p;
  }
  if (n + 1 < room) line[n++] = L'"';
  line[n] = 0;
}

/* Starts the program, reading the performance counter just before; the thread's handle is
 * closed. */
static BOOL start_timed(const wchar_t* program, wchar_t* line, PROCESS_INFORMATION* process,
                        LARGE_INTEGER* start) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof(startup));
  startup.cb = sizeof(startup);
  ZeroMemory(process, sizeof(*process));
  QueryPerformanceCounter(start);
  if (!CreateProcessW(program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, process)) {
    return FALSE;
  }
  CloseHandle(process->hThread);
  return TRUE;
}

#endif
