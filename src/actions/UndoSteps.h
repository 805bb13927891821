// Taking back one entry of the undo journal, whatever action wrote it: the step the run's
// undo hands to UndoJournal::Undo. Each family of actions takes back its own entries.
#pragma once

#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"
#include "platform/RestartOperations.h"

namespace zelvane {

// Takes back entries one after the other, newest first, keeping open between steps the
// checked folder through which the last new file went (the next one mostly lies beside it).
class UndoSteps {
 public:
  // 0, or why the entry could not be taken back.
  SetupResult operator()(const UndoRecord& record);

 private:
  CheckedFolderCache folder_;
};

// One entry alone: 0, or why it could not be taken back.
SetupResult TakeBack(const UndoRecord& record);

// The registry's entries (RegistryUndo.cpp).
SetupResult TakeBackRegistryRecord(const UndoRecord& record);
// The certificates', trusted sites' and scheduled task's entries (SystemStoreUndo.cpp).
SetupResult TakeBackSystemStoreRecord(const UndoRecord& record);

}  // namespace zelvane
