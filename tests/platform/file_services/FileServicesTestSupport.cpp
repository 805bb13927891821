/*
 * Supports the file service tests: reads and rewrites the Session Manager's
 * PendingFileRenameOperations value, starts and ends helper processes, waits for marker files, and
 * reaches paths through the "\\?\" form. ReadPendingRenames parses the stored string pairs into
 * PendingRename records, and TouchingMask picks those under given prefixes plus those acting on
 * their targets. PendingRenamesTouching and ForgetPendingRenames both filter by that mask; the
 * latter also writes the remaining operations back. FileHolder drives a ChildProcess through
 * marker files: .ready after start, .release written by the test, then .done before the holder
 * exits.
 */
#include "FileServicesTestSupport.h"

#include <cwchar>

#include "support/TestSupport.h"

namespace zelvane::testing {

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";

std::wstring Undecorate(const std::wstring& raw, bool* replaceExisting) {
  std::wstring text = raw;
  if (replaceExisting) *replaceExisting = false;
  if (!text.empty() && text[0] == L'!') {
    if (replaceExisting) *replaceExisting = true;
    text.erase(0, 1);
  }
  if (text.rfind(L"\\??\\", 0) == 0) text.erase(0, 4);
  return text;
}

// Only prepends the prefix, so "C:\x" becomes "\\?\C:\x"; the path must already be absolute for
// that form to work.
std::wstring LongForm(const std::wstring& path) { return L"\\\\?\\" + path; }

bool WritePendingRenames(const std::vector<PendingRename>& renames) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return false;
  LONG status;
  // An empty list deletes the value rather than storing an empty multi-string; a value that is
  // already absent counts as success.
  if (renames.empty()) {
    status = RegDeleteValueW(key, kPendingValue);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    std::wstring data;
    for (const PendingRename& rename : renames) {
      data += rename.rawSource;
      data += L'\0';
      data += rename.rawTarget;
      data += L'\0';
    }
    data += L'\0';
    status = RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool IsTouching(const PendingRename& rename, const std::vector<std::wstring>& prefixes) {
  for (const std::wstring& prefix : prefixes) {
    if (StartsWithNoCase(rename.source, prefix)) return true;
    // An empty target (a deletion) is never matched, not even by an empty prefix.
    if (!rename.target.empty() && StartsWithNoCase(rename.target, prefix)) return true;
  }
  return false;
}

// Indexes of the touching operations, and of those acting on what they moved a file to.
std::vector<bool> TouchingMask(const std::vector<PendingRename>& all,
                               const std::vector<std::wstring>& prefixes) {
  std::vector<bool> mask(all.size(), false);
  std::vector<std::wstring> movedTo;
  for (size_t i = 0; i < all.size(); ++i) {
    if (IsTouching(all[i], prefixes)) {
      mask[i] = true;
      if (!all[i].target.empty()) movedTo.push_back(all[i].target);
    }
  }
  // Second pass: an operation whose source equals, ignoring case, a target moved by a touching
  // operation is also taken wherever it sits, so for A→B then B→C both are taken; only this one
  // step of a chain is followed.
  for (size_t i = 0; i < all.size(); ++i) {
    for (const std::wstring& target : movedTo) {
      if (_wcsicmp(all[i].source.c_str(), target.c_str()) == 0) mask[i] = true;
    }
  }
  return mask;
}

}  // namespace

bool CopyHelper(const std::wstring& fileName, const std::wstring& path) {
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  CreateDirectoryW(folder.c_str(), nullptr);
  // FALSE lets the copy overwrite an existing file; the folder's creation result is ignored, so an
  // existing folder does not stop the copy.
  return CopyFileW(HelperPath(fileName).c_str(), path.c_str(), FALSE) != FALSE;
}

// Compares only the first prefix.size() characters, ignoring case; an empty prefix matches any
// text.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::vector<PendingRename> ReadPendingRenames() {
  std::vector<PendingRename> renames;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return renames;
  DWORD type = 0;
  DWORD bytes = 0;
  std::wstring data;
  // The first query only asks for the size in bytes; an absent or empty value leaves data empty
  // and yields no operations.
  if (RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      bytes > 0) {
    data.resize(bytes / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                         &bytes) != ERROR_SUCCESS) {
      // After a failed read, the cleared string is refilled with nulls by the resize below, which
      // the parser reads as an empty source and stops at once.
      data.clear();
    }
    data.resize(bytes / sizeof(wchar_t));
  }
  RegCloseKey(key);

  // Pairs of strings; a deletion's target is an empty string, so this is no plain multi-string.
  size_t position = 0;
  // Returns the text from position up to the next null (or the end) and steps past it; it fails
  // only once position reaches the end, so an empty string between two nulls comes back as empty
  // text.
  auto next = [&](std::wstring* out) {
    if (position >= data.size()) return false;
    const size_t end = data.find(L'\0', position);
    const size_t stop = end == std::wstring::npos ? data.size() : end;
    *out = data.substr(position, stop - position);
    position = stop + 1;
    return true;
  };
  std::wstring source;
  std::wstring target;
  // An empty source ends the list (the closing extra null); a missing last target is read as a
  // deletion.
  while (next(&source) && !source.empty()) {
    if (!next(&target)) target.clear();
    PendingRename rename;
    rename.rawSource = source;
    rename.rawTarget = target;
    rename.source = Undecorate(source, nullptr);
    // Only the target carries the "!" decoration, so replaceExisting is taken from it.
    rename.target = Undecorate(target, &rename.replaceExisting);
    renames.push_back(rename);
  }
  return renames;
}

std::vector<PendingRename> PendingRenamesTouching(const std::vector<std::wstring>& prefixes) {
  const std::vector<PendingRename> all = ReadPendingRenames();
  const std::vector<bool> mask = TouchingMask(all, prefixes);
  std::vector<PendingRename> touching;
  for (size_t i = 0; i < all.size(); ++i) {
    if (mask[i]) touching.push_back(all[i]);
  }
  return touching;
}

void ForgetPendingRenames(const std::vector<std::wstring>& prefixes) {
  const std::vector<PendingRename> all = ReadPendingRenames();
  const std::vector<bool> mask = TouchingMask(all, prefixes);
  std::vector<PendingRename> kept;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!mask[i]) {
      kept.push_back(all[i]);
      continue;
    }
    // Files carried away now ("_@*.tmp" beside the Windows TEMP folder or in a root).
    const std::wstring& moved = all[i].target.empty() ? all[i].source : all[i].target;
    const size_t slash = moved.find_last_of(L'\\');
    if (slash != std::wstring::npos && moved.compare(slash + 1, 2, L"_@") == 0) {
      SetFileAttributesW(moved.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(moved.c_str());
    }
  }
  // The value is rewritten only when something was dropped; the write's result is ignored.
  if (kept.size() != all.size()) WritePendingRenames(kept);
}

// A process that is still running is ended with exit code 99 and waited on for up to 5 s before
// both handles close; a default-constructed object or a failed start has a null hProcess and
// closes nothing.
ChildProcess::~ChildProcess() {
  if (info_.hProcess) {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
}

bool ChildProcess::Start(const std::wstring& exe, const std::wstring& arguments,
                         const std::wstring& marker) {
  // commandLine is a modifiable copy because CreateProcessW needs a writable buffer; the quoted
  // exe goes first as argv[0].
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  if (!marker.empty()) commandLine += L" --marker \"" + marker + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info_)) {
    return false;
  }
  // Without a marker it succeeds once the process exists; with one it waits up to 20 s for
  // <marker>.ready and, on timeout, returns false while the process keeps running.
  return marker.empty() || WaitForFile(marker + L".ready", 20000);
}

bool ChildProcess::Running() const {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD ChildProcess::WaitExitCode(DWORD ms) const {
  // With no process it reports STILL_ACTIVE, as GetExitCodeProcess also does when the wait times
  // out.
  if (!info_.hProcess) return STILL_ACTIVE;
  WaitForSingleObject(info_.hProcess, ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

FileHolder::FileHolder(const std::wstring& file, const std::wstring& markerStem)
    : marker_(markerStem) {
  // The marker is passed to Start, so started_ is true only after the holder has written .ready.
  started_ = process_.Start(HelperPath(L"zl_fs_holder.exe"), L"--hold \"" + file + L"\"", marker_);
}

std::string FileHolder::ReadFirst() const { return Bytes(marker_ + L".ready"); }

std::string FileHolder::Release() {
  // The .release file is what ends the holder's wait; then .done is awaited for up to 20 s, and
  // the exit for up to 20 s more.
  WriteBytes(marker_ + L".release", "");
  if (!WaitForFile(marker_ + L".done", 20000)) return "<no answer>";
  process_.WaitExitCode(20000);
  return Bytes(marker_ + L".done");
}

bool WaitForFile(const std::wstring& path, DWORD ms) {
  // Polls every 20 ms, checking the deadline after each miss, so it can overrun ms by about one
  // poll.
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (!FileExists(path)) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

bool CreateFolderLong(const std::wstring& path) {
  // An existing folder counts as success; GetLastError is read only when CreateDirectoryW failed,
  // because || short-circuits.
  return CreateDirectoryW(LongForm(path).c_str(), nullptr) ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFileLong(const std::wstring& path, const std::string& bytes) {
  return WriteBytes(LongForm(path), bytes);
}

bool ExistsLong(const std::wstring& path) {
  return GetFileAttributesW(LongForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTreeLong(const std::wstring& path) { RemoveTree(LongForm(path)); }

HANDLE HoldOpen(const std::wstring& path) {
  // Returns INVALID_HANDLE_VALUE, not null, on failure; the caller owns the handle and must close
  // it.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace zelvane::testing
