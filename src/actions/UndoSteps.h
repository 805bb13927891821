// Taking back one entry of the undo journal, whatever action wrote it: the step the run's
// undo hands to UndoJournal::Undo. Each family of actions takes back its own entries.
#pragma once

#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"

namespace zelvane {

// 0, or why the entry could not be taken back.
SetupResult TakeBack(const UndoRecord& record);

// The registry's entries (RegistryUndo.cpp).
SetupResult TakeBackRegistryRecord(const UndoRecord& record);
// The certificates', trusted sites' and scheduled task's entries (SystemStoreUndo.cpp).
SetupResult TakeBackSystemStoreRecord(const UndoRecord& record);

}  // namespace zelvane
