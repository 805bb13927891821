/*
 * Implements the shared test helpers: scratch folders that remove themselves, UTF-8 conversion,
 * whole-file reads and writes, a recursive delete that works past the classic path limit, sorted
 * folder listings, paths taken from CTest's environment and mapped through Wine's drive Z:, and
 * process starts with retries. RemoveTree serves both TempDir's construction and its destruction.
 * The only state kept is TempDir's name counter.
 */
#include "support/TestSupport.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/LongPath.h"

namespace zelvane::testing {

TempDir::TempDir() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // One counter for all TempDirs of the process, raised atomically, so two folders of one process
  // get different names (zltest_1234_1, then zltest_1234_2); the process id keeps parallel test
  // processes apart. GetTempPathW ends its path with a backslash, so the name is appended
  // directly.
  static LONG counter = 0;
  wchar_t name[64];
  swprintf(name, 64, L"zltest_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
  path_ = std::wstring(temp) + name;
  // Clears a folder left under the same name by an earlier process that had the same id.
  RemoveTree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // With length -1 the count includes the terminating null, so the string is sized n and then cut
  // by one: "abc" gives n = 4 and three bytes.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(n - 1);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
  out.resize(n - 1);
  return out;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  // The write result is kept apart from the close, so a failed close, where buffered data may be
  // lost, also gives false.
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  bytes->clear();
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes->append(buffer, n);
  // A read error ends the loop like the end of the file, so a partial read still returns true.
  fclose(f);
  return true;
}

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  // Two unreadable files compare equal through this marker.
  if (!ReadBytes(path, &bytes)) return "<unreadable>";
  return bytes;
}

bool FileExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& path) {
  // At any length: some tests install below folders past the classic path limit.
  WIN32_FIND_DATAW data;
  // Every path handed to the file calls goes through ExtendedLengthPath, while child stays plain
  // so the recursion keeps building on it.
  HANDLE find = FindFirstFileW(ExtendedLengthPath(path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Folders are emptied before the RemoveDirectoryW at the end, which fails on a folder with
        // anything left; all failures are ignored.
        RemoveTree(child);
      } else {
        // A read-only file cannot be deleted, so its attributes are reset first.
        SetFileAttributesW(ExtendedLengthPath(child).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(ExtendedLengthPath(child).c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(ExtendedLengthPath(path).c_str());
}

std::vector<std::wstring> ListFolder(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // FindFirstFileW gives no guaranteed order; sorting makes the result comparable across runs.
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring PathFromEnvironment(const wchar_t* name) {
  // CTest passes Unix paths; Wine maps them through drive Z:.
  wchar_t unixPath[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, unixPath, 1024);
  if (length == 0 || length >= 1024) return L"";
  std::wstring path = L"Z:";
  for (const wchar_t* p = unixPath; *p; ++p) path.push_back(*p == L'/' ? L'\\' : *p);
  return path;
}

std::wstring TestDataDir() { return PathFromEnvironment(L"ZELVANE_TEST_DATA"); }

std::wstring I686BuildDir() { return PathFromEnvironment(L"ZELVANE_I686_DIR"); }

std::wstring SetupExeUnderTest(const std::wstring& builtHere) {
  const std::wstring shipped = PathFromEnvironment(L"ZELVANE_SETUP_EXE");
  return shipped.empty() ? builtHere : shipped;
}

bool SetupRunsAsWow64() {
  // Only whether the variable is set counts: with no buffer the call returns the size needed,
  // which is nonzero for any value, even one PathFromEnvironment refuses.
  return GetEnvironmentVariableW(L"ZELVANE_SETUP_EXE", nullptr, 0) != 0;
}

bool IsWow64Program(HANDLE process) {
  BOOL wow64 = FALSE;
  // A failed call counts as not WoW64.
  return IsWow64Process(process, &wow64) && wow64;
}

std::wstring HelperPath(const std::wstring& fileName) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  // Cuts after the last backslash and keeps it, so fileName joins the executable's folder.
  folder.erase(folder.find_last_of(L'\\') + 1);
  return folder + fileName;
}

std::string HelperBytes(const std::wstring& fileName) { return Bytes(HelperPath(fileName)); }

HANDLE StartProgram(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command = L"\"" + program + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // Wine fails the call when a new process dies while Wine itself starts it, before any of
  // the program's code runs; rare, and it says nothing of the program, so it is retried.
  // Each failure stays in the output.
  constexpr int kAttempts = 3;
  DWORD error = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // CreateProcessW may write into the command line, so it gets the string's own buffer; no
    // handles are inherited.
    if (CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
      // Only the process handle goes to the caller; the thread handle is closed here.
      CloseHandle(process.hThread);
      return process.hProcess;
    }
    error = GetLastError();
    std::fprintf(stderr, "CreateProcess of %s, attempt %d: error %lu\n", ToUtf8(program).c_str(),
                 attempt, static_cast<unsigned long>(error));
    if (attempt < kAttempts) Sleep(200);
  }
  // fprintf and Sleep may change the last error, so the last attempt's error is set again for the
  // caller.
  SetLastError(error);
  return nullptr;
}

}  // namespace zelvane::testing
