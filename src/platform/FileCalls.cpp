// The system's file calls shared by the file services (FileCalls.h), and the test seam that
// refuses moves.
#include "platform/FileCalls.h"

#include <cwchar>

#include "platform/FileReplacement.h"
#include "platform/LongPath.h"

namespace zelvane {

#ifdef ZELVANE_TEST_SEAM
namespace {
// Null lets every move through; when set, it is asked before each move and a nonzero answer
// refuses it.
MoveRefusalForTesting g_moveRefusalForTesting = nullptr;
}  // namespace

void SetMoveRefusalForTesting(MoveRefusalForTesting refusal) { g_moveRefusalForTesting = refusal; }
#endif

namespace filecalls {

bool JoinInto(wchar_t* out, size_t capacity, std::initializer_list<const wchar_t*> parts) {
  if (capacity == 0) return false;
  size_t used = 0;
  for (const wchar_t* part : parts) {
    const size_t n = wcslen(part);
    // Keeps one slot for the terminator: with capacity 5, "ab" then "cd" give used 4 and out[4]
    // the terminator, while "ab" then "abc" fail since 3 >= 5 - 2.
    if (n >= capacity - used) {
      // A failed join leaves an empty string rather than a cut-off path.
      out[0] = L'\0';
      return false;
    }
    wmemcpy(out + used, part, n);
    used += n;
  }
  out[used] = L'\0';
  return true;
}

DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(LongPath(path).c_str()); }
bool SetAttributes(const wchar_t* path, DWORD attributes) {
  return SetFileAttributesW(LongPath(path).c_str(), attributes) != FALSE;
}
bool Move(const wchar_t* from, const wchar_t* to, DWORD flags) {
#ifdef ZELVANE_TEST_SEAM
  if (g_moveRefusalForTesting) {
    // The seam's error becomes the last error, so callers see a refused move as a failed
    // MoveFileExW.
    if (const DWORD error = g_moveRefusalForTesting(from, to)) {
      SetLastError(error);
      return false;
    }
  }
#endif
  return MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), flags) != FALSE;
}
bool Copy(const wchar_t* from, const wchar_t* to) {
  return CopyFileW(LongPath(from).c_str(), LongPath(to).c_str(), FALSE) != FALSE;
}

bool PathExists(const wchar_t* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
bool Delete(const wchar_t* path) { return DeleteFileW(LongPath(path).c_str()) != FALSE; }

void RemoveWritten(const wchar_t* path) {
  // Saved first because the attribute change and deletion overwrite the last error.
  const DWORD error = GetLastError();
  SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  Delete(path);
  SetLastError(error);
}

bool IsDotEntry(const wchar_t* name) {
  return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

bool SplitLastName(const wchar_t* path, std::wstring* folder, std::wstring* name) {
  // Trailing backslashes go, but never below three characters, so a root such as "C:\" stays
  // whole.
  std::wstring full = UsualFormOfPath(FullPathOf(path));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  const size_t slash = full.find_last_of(L'\\');
  // A root fails here: in "C:\" the slash is the last character, leaving no name.
  if (slash == std::wstring::npos || slash + 1 >= full.size()) return false;
  *folder = full.substr(0, slash + 1);
  *name = full.substr(slash + 1);
  return true;
}

void MakeNormal(HANDLE entry) {
  // Zeroed times in FILE_BASIC_INFO leave the entry's timestamps unchanged; only the attributes
  // are set.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
}

}  // namespace filecalls
}  // namespace zelvane
