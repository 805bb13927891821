// What the file actions record before they change anything and how it is taken back
// (FileUndo.h).
#include "actions/FileUndo.h"

#include <windows.h>

#include "actions/FileAction.h"
#include "platform/FileReplacement.h"
#include "platform/FileTree.h"
#include "platform/LastErrorCode.h"
#include "platform/LinkGuard.h"
#include "platform/LongPath.h"
#include "platform/RestartOperations.h"
#include "platform/ScopedHandle.h"

namespace zelvane {
namespace {

DWORD AttributesOf(const std::wstring& path) {
  return GetFileAttributesW(LongPath(path).c_str());
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos || slash < 3 ? std::wstring() : path.substr(0, slash);
}

// Keeps an existing file and notes it, or notes a new one; no flush.
SetupResult AddFileEntry(UndoJournal* journal, const std::wstring& path, bool deleting) {
  const DWORD attributes = AttributesOf(path);
  UndoRecord record;
  record.text1 = path;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (deleting) return SETUP_OK;
    record.kind = UndoKind::kFileCreated;
    return journal->Add(record);
  }
  // A folder where a file goes fails the action that comes; nothing to keep.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return SETUP_OK;
  record.kind = UndoKind::kFileKept;
  record.number = attributes;
  const SetupResult kept = journal->KeepFile(path, &record.text2);
  if (kept != SETUP_OK) {
    // A file that another program holds without sharing can be neither linked nor read (so
    // says Wine; Windows links it all the same). The action goes on as it would without a
    // journal, its replacement or deletion left for the restart, and an undo says what
    // it could not put back.
    record.kind = UndoKind::kNotUndoable;
    record.text1 = (deleting ? L"DelFile " : L"File ") + path + L" (" + std::to_wstring(kept) + L")";
    record.text2.clear();
    record.number = 0;
  }
  return journal->Add(record);
}

// True when folder is known already: the one noted last, or a folder above it.
bool Contains(const std::wstring& folder, const std::wstring& known) {
  if (known.size() < folder.size() || known.compare(0, folder.size(), folder) != 0) return false;
  return known.size() == folder.size() || known[folder.size()] == L'\\';
}

// known: a folder whose chain was noted before (a tree's entries come before the tree is
// written, so a folder it makes is still missing when a later entry names it again).
SetupResult AddFolderEntries(UndoJournal* journal, const std::wstring& folderPath,
                             const std::wstring& known = std::wstring(), bool* whole = nullptr) {
  // The missing folders, innermost first, then noted outermost first.
  std::wstring missing[64];
  int count = 0;
  std::wstring path = WithoutTrailingSlash(folderPath);
  while (!path.empty() && !(!known.empty() && Contains(path, known)) &&
         AttributesOf(path) == INVALID_FILE_ATTRIBUTES && count < 64) {
    missing[count++] = path;
    path = ParentOf(path);
  }
  if (whole) *whole = count > 0;
  for (int i = count - 1; i >= 0; --i) {
    UndoRecord record;
    record.kind = whole && i == 0 ? UndoKind::kTreeCreated : UndoKind::kFolderCreated;
    record.text1 = missing[i];
    const SetupResult added = journal->Add(record);
    if (added != SETUP_OK) return added;
  }
  return SETUP_OK;
}

// Nothing is put back through a link that someone else could have put on the way since.
SetupResult CheckedPlace(const std::wstring& path) {
  const std::wstring parent = ParentOf(path);
  if (!parent.empty()) {
    const uint32_t made = CreateDirectoryChain((parent + L"\\").c_str());
    if (made != 0) return made;
  }
  const uint32_t checked = CheckFilePath(path);
  return checked == ERROR_FILE_NOT_FOUND || checked == ERROR_PATH_NOT_FOUND ? 0 : checked;
}

// Puts the kept file back in place of whatever is at path now, as a written file replaces
// one that may be in use. A copy kept on another volume is copied beside the file first.
SetupResult PutBack(const std::wstring& kept, const std::wstring& path, DWORD attributes) {
  const SetupResult place = CheckedPlace(path);
  if (place != SETUP_OK) return place;
  const std::wstring beside = path + kReplacementSuffix;
  // A replacement a killed run left half written beside the file goes too.
  if (AttributesOf(beside) != INVALID_FILE_ATTRIBUTES) DeleteFileOrDefer(beside.c_str());
  std::wstring written = kept;
  if (VolumeRootOf(FullPathOf(kept)) != VolumeRootOf(FullPathOf(path))) {
    if (!CopyFileW(LongPath(kept).c_str(), LongPath(beside).c_str(), FALSE)) return LastErrorCode();
    written = beside;
  }
  const uint32_t replaced = ReplaceWithWrittenFile(written.c_str(), path.c_str());
  if (replaced != 0) return replaced;
  SetFileAttributesW(LongPath(path).c_str(), attributes);
  return SETUP_OK;
}

// Moves what was moved aside back to its place; nothing to do when it never went.
SetupResult MoveBack(const std::wstring& aside, const std::wstring& path, DWORD attributes) {
  if (AttributesOf(aside) == INVALID_FILE_ATTRIBUTES) return SETUP_OK;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return PutBack(aside, path, attributes);
  const SetupResult place = CheckedPlace(path);
  if (place != SETUP_OK) return place;
  if (!MoveFileExW(LongPath(aside).c_str(), LongPath(path).c_str(), 0)) return LastErrorCode();
  return SETUP_OK;
}

}  // namespace

SetupResult MoveAsideForDeletion(UndoJournal* journal, const std::wstring& path, bool* moved) {
  *moved = false;
  if (!journal) return SETUP_OK;
  const std::wstring place = WithoutTrailingSlash(path);
  const DWORD attributes = AttributesOf(place);
  // Only what is reached through checked folders, and is no link itself, is moved: a
  // rename would otherwise carry off whatever a link leads to.
  if (attributes == INVALID_FILE_ATTRIBUTES || CheckFilePath(place) != 0) return SETUP_OK;
  UndoRecord record;
  record.kind = UndoKind::kMovedAside;
  record.text1 = place;
  record.text2 = journal->AsideNameFor(place);
  record.number = attributes;
  if (record.text2.empty()) return SETUP_OK;
  const SetupResult added = journal->AddNow(record);
  if (added != SETUP_OK) return added;
  *moved = MoveFileExW(LongPath(place).c_str(), LongPath(record.text2).c_str(), 0) != 0;
  return SETUP_OK;
}

SetupResult RecordFolderChain(UndoJournal* journal, const std::wstring& folderPath) {
  if (!journal) return SETUP_OK;
  const SetupResult added = AddFolderEntries(journal, folderPath);
  return added != SETUP_OK ? added : journal->Sync();
}

SetupResult RecordTreeFolderChain(UndoJournal* journal, const std::wstring& folderPath,
                                  bool* whole) {
  *whole = false;
  if (!journal) return SETUP_OK;
  const SetupResult added = AddFolderEntries(journal, folderPath, std::wstring(), whole);
  return added != SETUP_OK ? added : journal->Sync();
}

SetupResult RecordFileWrite(UndoJournal* journal, const std::wstring& path) {
  if (!journal) return SETUP_OK;
  const SetupResult added = AddFileEntry(journal, path, false);
  return added != SETUP_OK ? added : journal->Sync();
}

SetupResult RecordFileDeletion(UndoJournal* journal, const std::wstring& path) {
  if (!journal) return SETUP_OK;
  const SetupResult added = AddFileEntry(journal, path, true);
  return added != SETUP_OK ? added : journal->Sync();
}

SetupResult RecordTreeDeletion(UndoJournal* journal, const std::wstring& path) {
  if (!journal) return SETUP_OK;
  const std::wstring root = WithoutTrailingSlash(path);
  const DWORD attributes = AttributesOf(root);
  if (attributes == INVALID_FILE_ATTRIBUTES) return SETUP_OK;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return RecordFileDeletion(journal, root);
  UndoRecord top;
  top.kind = UndoKind::kFolderDeleted;
  top.text1 = root;
  SetupResult result = journal->Add(top);
  if (result == SETUP_OK) {
    result = WalkFolder(root, [&](const std::wstring& relative, bool folder) {
      const std::wstring full = root + L"\\" + relative;
      if (!folder) return AddFileEntry(journal, full, true);
      UndoRecord record;
      record.kind = UndoKind::kFolderDeleted;
      record.text1 = full;
      return journal->Add(record);
    });
  }
  return result != SETUP_OK ? result : journal->Sync();
}

SetupResult RecordComRegistration(UndoJournal* journal, const std::wstring& path, bool element64,
                                  bool registering) {
  if (!journal) return SETUP_OK;
  UndoRecord record;
  record.kind = registering ? UndoKind::kComRegistered : UndoKind::kComUnregistered;
  record.flags = element64 ? kUndo64Bit : 0;
  record.text1 = path;
  return journal->AddNow(record);
}

TreeWriteRecorder::TreeWriteRecorder(UndoJournal* journal, const std::wstring& destination)
    : journal_(journal), destination_(WithoutTrailingSlash(destination)) {}

SetupResult TreeWriteRecorder::Folder(const std::wstring& path) {
  // Entries come folder by folder: each folder is looked at once, when the first entry in
  // it comes. A folder the tree makes is noted before what it holds.
  if (path == lastFolder_) return SETUP_OK;
  const SetupResult added = AddFolderEntries(journal_, path, lastFolder_);
  lastFolder_ = path;
  return added;
}

SetupResult TreeWriteRecorder::Entry(const std::wstring& relative, bool folder) {
  if (!journal_) return SETUP_OK;
  std::wstring full = destination_ + L"\\" + relative;
  full = WithoutTrailingSlash(full);
  if (folder) return Folder(full);
  const SetupResult parent = Folder(ParentOf(full));
  if (parent != SETUP_OK) return parent;
  return AddFileEntry(journal_, full, false);
}

SetupResult TreeWriteRecorder::Finish() { return journal_ ? journal_->Sync() : SETUP_OK; }

SetupResult WalkFolder(const std::wstring& folder,
                       const std::function<SetupResult(const std::wstring&, bool)>& visit) {
  std::function<SetupResult(const std::wstring&)> walk = [&](const std::wstring& relative) {
    const std::wstring base = WithoutTrailingSlash(folder) + L"\\" + relative;
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW(LongPath(base + L"*").c_str(), &data));
    if (!find.valid()) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? SETUP_OK : static_cast<SetupResult>(error);
    }
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link;
      SetupResult result = visit(relative + name, isFolder);
      if (result == SETUP_OK && isFolder) result = walk(relative + name + L"\\");
      if (result != SETUP_OK) return result;
    } while (FindNextFileW(find.get(), &data));
    return SETUP_OK;
  };
  return walk(L"");
}

SetupResult TakeBackFileRecord(const UndoRecord& record, CheckedFolderCache* folder) {
  CheckedFolderCache own;
  if (!folder) folder = &own;
  // Only a new file's removal goes through the folder held; anything else may want it gone.
  if (record.kind != UndoKind::kFileCreated) folder->Release();
  switch (record.kind) {
    case UndoKind::kFileCreated:
      // Written in place, so only its own name goes (through the folder of the one before).
      return DeleteFileOrDefer(record.text1.c_str(), folder);
    case UndoKind::kFileKept:
      return PutBack(record.text2, record.text1, record.number);
    case UndoKind::kFolderCreated:
      // Whatever someone else put there since keeps the folder; a link put in its place stays.
      if (CheckFilePath(record.text1) == 0) RemoveDirectoryW(LongPath(record.text1).c_str());
      return SETUP_OK;
    case UndoKind::kMovedAside:
      return MoveBack(record.text2, record.text1, record.number);
    case UndoKind::kTreeCreated:
      return DeleteTree(record.text1.c_str());
    case UndoKind::kFolderDeleted:
      return CreateDirectoryChain((record.text1 + L"\\").c_str());
    case UndoKind::kComRegistered:
    case UndoKind::kComUnregistered: {
      if (AttributesOf(record.text1) == INVALID_FILE_ATTRIBUTES) return SETUP_OK;
      const bool registering = record.kind == UndoKind::kComUnregistered;
      return RegisterComServer(record.text1.c_str(), (record.flags & kUndo64Bit) != 0, registering)
                 ? SETUP_OK
                 : LastErrorCode();
    }
    default:
      return SETUP_E_INVALID_ARG;
  }
}

}  // namespace zelvane
