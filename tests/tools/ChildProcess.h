// Running a program the way a build script does, with its exit code and what it wrote to
// stdout and stderr (captured through files). Used to test zelvane-build as a black box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zelvane::testing {

struct ProgramRun {
  bool finished = false;      // false: could not start, or still running at the time-out
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;            // stdout bytes
  std::string err;            // stderr bytes
};

// Runs program with the arguments (each quoted) and waits at most timeoutMs; a program still
// running then is ended.
ProgramRun RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      DWORD timeoutMs = 60000);

}  // namespace zelvane::testing
