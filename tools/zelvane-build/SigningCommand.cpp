// SigningCommand: the user's signing command (--sign "<command with {file}>") run on the finished
// installer before it is moved into place (SigningCommand.h).
#include "zelvane-build/SigningCommand.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "script/DualString.h"
#else
#include <sys/wait.h>
#endif

namespace zelvane::build {

// Expands a user's signing command and runs it through the platform's shell. The caller quotes the
// installer's path with QuoteForShell and puts it in place of each {file} with
// ExpandSigningCommand. It then hands the result to RunSigningCommand, which returns the command's
// exit code, or -1 if the command did not run.
bool ExpandSigningCommand(const std::string& command, const std::string& quotedPath,
                          std::string* expanded) {
  static const std::string kMark = "{file}";
  expanded->clear();
  bool found = false;
  size_t from = 0;
  // The search runs over command, not over the output, so a {file} inside the path stays as it is.
  // "sign {file}" with path 'a b' gives "sign 'a b'".
  for (size_t at; (at = command.find(kMark, from)) != std::string::npos; from = at + kMark.size()) {
    expanded->append(command, from, at - from);
    expanded->append(quotedPath);
    found = true;
  }
  expanded->append(command, from, std::string::npos);
  return found;
}

bool QuoteForShell(const std::string& path, std::string* quoted) {
#ifdef _WIN32
  if (path.find_first_of("%\"") != std::string::npos) return false;
  *quoted = "\"" + path + "\"";
#else
  *quoted = "'";
  // Each ' closes the quotes, adds an escaped quote and reopens them, so it's becomes 'it'\''s'.
  for (char c : path) {
    if (c == '\'') {
      *quoted += "'\\''";
    } else {
      *quoted += c;
    }
  }
  *quoted += "'";
#endif
  return true;
}

int RunSigningCommand(const std::string& expanded) {
  // Flushing first keeps this program's output ahead of the command's.
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef _WIN32
  // cmd.exe /s /c "<command>": the outer quotes go, the command's own stay as written.
  wchar_t shell[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"COMSPEC", shell, MAX_PATH);
  std::wstring command;
  ToWide(expanded.c_str(), kCodePageUtf8, &command);
  // GetEnvironmentVariableW returns 0 when COMSPEC is unset, and the needed size when it is too
  // long; both fall back to cmd.exe.
  std::wstring line = L"\"" + std::wstring(n > 0 && n < MAX_PATH ? shell : L"cmd.exe") +
                      L"\" /s /c \"" + command + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
#else
  const int status = std::system(expanded.c_str());
  // A shell that could not start, or a command ended by a signal, counts as not run.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#endif
}

}  // namespace zelvane::build
