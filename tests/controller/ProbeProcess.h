// Running the controller probe program as real processes and reading what they logged.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zelvane::testing {

// The probe program beside the test executable.
std::wstring ProbePath();
// Starts a program with arguments; ZELVANE_PROBE_LOG names logPath. Null handle on failure.
HANDLE StartProcess(const std::wstring& program, const std::wstring& arguments,
                    const std::wstring& logPath);
// Runs it to the end (at most timeoutMs); its exit code, or -1.
int RunProcess(const std::wstring& program, const std::wstring& arguments,
               const std::wstring& logPath, DWORD timeoutMs = 30000);
// The log's lines.
std::vector<std::string> ReadLog(const std::wstring& logPath);
// Waits until the log has a line containing text; true when it came within timeoutMs.
bool WaitForLogLine(const std::wstring& logPath, const std::string& text, DWORD timeoutMs,
                    std::string* line = nullptr);

}  // namespace zelvane::testing
