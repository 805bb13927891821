// The link guard's walk (LinkGuard.h): paths opened one component at a time relative to
// the folder before, through NtCreateFile, links gone through only when LinkTrust.h allows,
// folders created with protection where others may write, and the folders checked in this
// run remembered.
#include "platform/LinkGuard.h"

#include <windows.h>
#include <sddl.h>
#include <winternl.h>

#include <cwchar>
#include <mutex>
#include <unordered_map>

#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/ThreadSync.h"

namespace zelvane {

namespace {

// The owner and DACL of what is created under a folder others may write: Administrators
// own it, and nobody but them and SYSTEM may change it or its entries.
constexpr wchar_t kCreatedFolderSecurity[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

// NtCreateFile's disposition and option values (ntifs.h).
constexpr ULONG kFileOpen = 1;
constexpr ULONG kFileCreate = 2;
constexpr ULONG kDirectoryFile = 0x00000001;
constexpr ULONG kSynchronousIo = 0x00000020;
constexpr ULONG kForBackupIntent = 0x00004000;
constexpr ULONG kOpenReparsePoint = 0x00200000;
constexpr NTSTATUS kObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);

constexpr DWORD kFolderAccess =
    SYNCHRONIZE | FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// NtCreateFile and the translation of its answers, from ntdll.
struct NtCalls {
  NtCreateFileCall createFile = nullptr;
  StatusToErrorCall statusToError = nullptr;

  NtCalls() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll) {
      createFile = reinterpret_cast<NtCreateFileCall>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
      statusToError = reinterpret_cast<StatusToErrorCall>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
  }
};

const NtCalls& TheNtCalls() {
  static const NtCalls calls;
  return calls;
}

uint32_t ErrorOf(NTSTATUS status) {
  const NtCalls& calls = TheNtCalls();
  const uint32_t error = calls.statusToError ? calls.statusToError(status) : 0;
  return error ? error : ERROR_GEN_FAILURE;
}

// Opens (or creates) name relative to the folder handle; never follows a reparse point
// unless follow is set.
NTSTATUS OpenRelative(HANDLE folder, const std::wstring& name, DWORD access, ULONG disposition,
                      ULONG options, bool follow, PSECURITY_DESCRIPTOR security, HANDLE* out) {
  const NtCalls& calls = TheNtCalls();
  if (!calls.createFile) return static_cast<NTSTATUS>(0xC0000002);  // not implemented
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, security);
  IO_STATUS_BLOCK io = {};
  *out = nullptr;
  return calls.createFile(out, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                             nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                             options | kSynchronousIo | kForBackupIntent |
                                 (follow ? 0 : kOpenReparsePoint),
                             nullptr, 0);
}

bool SameText(const std::wstring& a, size_t count, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(count), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the final path of an entry names something directly inside the folder of final
// path folderFinal. Unknown (either empty) counts as inside: the reparse tag decides then.
bool DirectlyInside(const std::wstring& entryFinal, const std::wstring& folderFinal) {
  if (entryFinal.empty() || folderFinal.empty()) return true;
  size_t prefix = folderFinal.size();
  if (entryFinal.size() <= prefix || !SameText(entryFinal, prefix, folderFinal)) return false;
  if (folderFinal.back() != L'\\') {
    if (entryFinal[prefix] != L'\\') return false;
    ++prefix;
  }
  return prefix < entryFinal.size() && entryFinal.find(L'\\', prefix) == std::wstring::npos;
}


struct Opened {
  ScopedHandle handle;
  std::wstring finalPath;
  EntryKind kind = EntryKind::kFile;
};

// Opens name in folder without following it and tells what it is.
uint32_t OpenEntry(HANDLE folder, const std::wstring& folderFinal, const std::wstring& name,
                   DWORD access, ULONG options, Opened* out) {
  HANDLE handle = nullptr;
  NTSTATUS status = OpenRelative(folder, name, access, kFileOpen, options, false, nullptr, &handle);
  if (status == kAccessDenied && (access & READ_CONTROL)) {
    // A folder may refuse listing or reading its permissions (the profile's compatibility
    // junctions deny listing to everyone): what remains is enough to go through it.
    status = OpenRelative(folder, name, access & ~(READ_CONTROL | FILE_LIST_DIRECTORY), kFileOpen,
                          options, false, nullptr, &handle);
  }
  if (status < 0) return ErrorOf(status);
  out->handle.Reset(handle);
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) {
    return LastErrorCode();
  }
  out->finalPath = FinalPathOf(handle);
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    out->kind = EntryKind::kLink;
  } else if (!DirectlyInside(out->finalPath, folderFinal)) {
    out->kind = EntryKind::kHiddenLink;
  } else {
    out->kind = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder
                                                                : EntryKind::kFile;
  }
  return 0;
}

// Goes from a checked folder into its subfolder name: a link only when usable, then
// followed. creating: the walk is on its way to create or write, and an existing folder must
// also pass ExistingFolderIsUsable.
uint32_t Step(CheckedFolder* folder, const std::wstring& name, bool creating) {
  Opened entry;
  uint32_t result = OpenEntry(folder->handle.get(), folder->finalPath, name, kFolderAccess,
                              kDirectoryFile, &entry);
  // Missing, or no folder: the path is not there.
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_DIRECTORY) return ERROR_PATH_NOT_FOUND;
  if (result) return result;
  switch (entry.kind) {
    case EntryKind::kLink: {
      if (!LinkUsable(folder->handle.get(), entry.handle.get(), false)) return kRefusedLinkError;
      HANDLE followed = nullptr;
      const NTSTATUS status = OpenRelative(folder->handle.get(), name, kFolderAccess, kFileOpen,
                                           kDirectoryFile, true, nullptr, &followed);
      if (status < 0) return ErrorOf(status);
      entry.handle.Reset(followed);
      entry.finalPath = FinalPathOf(followed);
      break;
    }
    case EntryKind::kHiddenLink:
      if (!LinkUsable(folder->handle.get(), entry.handle.get(), true)) return kRefusedLinkError;
      break;
    case EntryKind::kFolder:
      if (creating) {
        SecurityView own;
        SecurityView parent;
        const bool ownerTrusted = !ReadSecurity(entry.handle.get(), &own) || own.ownerTrusted;
        const bool inWritable =
            !ReadSecurity(folder->handle.get(), &parent) || OthersHold(parent, kAddEntryRights);
        if (!ExistingFolderIsUsable(ownerTrusted, inWritable)) return kForeignFolderError;
      }
      break;
    case EntryKind::kFile:
      return ERROR_PATH_NOT_FOUND;
  }
  folder->handle.Reset(entry.handle.Release());
  folder->finalPath = entry.finalPath;
  return 0;
}

// Creates the subfolder name of a checked folder and steps into it; an existing one (also
// one made meanwhile) is stepped into as Step does.
uint32_t CreateStep(CheckedFolder* folder, const std::wstring& name) {
  SecurityView parent;
  const bool readable = ReadSecurity(folder->handle.get(), &parent);
  const bool protect = !readable || OthersHold(parent, kAddEntryRights) ||
                       OthersInheritInNewFolder(parent, kAddEntryRights);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (protect) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kCreatedFolderSecurity, SDDL_REVISION_1,
                                                         &descriptor, nullptr);
  }
  HANDLE handle = nullptr;
  NTSTATUS status = OpenRelative(folder->handle.get(), name, kFolderAccess, kFileCreate,
                                 kDirectoryFile, false, descriptor, &handle);
  if (status < 0 && descriptor && status != kObjectNameCollision) {
    // Without the right to make Administrators the owner (a run that is not elevated has
    // nothing to protect from its own user): the folder as the parent would make it.
    status = OpenRelative(folder->handle.get(), name, kFolderAccess, kFileCreate, kDirectoryFile,
                          false, nullptr, &handle);
  }
  if (descriptor) LocalFree(descriptor);
  if (status == kObjectNameCollision) return Step(folder, name, true);
  if (status < 0) return ErrorOf(status);
  const std::wstring finalPath = FinalPathOf(handle);
  folder->handle.Reset(handle);
  folder->finalPath = finalPath;
  return 0;
}

// A path split into the root the system opens and the names below it.
struct SplitPath {
  std::wstring root;  // "\\?\C:\" or "\\?\UNC\server\share\"
  std::vector<std::wstring> names;
};

bool Split(const std::wstring& path, SplitPath* out) {
  std::wstring full = UsualFormOfPath(FullPathOf(path));
  size_t start;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    out->root = L"\\\\?\\" + full.substr(0, 3);
    start = 3;
  } else if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\') {
    const size_t server = full.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return false;
    size_t share = full.find(L'\\', server + 1);
    if (share == server + 1) return false;
    if (share == std::wstring::npos) share = full.size();
    out->root = L"\\\\?\\UNC\\" + full.substr(2, share - 2) + L"\\";
    start = share;
  } else {
    return false;
  }
  out->names.clear();
  while (start < full.size()) {
    size_t end = full.find(L'\\', start);
    if (end == std::wstring::npos) end = full.size();
    if (end > start) out->names.push_back(full.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

uint32_t OpenRoot(const std::wstring& root, CheckedFolder* folder) {
  folder->handle.Reset(CreateFileW(root.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder->handle.valid()) {
    folder->handle.Reset(CreateFileW(root.c_str(), kFolderAccess & ~READ_CONTROL, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }
  if (!folder->handle.valid()) {
    const uint32_t error = LastErrorCode();
    // A server or share that is not there: the path cannot be found.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_BAD_NETPATH ||
                   error == ERROR_BAD_NET_NAME
               ? static_cast<uint32_t>(ERROR_PATH_NOT_FOUND)
               : error;
  }
  folder->finalPath = FinalPathOf(folder->handle.get());
  return 0;
}

// ---- Folders checked in this run ----------------------------------------------------------

std::wstring FoldedKey(const SplitPath& split, size_t count) {
  std::wstring key = split.root;
  for (size_t i = 0; i < count; ++i) key += split.names[i] + L"\\";
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

ThreadLock g_checkedLock;
std::unordered_map<std::wstring, std::wstring>* g_checked = nullptr;  // key -> final path

bool CheckedFinalPath(const std::wstring& key, std::wstring* finalPath) {
  std::lock_guard<ThreadLock> hold(g_checkedLock);
  if (!g_checked) return false;
  const auto found = g_checked->find(key);
  if (found == g_checked->end()) return false;
  *finalPath = found->second;
  return true;
}

void RememberChecked(const std::wstring& key, const std::wstring& finalPath) {
  if (finalPath.empty()) return;
  std::lock_guard<ThreadLock> hold(g_checkedLock);
  try {
    if (!g_checked) g_checked = new std::unordered_map<std::wstring, std::wstring>();
    (*g_checked)[key] = finalPath;
  } catch (...) {
    // Only a cost: the next call walks the chain again.
  }
}

// Reopens a folder checked earlier in this run by its path and confirms that it is still the
// same place: not a link now, and named as before (a link swapped in anywhere above it
// would change its final path).
bool ReopenChecked(const std::wstring& path, const std::wstring& finalPath, CheckedFolder* out) {
  out->handle.Reset(CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!out->handle.valid()) return false;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(out->handle.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  out->finalPath = FinalPathOf(out->handle.get());
  return out->finalPath.size() == finalPath.size() &&
         SameText(out->finalPath, out->finalPath.size(), finalPath);
}

}  // namespace

uint32_t OpenCheckedFolder(const std::wstring& path, CheckedFolder* folder) {
  SplitPath split;
  if (!Split(path, &split)) return ERROR_PATH_NOT_FOUND;
  if (const uint32_t result = OpenRoot(split.root, folder)) return result;
  for (size_t i = 0; i < split.names.size(); ++i) {
    const uint32_t result = Step(folder, split.names[i], false);
    if (result == ERROR_PATH_NOT_FOUND && i + 1 == split.names.size()) return ERROR_FILE_NOT_FOUND;
    if (result) return result;
  }
  return 0;
}

uint32_t OpenCheckedEntry(const CheckedFolder& folder, const std::wstring& name, uint32_t access,
                          ScopedHandle* entry, EntryKind* kind, std::wstring* finalPath) {
  Opened opened;
  const uint32_t result =
      OpenEntry(folder.handle.get(), folder.finalPath, name, access, 0, &opened);
  if (result) return result == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : result;
  *kind = opened.kind;
  if (finalPath) *finalPath = opened.finalPath;
  entry->Reset(opened.handle.Release());
  return 0;
}

uint32_t CreateCheckedFolderChain(const std::wstring& folderPath) {
  SplitPath split;
  if (!Split(folderPath, &split)) return ERROR_PATH_NOT_FOUND;
  // Start below the deepest folder that this run checked and that is still the same.
  CheckedFolder folder;
  size_t done = 0;
  for (size_t count = split.names.size(); count > 0; --count) {
    std::wstring finalPath;
    const std::wstring key = FoldedKey(split, count);
    if (!CheckedFinalPath(key, &finalPath)) continue;
    std::wstring path = split.root;
    for (size_t i = 0; i < count; ++i) path += split.names[i] + L"\\";
    if (ReopenChecked(path, finalPath, &folder)) {
      done = count;
    }
    break;
  }
  if (done == 0) {
    if (const uint32_t result = OpenRoot(split.root, &folder)) return result;
  }
  for (size_t i = done; i < split.names.size(); ++i) {
    uint32_t result = Step(&folder, split.names[i], true);
    if (result == ERROR_PATH_NOT_FOUND) result = CreateStep(&folder, split.names[i]);
    if (result) return result;
    RememberChecked(FoldedKey(split, i + 1), folder.finalPath);
  }
  return 0;
}

uint32_t CheckFilePath(const std::wstring& path) {
  SplitPath split;
  if (!Split(path, &split) || split.names.empty()) return ERROR_PATH_NOT_FOUND;
  CheckedFolder folder;
  if (const uint32_t result = OpenRoot(split.root, &folder)) return result;
  for (size_t i = 0; i + 1 < split.names.size(); ++i) {
    if (const uint32_t result = Step(&folder, split.names[i], false)) return result;
  }
  Opened entry;
  const uint32_t result =
      OpenEntry(folder.handle.get(), folder.finalPath, split.names.back(), 0, 0, &entry);
  if (result) return result;
  return entry.kind == EntryKind::kLink || entry.kind == EntryKind::kHiddenLink ? kRefusedLinkError
                                                                                : 0;
}

uint32_t DeleteByHandle(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition))) {
    return 0;
  }
  return LastErrorCode();
}

#ifdef ZELVANE_TEST_SEAM
void ForgetCheckedFoldersForTesting() {
  std::lock_guard<ThreadLock> hold(g_checkedLock);
  if (g_checked) g_checked->clear();
}
#endif

}  // namespace zelvane
