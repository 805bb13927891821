/*
 * Starts helper programs as separate processes after setting ZELVANE_PROBE_LOG in this process's
 * environment, runs them to an exit code within a timeout, and polls their log file for an
 * expected line.
 */
#include "ProbeProcess.h"

#include <sstream>

#include "support/TestSupport.h"

namespace zelvane::testing {

std::wstring ProbePath() { return HelperPath(L"zl_controller_probe.exe"); }

HANDLE StartProcess(const std::wstring& program, const std::wstring& arguments,
                    const std::wstring& logPath) {
  // The variable stays set in this process after the call, so later starts that pass no new path
  // keep the last logPath.
  SetEnvironmentVariableW(L"ZELVANE_PROBE_LOG", logPath.c_str());
  return StartProgram(program, arguments);
}

int RunProcess(const std::wstring& program, const std::wstring& arguments,
               const std::wstring& logPath, DWORD timeoutMs) {
  HANDLE process = StartProcess(program, arguments, logPath);
  if (!process) return -1;
  DWORD code = static_cast<DWORD>(-1);
  // On timeout the code stays -1. The process is left running and only its handle is closed.
  if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

std::vector<std::string> ReadLog(const std::wstring& logPath) {
  std::string text;
  std::vector<std::string> lines;
  if (!ReadBytes(logPath, &text)) return lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

bool WaitForLogLine(const std::wstring& logPath, const std::string& text, DWORD timeoutMs,
                    std::string* found) {
  const DWORD start = GetTickCount();
  // The do-while reads the log at least once, even when timeoutMs is 0. Each pass rereads the
  // whole file.
  do {
    for (const std::string& line : ReadLog(logPath)) {
      if (line.find(text) != std::string::npos) {
        if (found) *found = line;
        return true;
      }
    }
    Sleep(100);
  } while (GetTickCount() - start < timeoutMs);
  return false;
}

}  // namespace zelvane::testing
