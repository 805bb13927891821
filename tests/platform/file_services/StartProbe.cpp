// A program that only tells that it ran, and with which token: writes "<its own path>.ran"
// holding "debug=1" when SeDebugPrivilege is enabled in its token, else "debug=0".
#include <windows.h>

#include <string>
#include <vector>

namespace {

bool DebugPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID debug = {};
  DWORD size = 0;
  // This first call only reports the needed size; the second call fills a buffer of that size, and
  // any failure, including an unknown privilege name, reports not enabled.
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  // At least one byte, so data() points at real storage even when the size query left size at
  // zero.
  std::vector<unsigned char> buffer(size ? size : 1);
  bool enabled = false;
  if (LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug) &&
      GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
      // The LUID parts are compared one by one because the structure has no equality operator; a
      // privilege that is present but disabled gives false.
      if (entry.Luid.LowPart == debug.LowPart && entry.Luid.HighPart == debug.HighPart) {
        enabled = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A result of MAX_PATH means the path was truncated, so no trace is written beside a cut-off
  // name.
  if (length == 0 || length >= MAX_PATH) return 2;
  const std::wstring trace = std::wstring(self) + L".ran";
  const std::string text = DebugPrivilegeEnabled() ? "debug=1" : "debug=0";
  // CREATE_ALWAYS replaces a trace left by an earlier run.
  HANDLE file = CreateFileW(trace.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD put = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(file);
  return 0;
}
