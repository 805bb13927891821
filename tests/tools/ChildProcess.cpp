/*
 * Runs a program with its standard output and error redirected into two files in a temporary
 * folder, waits for it up to a time-out, and then reads both files back into a ProgramRun. The
 * file handles are inheritable and go to the child through STARTUPINFOW, so the child writes
 * straight into the files. They are closed at the end of the inner block, before the files are
 * read.
 */
#include "ChildProcess.h"

#include "platform/ScopedHandle.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

namespace {

HANDLE InheritableFile(const std::wstring& path) {
  // bInheritHandle TRUE lets CreateProcessW, called with inheritance on, pass this handle to the
  // child; shared read and write access keeps the file openable while the child holds it.
  SECURITY_ATTRIBUTES security{sizeof(security), nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      DWORD timeoutMs) {
  ProgramRun run;
  TempDir capture;
  const std::wstring outPath = capture / L"stdout.txt";
  const std::wstring errPath = capture / L"stderr.txt";
  {
    ScopedHandle out(InheritableFile(outPath));
    ScopedHandle err(InheritableFile(errPath));
    // On any failure before the child starts, run keeps its defaults: finished false and exit code
    // 0xFFFFFFFF.
    if (out.get() == INVALID_HANDLE_VALUE || err.get() == INVALID_HANDLE_VALUE) return run;

    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
      return run;
    }
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle threadHandle(process.hThread);
    // After a time-out, finished stays false and the exit code read below is the 1 given to
    // TerminateProcess, if the process ends within the extra five seconds.
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 5000);
    } else {
      run.finished = true;
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
  }
  ReadBytes(outPath, &run.out);
  ReadBytes(errPath, &run.err);
  return run;
}

}  // namespace zelvane::testing
