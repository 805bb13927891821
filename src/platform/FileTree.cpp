// Folder trees (FileTree.h): making folder chains, copying a tree's contents and removing a
// tree through the handles of checked folders (LinkGuard.h).
#include "platform/FileTree.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/EngineCodes.h"
#include "platform/FileCalls.h"
#include "platform/FileReplacement.h"
#include "platform/LastErrorCode.h"
#include "platform/LinkGuard.h"
#include "platform/LongPath.h"
#include "platform/RestartOperations.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

using namespace filecalls;

namespace {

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

}  // namespace zelvane
