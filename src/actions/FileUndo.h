// What the file actions write into the run's undo journal before they change anything, and
// how those entries are taken back: a new file is removed, a file that is replaced or
// deleted is kept by the journal (UndoJournal::KeepFile) and put back with its attributes,
// a folder the run made is removed once empty again, a deleted folder is made again, and a
// COM registration is reversed. Every recording function does nothing without a journal
// (rollback off) and returns 0 then.
#pragma once

#include <functional>
#include <string>

#include "engine/UndoJournal.h"
#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"
#include "platform/RestartOperations.h"

namespace zelvane {

// The missing folders of folderPath (a folder's path, any trailing backslash), outermost
// first, as folders the run makes. Flushed.
SetupResult RecordFolderChain(UndoJournal* journal, const std::wstring& folderPath);

// The same for a folder a tree is about to be copied into; when that folder itself is
// missing, it is noted as a tree the run makes, whose undo removes it with everything in
// it, and *whole says so: nothing in it can be older than the run, so the files copied
// into it need no entries of their own.
SetupResult RecordTreeFolderChain(UndoJournal* journal, const std::wstring& folderPath,
                                  bool* whole);

// The file at path, about to be written: new, or kept. Flushed.
SetupResult RecordFileWrite(UndoJournal* journal, const std::wstring& path);

// The file or folder at path, about to be deleted, moved aside instead (a rename into the
// journal's kept folder of its volume) and noted, so that it goes for good only when the
// run succeeds. *moved says whether it went: not when it is missing, reached through a link
// that is refused, in use, or on a volume without a kept folder; the caller then keeps it
// by RecordFileDeletion or RecordTreeDeletion and deletes it by its usual means. Flushed.
SetupResult MoveAsideForDeletion(UndoJournal* journal, const std::wstring& path, bool* moved);

// The file at path, about to be deleted: kept when it is there. Flushed.
SetupResult RecordFileDeletion(UndoJournal* journal, const std::wstring& path);

// The folder at path with everything in it, about to be deleted: every folder noted
// (outermost first) and every file kept. Links inside are not followed. Flushed.
SetupResult RecordTreeDeletion(UndoJournal* journal, const std::wstring& path);

// A COM server at path about to be registered (registering) or unregistered. Flushed.
SetupResult RecordComRegistration(UndoJournal* journal, const std::wstring& path, bool element64,
                                  bool registering);

// Everything a tree copy into destination (a folder) is about to write, told entry by entry
// (relative path, whether it is a folder), then flushed by Finish. One flush for the whole
// tree: the copy starts only after Finish.
class TreeWriteRecorder {
 public:
  TreeWriteRecorder(UndoJournal* journal, const std::wstring& destination);
  SetupResult Entry(const std::wstring& relative, bool folder);
  SetupResult Finish();

 private:
  SetupResult Folder(const std::wstring& path);

  UndoJournal* journal_;
  std::wstring destination_;
  std::wstring lastFolder_;
};

// Calls visit for every entry below folder (relative path, whether it is a folder), a
// folder before what it holds; reparse points are told as files and never entered. Stops
// at the first nonzero answer and returns it.
SetupResult WalkFolder(const std::wstring& folder,
                       const std::function<SetupResult(const std::wstring&, bool)>& visit);

// Takes back a file, folder or COM entry. folder (may be null) is the checked folder the
// last step went through: new files are removed through it while they lie in one folder.
SetupResult TakeBackFileRecord(const UndoRecord& record, CheckedFolderCache* folder = nullptr);

}  // namespace zelvane
