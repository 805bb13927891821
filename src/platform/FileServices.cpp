#include "platform/FileServices.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <new>
#include <vector>

#include "platform/LastErrorCode.h"
#include "platform/LinkGuard.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessServices.h"
#include "platform/RestartState.h"
#include "platform/SetupLog.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

namespace {

#ifdef ZELVANE_TEST_SEAM
const wchar_t* g_windowsDirectoryForTesting = nullptr;
MoveRefusalForTesting g_moveRefusalForTesting = nullptr;
#endif

// Joins the parts into out; false, with out emptied, when they do not fit with the
// terminator. Never hands on a shortened path.
bool JoinInto(wchar_t* out, size_t capacity, std::initializer_list<const wchar_t*> parts) {
  if (capacity == 0) return false;
  size_t used = 0;
  for (const wchar_t* part : parts) {
    const size_t n = wcslen(part);
    if (n >= capacity - used) {
      out[0] = L'\0';
      return false;
    }
    wmemcpy(out + used, part, n);
    used += n;
  }
  out[used] = L'\0';
  return true;
}

// Registers a move (or, with no target, a deletion) for the next restart and lets the run
// know that something now waits for it.
bool ScheduleForRestart(const wchar_t* path, const wchar_t* target) {
  const LongPath from(path);
  const std::wstring to = target ? ExtendedLengthPath(target) : std::wstring();
  if (!MoveFileExW(from.c_str(), target ? to.c_str() : nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return false;
  }
  NoteRestartRequired();
  if (target) {
    Log(LogMessage::kRestartMove, {Utf8FromWide(path), Utf8FromWide(target)});
  } else {
    Log(LogMessage::kRestartDelete, {Utf8FromWide(path)});
  }
  return true;
}

DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(LongPath(path).c_str()); }
bool SetAttributes(const wchar_t* path, DWORD attributes) {
  return SetFileAttributesW(LongPath(path).c_str(), attributes) != FALSE;
}
bool Move(const wchar_t* from, const wchar_t* to, DWORD flags) {
#ifdef ZELVANE_TEST_SEAM
  if (g_moveRefusalForTesting) {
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

// Removes a file written to replace another that could not go in; the error being reported
// stays the last one.
void RemoveWritten(const wchar_t* path) {
  const DWORD error = GetLastError();
  SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  Delete(path);
  SetLastError(error);
}

// Makes the new file beside the destination ("<destination>~zlvnew") with write: one that
// fails (a full disk) leaves the old file as it was, and what follows is renames only.
uint32_t WriteBeside(const wchar_t* destination, const std::function<bool(const wchar_t*)>& write,
                     std::wstring* written) {
  *written = std::wstring(destination) + kReplacementSuffix;
  RemoveWritten(written->c_str());
  if (write(written->c_str())) return 0;
  const uint32_t error = LastErrorCode();
  RemoveWritten(written->c_str());
  return error;
}

bool IsDotEntry(const wchar_t* name) {
  return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// The extension as _wsplitpath gives it: from the last '.' of the last component.
bool HasExeExtension(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  }
  const wchar_t* dot = wcsrchr(name, L'.');
  return dot && _wcsicmp(dot, L".exe") == 0;
}

// The first discard name beside destination that is free; false when none is.
bool FindFreeDiscardName(const wchar_t* destination, std::wstring* out) {
  std::vector<wchar_t> name(wcslen(destination) + 32);
  for (unsigned n = 1; n <= 0x7FFFFFFFu; ++n) {
    if (!FormatDiscardName(destination, n, name.data(), name.size())) return false;
    if (!PathExists(name.data())) {
      *out = name.data();
      return true;
    }
  }
  return false;
}

uint32_t DeferredRemovalFolder(const wchar_t* path, wchar_t* out, size_t outChars) {
  wchar_t windowsDir[kPathBufferChars] = {};
#ifdef ZELVANE_TEST_SEAM
  if (g_windowsDirectoryForTesting) {
    if (!JoinInto(windowsDir, kPathBufferChars, {g_windowsDirectoryForTesting}))
      return SETUP_E_BUFFER_TOO_SMALL;
  } else
#endif
  {
    const UINT n = GetSystemWindowsDirectoryW(windowsDir, kPathBufferChars);
    if (n == 0) return LastErrorCode();
    if (n >= kPathBufferChars) return SETUP_E_BUFFER_TOO_SMALL;
  }
  wchar_t moduleDrive = L'\0';
  if (path[1] != L':') {
    const std::wstring modulePath = UsualFormOfPath(ModuleFilePath());
    if (modulePath.empty()) return LastErrorCode();
    moduleDrive = modulePath[0];
  }
  return ComposeDeferredRemovalFolder(path, windowsDir, moduleDrive, out, outChars)
             ? 0
             : SETUP_E_BUFFER_TOO_SMALL;
}

// The folder and the last name of a path; false for a path without both.
bool SplitLastName(const wchar_t* path, std::wstring* folder, std::wstring* name) {
  std::wstring full = UsualFormOfPath(FullPathOf(path));
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  const size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 >= full.size()) return false;
  *folder = full.substr(0, slash + 1);
  *name = full.substr(slash + 1);
  return true;
}

// Makes an entry opened for FILE_WRITE_ATTRIBUTES normal, so that a read-only one can go.
void MakeNormal(HANDLE entry) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
}

// An entry of a listing: its name and attributes.
struct Listed {
  std::wstring name;
  DWORD attributes;
};

// Attributes that keep an entry from being deleted until they are cleared.
constexpr DWORD kKeepingAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// What a checked folder holds, read through its handle.
bool ListEntries(HANDLE folder, std::vector<Listed>* entries) {
  // On the heap: a deep tree lists one folder per level of the recursion.
  std::vector<ULONGLONG> buffer(2048);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)))) {
      return GetLastError() == ERROR_NO_MORE_FILES;
    }
    kind = FileIdBothDirectoryInfo;
    for (const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (!IsDotEntry(name.c_str())) entries->push_back({std::move(name), entry->FileAttributes});
      if (!entry->NextEntryOffset) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Opens an entry of a checked folder for removal. A folder that someone holds without
// delete sharing is opened without DELETE, so that at least what it holds can go (the
// folder itself then waits for the restart).
uint32_t OpenForRemoval(const CheckedFolder& folder, const std::wstring& name, ScopedHandle* entry,
                        EntryKind* kind, std::wstring* finalPath) {
  const uint32_t result =
      OpenCheckedEntry(folder, name, DELETE | FILE_LIST_DIRECTORY | FILE_WRITE_ATTRIBUTES, entry,
                       kind, finalPath);
  if (result != ERROR_SHARING_VIOLATION && result != ERROR_ACCESS_DENIED) return result;
  const uint32_t listed = OpenCheckedEntry(folder, name, FILE_LIST_DIRECTORY, entry, kind, finalPath);
  return listed == 0 && *kind == EntryKind::kFolder ? 0 : result;
}

// Removes what a checked folder holds, each entry opened through the folder's handle: a
// link goes itself, never what it points to; a link that the system follows without
// showing it (Wine) stays, and the answer is kRefusedLinkError. What is in use is left to
// the next restart as DeleteFileOrDefer and DeleteTree do.
uint32_t DeleteContents(const CheckedFolder& folder, const std::wstring& path) {
  std::vector<Listed> entries;
  if (!ListEntries(folder.handle.get(), &entries)) return LastErrorCode();
  uint32_t refused = 0;
  for (const Listed& listed : entries) {
    const std::wstring& name = listed.name;
    const std::wstring child = path + L"\\" + name;
    ScopedHandle entry;
    EntryKind kind;
    std::wstring finalPath;
    const uint32_t opened = OpenForRemoval(folder, name, &entry, &kind, &finalPath);
    if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND) continue;
    if (opened) {
      // Held by someone: by path, as before, each under its own checks.
      if (IsDirectoryPath(child.c_str())) {
        if (DeleteTree(child.c_str()) == kRefusedLinkError) refused = kRefusedLinkError;
      } else if (DeleteFileOrDefer(child.c_str()) == kRefusedLinkError) {
        refused = kRefusedLinkError;
      }
      continue;
    }
    switch (kind) {
      case EntryKind::kHiddenLink:
        refused = kRefusedLinkError;
        break;
      case EntryKind::kLink:
        if (DeleteByHandle(entry.get()) != 0) {
          entry.Reset();
          ScheduleForRestart(child.c_str(), nullptr);
        }
        break;
      case EntryKind::kFolder: {
        CheckedFolder inner;
        inner.handle.Reset(entry.Release());
        inner.finalPath = finalPath;
        if (DeleteContents(inner, child) == kRefusedLinkError) {
          refused = kRefusedLinkError;
          break;
        }
        if (listed.attributes & kKeepingAttributes) MakeNormal(inner.handle.get());
        if (DeleteByHandle(inner.handle.get()) != 0) {
          inner.handle.Reset();
          ScheduleForRestart(child.c_str(), nullptr);
        }
        break;
      }
      case EntryKind::kFile:
        // The listing already tells whether the file must be made normal first.
        if (listed.attributes & kKeepingAttributes) MakeNormal(entry.get());
        if (DeleteByHandle(entry.get()) != 0) {
          entry.Reset();
          if (DeleteFileOrDefer(child.c_str()) == kRefusedLinkError) refused = kRefusedLinkError;
        }
        break;
    }
  }
  return refused;
}

}  // namespace

#ifdef ZELVANE_TEST_SEAM
void SetWindowsDirectoryForTesting(const wchar_t* directory) {
  g_windowsDirectoryForTesting = directory;
}
void SetMoveRefusalForTesting(MoveRefusalForTesting refusal) { g_moveRefusalForTesting = refusal; }
#endif

bool IsDirectoryPath(const wchar_t* path) {
  if (!path || !*path) return false;
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t CreateDirectoryChain(const wchar_t* path) {
  if (!path) return SETUP_E_INVALID_ARG;
  const size_t length = wcslen(path);
  if (length < 4) return SETUP_E_INVALID_ARG;

  // Any '.' in the text marks a file name, so "App 2.0\bin" stops at "App 2.0".
  size_t keep = length;
  bool appendSlash = path[length - 1] != L'\\';
  if (wcschr(path, L'.')) {
    const wchar_t* lastSlash = wcsrchr(path, L'\\');
    if (lastSlash) {
      keep = static_cast<size_t>(lastSlash - path) + 1;
      appendSlash = false;
    } else {
      appendSlash = true;
    }
  }
  std::wstring work(path, keep);
  if (appendSlash) work += L'\\';
  // Each folder is opened or made below the one before it, never through a link that
  // others control (LinkGuard.h).
  return CreateCheckedFolderChain(work);
}

std::wstring NormalizeDirectoryPath(const wchar_t* path) {
  std::wstring text = path ? path : L"";
  text += L'\\';
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'\\') {
      out += L'\\';
      i += 2;
    } else {
      out += text[i++];
    }
  }
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

uint32_t CopyTree(const wchar_t* source, const wchar_t* destination) {
  if (!source || !*source || !destination || !*destination) return SETUP_E_INVALID_ARG;
  if (!PathExists(source)) return ERROR_FILE_NOT_FOUND;
  if (!IsDirectoryPath(source)) return SETUP_E_INVALID_ARG;

  const std::wstring from = NormalizeDirectoryPath(source);
  const std::wstring to = NormalizeDirectoryPath(destination);
  // A copy into its own subfolder would grow without end, one level per pass.
  const std::wstring fullFrom = NormalizeDirectoryPath(FullPathOf(from).c_str());
  const std::wstring fullTo = NormalizeDirectoryPath(FullPathOf(to).c_str());
  if (fullTo.size() >= fullFrom.size() &&
      CompareStringOrdinal(fullTo.c_str(), static_cast<int>(fullFrom.size()), fullFrom.c_str(),
                           static_cast<int>(fullFrom.size()), TRUE) == CSTR_EQUAL) {
    return SETUP_E_INVALID_ARG;
  }

  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW(LongPath(from + L"*").c_str(), &data));
  if (!find.valid()) return LastErrorCode();
  do {
    if (IsDotEntry(data.cFileName)) continue;
    const std::wstring s = from + data.cFileName;
    const std::wstring d = to + data.cFileName;
    uint32_t result;
    if (IsDirectoryPath(s.c_str())) {
      // With the trailing backslash the chain makes the folder itself even when its path
      // holds a '.', which would otherwise be taken for a file name.
      result = CreateDirectoryChain((d + L"\\").c_str());
      if (result == 0) result = CopyTree(s.c_str(), d.c_str());
    } else {
      result = CopyFileReplacing(s.c_str(), d.c_str(), false);
    }
    if (result) return result;
  } while (FindNextFileW(find.get(), &data));
  return 0;
}

uint32_t CopyFileReplacing(const wchar_t* source, const wchar_t* destination,
                           bool compareVersions) {
  if (!source || !*source || !destination || !*destination) return SETUP_E_INVALID_ARG;
  if (!PathExists(source)) return ERROR_FILE_NOT_FOUND;
  if (IsDirectoryPath(source) || IsDirectoryPath(destination)) return SETUP_E_INVALID_ARG;

  if (!PathExists(destination)) {
    return Copy(source, destination) ? 0 : LastErrorCode();
  }
  if (compareVersions) {
    FileVersion sourceVersion;
    FileVersion destinationVersion;
    if (ReadFileVersion(source, &sourceVersion) == 0 &&
        ReadFileVersion(destination, &destinationVersion) == 0 &&
        CompareVersions(sourceVersion, destinationVersion) < 0) {
      return 0;
    }
  }
  std::wstring written;
  if (const uint32_t error = WriteBeside(destination, [&](const wchar_t* to) { return Copy(source, to); },
                                         &written)) {
    return error;
  }
  return ReplaceWithWrittenFile(written.c_str(), destination);
}

bool CopyOpenFile(void* from, const wchar_t* to) {
  ScopedHandle out(CreateFileW(LongPath(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return false;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t position = 0;
  for (;;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return false;
      got = 0;
    }
    if (got == 0) break;
    position += got;
    DWORD put = 0;
    if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr)) return false;
    if (put != got) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  }
  return CloseHandle(out.Release()) != FALSE;
}

uint32_t CopyOpenFileReplacing(void* source, const wchar_t* destination, bool compareVersions) {
  if (!source || !destination || !*destination) return SETUP_E_INVALID_ARG;
  if (IsDirectoryPath(destination)) return SETUP_E_INVALID_ARG;
  if (!PathExists(destination)) {
    if (CopyOpenFile(source, destination)) return 0;
    const uint32_t error = LastErrorCode();
    RemoveWritten(destination);
    return error;
  }
  std::wstring written;
  if (const uint32_t error = WriteBeside(
          destination, [&](const wchar_t* to) { return CopyOpenFile(source, to); }, &written)) {
    return error;
  }
  if (compareVersions) {
    FileVersion writtenVersion;
    FileVersion destinationVersion;
    if (ReadFileVersion(written.c_str(), &writtenVersion) == 0 &&
        ReadFileVersion(destination, &destinationVersion) == 0 &&
        CompareVersions(writtenVersion, destinationVersion) < 0) {
      RemoveWritten(written.c_str());
      return 0;
    }
  }
  return ReplaceWithWrittenFile(written.c_str(), destination);
}

uint32_t ReplaceWithWrittenFile(const wchar_t* written, const wchar_t* destination) {
  if (!written || !*written || !destination || !*destination) return SETUP_E_INVALID_ARG;
  SetAttributes(destination, FILE_ATTRIBUTE_NORMAL);
  if (HasExeExtension(destination)) KillProcessesByPath(destination);
  if (Move(written, destination, MOVEFILE_REPLACE_EXISTING)) return 0;

  // In use. The old file is never deleted before the new one is in its place: a deletion
  // while someone holds the file with delete sharing only marks it, the name stays taken,
  // and the old file would vanish later with the new one nowhere.
  std::wstring aside;
  if (!FindFreeDiscardName(destination, &aside)) {
    RemoveWritten(written);
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  if (Move(destination, aside.c_str(), 0)) {
    if (Move(written, destination, 0)) {
      // Goes now, or when its last user lets go of it, or at the next restart.
      if (DeleteFileOrDefer(aside.c_str()) != 0) ScheduleForRestart(aside.c_str(), nullptr);
      return 0;
    }
    const uint32_t error = LastErrorCode();
    // The old file back in its place; should even that fail, both files stay as they are.
    if (Move(aside.c_str(), destination, 0)) RemoveWritten(written);
    return error;
  }

  // Not even a rename is allowed now (open without delete sharing): the old file leaves at
  // the next restart and the new one follows it in.
  DeleteFileOrDefer(destination);
  if (!PathExists(destination) && Move(written, destination, 0)) return 0;
  if (!Move(written, aside.c_str(), 0)) {
    const uint32_t error = LastErrorCode();
    // Kept when the old file has gone already: then it is the only copy left.
    if (PathExists(destination)) RemoveWritten(written);
    return error;
  }
  // The restart deletes before it moves, in the order registered.
  if (!ScheduleForRestart(destination, nullptr)) return LastErrorCode();
  if (!ScheduleForRestart(aside.c_str(), destination)) return LastErrorCode();
  return 0;
}

uint32_t DeleteFileOrDefer(const wchar_t* path) {
  if (!path || wcslen(path) < 4) return SETUP_E_INVALID_ARG;
  std::wstring folderPath;
  std::wstring name;
  if (!SplitLastName(path, &folderPath, &name)) return PathExists(path) ? SETUP_E_INVALID_ARG : 0;
  CheckedFolder folder;
  uint32_t result = OpenCheckedFolder(folderPath, &folder);
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
  if (result) return result;
  {
    ScopedHandle entry;
    EntryKind kind;
    result = OpenCheckedEntry(folder, name, DELETE | FILE_WRITE_ATTRIBUTES, &entry, &kind);
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
    if (result == 0) {
      // Deleting through the handle of a link the system followed would delete its target.
      if (kind == EntryKind::kHiddenLink) return kRefusedLinkError;
      if (kind == EntryKind::kFolder || IsDirectoryPath(path)) return SETUP_E_INVALID_ARG;
      MakeNormal(entry.get());
      if (DeleteByHandle(entry.get()) == 0) return 0;
    } else if (result != ERROR_SHARING_VIOLATION && result != ERROR_ACCESS_DENIED) {
      return result;
    }
  }

  // In use: carried away to a name of its own and deleted at the next restart.
  SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  wchar_t carrier[kPathBufferChars];
  if (const uint32_t failed = DeferredRemovalFolder(path, carrier, kPathBufferChars)) return failed;
  // GetTempFileNameW takes a folder of at most MAX_PATH - 14 characters and writes at most
  // MAX_PATH: the Windows TEMP folder or a drive root always fits.
  wchar_t tempName[MAX_PATH];
  if (!GetTempFileNameW(carrier, L"_@", 0, tempName)) return LastErrorCode();

  if (!Move(path, tempName, MOVEFILE_REPLACE_EXISTING)) {
    if (!DeleteFileW(tempName)) return LastErrorCode();
    if (!ScheduleForRestart(path, tempName)) return LastErrorCode();
  }
  if (!ScheduleForRestart(tempName, nullptr)) return LastErrorCode();
  return 0;
}

uint32_t DeleteTree(const wchar_t* path) {
  if (!path || !*path) return SETUP_E_INVALID_ARG;
  std::wstring folderPath;
  std::wstring name;
  if (!SplitLastName(path, &folderPath, &name)) return SETUP_E_INVALID_ARG;
  CheckedFolder folder;
  uint32_t result = OpenCheckedFolder(folderPath, &folder);
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
  if (result) return result;

  ScopedHandle entry;
  EntryKind kind;
  std::wstring finalPath;
  result = OpenForRemoval(folder, name, &entry, &kind, &finalPath);
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
  if (result == 0) {
    if (kind == EntryKind::kHiddenLink) return kRefusedLinkError;
    if (kind == EntryKind::kFolder) {
      CheckedFolder tree;
      tree.handle.Reset(entry.Release());
      tree.finalPath = finalPath;
      // A link left in place keeps the folder: nothing of it waits for the restart either.
      if (const uint32_t refused = DeleteContents(tree, folderPath + name)) return refused;
      entry.Reset(tree.handle.Release());
    }
    // A link goes itself, never what it points to.
    if (kind != EntryKind::kFile) {
      MakeNormal(entry.get());
      if (DeleteByHandle(entry.get()) == 0) return 0;
    }
    entry.Reset();
  }
  SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  if (!RemoveDirectoryW(LongPath(path).c_str()) && !ScheduleForRestart(path, nullptr)) {
    return LastErrorCode();
  }
  return 0;
}

uint32_t ReadFileVersion(const wchar_t* path, FileVersion* version) {
  if (!path || !*path || !version) return SETUP_E_INVALID_ARG;

  DWORD ignored = 0;
  const LongPath file(path);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return LastErrorCode();
  std::vector<BYTE> block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return LastErrorCode();

  WORD language = 0x0409;
  WORD codePage = 0x04B0;
  void* data = nullptr;
  UINT length = 0;
  SetLastError(0);
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length) && data &&
      length >= 4) {
    DWORD translation;
    memcpy(&translation, data, sizeof(translation));
    language = LOWORD(translation);
    codePage = HIWORD(translation);
  } else if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) {
    return GetLastError() ? GetLastError() : SETUP_E_NO_DATA;
  }

  wchar_t key[256];
  _snwprintf(key, 255, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
  key[255] = L'\0';
  data = nullptr;
  length = 0;
  SetLastError(0);
  if (!VerQueryValueW(block.data(), key, &data, &length) || !data || length == 0) {
    return GetLastError() ? GetLastError() : SETUP_E_NO_DATA;
  }
  const wchar_t* text = static_cast<const wchar_t*>(data);
  const std::wstring fileVersion(text, wcsnlen(text, length));

  uint64_t packed = 0;
  if (!ParseVersionText(fileVersion.c_str(), &packed)) return SETUP_E_NO_DATA;
  for (int i = 0; i < 4; ++i) {
    version->field[i] = static_cast<uint32_t>((packed >> (48 - 16 * i)) & 0xFFFF);
  }
  return 0;
}

int CompareVersions(const FileVersion& a, const FileVersion& b) {
  auto fold = [](const FileVersion& v) {
    return ((static_cast<uint64_t>(v.field[0]) * 65536 + v.field[1]) * 65536 + v.field[2]) *
               65536 +
           v.field[3];
  };
  const uint64_t x = fold(a);
  const uint64_t y = fold(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

bool FormatDiscardName(const wchar_t* destination, unsigned n, wchar_t* out, size_t outChars) {
  wchar_t reversed[16];
  int count = 0;
  do {
    reversed[count++] = static_cast<wchar_t>(L'0' + n % 10);
    n /= 10;
  } while (n);
  wchar_t digits[16];
  for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  digits[count] = L'\0';
  return JoinInto(out, outChars, {destination, L"_Discard_", digits});
}

bool ComposeDeferredRemovalFolder(const wchar_t* path, const wchar_t* windowsDir,
                                  wchar_t moduleDrive, wchar_t* out, size_t outChars) {
  if (outChars) out[0] = L'\0';
  if (!path || !*path || !windowsDir) return false;
  // Exactly the same unit: "c:\..." does not count as the Windows volume "C:\...".
  if (path[0] == windowsDir[0]) return JoinInto(out, outChars, {windowsDir, L"\\TEMP\\"});
  const wchar_t root[] = {path[1] == L':' ? path[0] : moduleDrive, L':', L'\\', L'\0'};
  return JoinInto(out, outChars, {root});
}

}  // namespace zelvane
