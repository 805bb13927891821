// UndoJournal: the record of what a run's action list changes, kept on disk so that a run
// that fails, is cancelled or never ends can be taken back. Actions write an entry (what
// was there before) ahead of each change; the entry is on disk before the change starts.
// When the list succeeds the journal is committed: what it kept is deleted for good and the
// journal removed. When the list fails or is cancelled, or when the next run of the same
// product finds a journal left behind, the entries are taken back newest first.
//
// Where: "<common application data>\Zelvane Undo\<product>.journal", in a folder that only
// administrators and the system may change (made through the checked folder chain, which
// refuses a folder someone else made first). What the run keeps of files that change or go
// (UndoKeepFile) lies in "<product>.kept\" beside the journal, or in
// "<volume>\Zelvane Undo\<product>.kept\" for a file on another volume: a hard link there
// costs one directory entry, not a copy, and holds the old bytes while the run replaces or
// deletes the file by its usual means. Where no link can be made (a volume without them) the
// file is copied into the journal's own folder.
//
// Memory does not grow with the journal: entries go to disk as they come (a small buffer,
// written and flushed before any change) and are read back from the end one at a time.
//
// Changes on the machine: the journal folder, the journal, the kept files' folders; all
// removed by Commit or after an undo, except what is in use then (left for the restart).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

// Takes back one entry; 0, or why it could not (the undo logs it and goes on).
using UndoStep = std::function<SetupResult(const UndoRecord&)>;
// Told how many entries are left to take back, and how many there were.
using UndoProgress = std::function<void(uint64_t left, uint64_t total)>;

class UndoJournal {
 public:
  UndoJournal() = default;
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // The journal's path for a product code: the folder above and a file name made of the
  // code's letters and digits (anything else as '_') and a check of the whole code, so that
  // two codes never share one. Empty when the folder's path cannot be had.
  static std::wstring PathFor(const std::wstring& productCode);
  // The same below another folder (tests).
  static std::wstring PathIn(const std::wstring& folder, const std::wstring& productCode);

  // Starts a new journal at path (none may be there: an unfinished one is Recover's) with
  // its first entry. 0 or the system's error.
  SetupResult Begin(const std::wstring& path, const std::wstring& productCode,
                    const std::wstring& runId);
  bool active() const { return file_.valid(); }
  const std::wstring& path() const { return path_; }

  // Adds an entry; it reaches the disk at the next Sync, which every change must wait for.
  SetupResult Add(const UndoRecord& record);
  // Writes what was added and has the system put it on the disk.
  SetupResult Sync();
  // Add then Sync: for an entry that comes right before its change.
  SetupResult AddNow(const UndoRecord& record);

  // Keeps the file at path (which exists) where the run's undo can put it back from, and
  // returns the kept copy's path in *kept: a hard link on the file's own volume, or a copy.
  SetupResult KeepFile(const std::wstring& path, std::wstring* kept);
  // Where MoveAside puts what is at path: a new name in the kept folder of path's volume;
  // empty when that volume has none (the caller keeps files one by one then).
  std::wstring AsideNameFor(const std::wstring& path);

  // The list succeeded: deletes the journal, after which nothing takes the run back.
  void Commit();
  // After a commit: deletes what the run kept (what is in use goes at the next restart; that
  // is the run's own waste, not work the product waits for, so it is left to the end).
  void DiscardKept();
  // Takes back every entry, newest first, through step, and removes the journal and what
  // was kept. Each step's outcome is logged; a failing step does not stop the rest. The
  // number of steps that failed.
  uint64_t Undo(const UndoStep& step, const UndoProgress& progress);

  // Opens the journal at path left by a run that did not end, for Undo. ERROR_FILE_NOT_FOUND
  // when there is none. A torn last entry (the process ended while writing it) is dropped:
  // its change had not begun.
  SetupResult Recover(const std::wstring& path);

  uint64_t entries() const { return entries_; }

 private:
  SetupResult WriteBuffer();
  std::wstring KeptFolderFor(const std::wstring& path);
  std::wstring FreeName(const std::wstring& folder);
  void RemoveJournalFile();

  std::wstring path_;
  ScopedHandle file_;
  std::string buffer_;
  uint64_t size_ = 0;     // bytes of the journal on disk, whole entries only
  uint64_t entries_ = 0;
  uint64_t keptCount_ = 0;
  std::map<std::wstring, std::wstring> keptFolders_;  // volume -> its kept folder ("" none)
};

}  // namespace zelvane
