// HostSystem on Windows (HostSystem.h): the system's own wide calls for code pages, the
// language, paths, files and folder listings.
#include "platform/HostSystem.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/HostFileOpen.h"
#include "platform/LongPath.h"

namespace zelvane {

// The system's active ANSI code page, as GetACP reports it for this process.
uint32_t HostAnsiCodePage() { return GetACP(); }

uint16_t HostLanguageId() { return GetSystemDefaultLangID(); }

// Converts NUL-terminated text from codePage in two calls. The first call has no buffer and
// returns the length in wide characters, terminator included. The second call fills a buffer of
// that length. A null or empty text, or a null out, returns false and leaves out untouched.
bool HostToWide(const char* text, uint32_t codePage, std::wstring* out) {
  if (!text || !*text || !out) return false;
  const int count = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (count <= 0) return false;
  std::wstring buffer(static_cast<size_t>(count), L'\0');
  if (MultiByteToWideChar(codePage, 0, text, -1, &buffer[0], count) <= 0) return false;
  // Drops the terminator that count included: "abc" gives a count of 4 and a length of 3.
  buffer.resize(wcslen(buffer.c_str()));
  *out = std::move(buffer);
  return true;
}

// The reverse of HostToWide, sized the same way and also false on empty input. With no flags,
// characters the code page cannot hold are substituted without failing.
bool HostToMultiByte(const wchar_t* text, uint32_t codePage, std::string* out) {
  if (!text || !*text || !out) return false;
  const int count = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  std::string buffer(static_cast<size_t>(count), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, &buffer[0], count, nullptr, nullptr) <= 0) {
    return false;
  }
  buffer.resize(strlen(buffer.c_str()));
  *out = std::move(buffer);
  return true;
}

// Unlike HostToMultiByte, an empty text succeeds with an empty out. Any character that would not
// survive exactly makes the call fail, and out is written only after the sizing call passes.
bool HostToMultiByteExact(const wchar_t* text, uint32_t codePage, std::string* out) {
  if (!text || !out) return false;
  // UTF-8 and UTF-7 take no default-character flag; every other code page reports loss.
  const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
  const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(codePage, flags, text, -1, nullptr, 0, nullptr,
                                    utf ? nullptr : &lost);
  // lost is asked for only on non-UTF code pages. There, WC_NO_BEST_FIT_CHARS turns a character
  // with no exact mapping into the default character and sets lost, instead of picking a
  // lookalike.
  if (n <= 0 || lost) return false;
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text, -1, &(*out)[0], n, nullptr, nullptr);
  // n counts the terminator, so an empty text gives an n of 1 and an empty out.
  out->resize(static_cast<size_t>(n) - 1);
  return true;
}

// MB_ERR_INVALID_CHARS makes the sizing call return 0 on any sequence that is invalid in codePage,
// so nonzero means the bytes decode cleanly. A length of 0 also returns 0 and so reads as not
// text.
bool HostIsText(const char* bytes, size_t length, uint32_t codePage) {
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length),
                             nullptr, 0) != 0;
}

// Whenever the attributes cannot be read, whatever the reason, the path reports Missing.
HostPathKind HostPathKindOf(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return HostPathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? HostPathKind::Folder : HostPathKind::File;
}

// A result of MAX_PATH * 4 or more is the size the full path would need. So a path too long for
// the buffer comes back unchanged, as does any failure.
std::wstring HostFullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(buffer, n) : path;
}

// Adds a backslash only when folder does not already end in either slash: "C:\a" and "b" give
// "C:\a\b", and an empty folder gives "\b".
std::wstring HostJoinPath(const std::wstring& folder, const std::wstring& relative) {
  const bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  return separated ? folder + relative : folder + L"\\" + relative;
}

// The file system ignores letter case itself.
std::wstring HostFindPath(const std::wstring& folder, const std::wstring& relative) {
  return HostJoinPath(folder, relative);
}

// Compares case-insensitively, so "C:\A" and "c:\a" match. Separators and "." components are
// compared as text.
bool HostSamePathText(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Binary mode; write creates the file or truncates it.
FILE* OpenHostFile(const std::wstring& path, bool write) {
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
}

uint32_t LastHostFileError() { return GetLastError(); }

// The result of DeleteFileW is discarded.
void HostDeleteFile(const std::wstring& path) { DeleteFileW(path.c_str()); }

// MOVEFILE_COPY_ALLOWED lets a move to another volume copy and then delete. On failure, error
// receives the system's code when it is given.
bool HostMoveReplacing(const std::wstring& from, const std::wstring& to, uint32_t* error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return true;
  }
  if (error) *error = GetLastError();
  return false;
}

// items is cleared first, so a false return leaves it empty or holding the entries read before the
// listing stopped.
bool HostListFolder(const std::wstring& folder, std::vector<HostFolderItem>* items) {
  items->clear();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(HostJoinPath(folder, L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    HostFolderItem item{name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
    // Joins the two halves: high 1 and low 5 give 4294967301.
    item.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    // Symbolic links and junctions are name surrogates; what they name gives the size.
    item.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (data.dwReserved0 & 0x20000000);
    WIN32_FILE_ATTRIBUTE_DATA target;
    // If the target's attributes cannot be read, the link keeps its own folder flag and size.
    if (item.link && GetFileAttributesExW(HostJoinPath(folder, name).c_str(), GetFileExInfoStandard, &target)) {
      item.folder = (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      item.size = static_cast<uint64_t>(target.nFileSizeHigh) << 32 | target.nFileSizeLow;
    }
    // Folders report size 0, whether found directly or through a link.
    if (item.folder) item.size = 0;
    items->push_back(item);
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which may set its own error. Any code other than ERROR_NO_MORE_FILES
  // means the listing stopped early.
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return complete;
}

// Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens files and folders alike, only to name them. The
// result is empty when the path cannot be opened.
std::wstring HostRealPath(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::wstring();
  const std::wstring real = UsualFormOfPath(FinalPathOf(file));
  CloseHandle(file);
  return real;
}

}  // namespace zelvane
