// What the registry actions write into the run's undo journal before they change anything,
// and how those entries are taken back: a value that is written or deleted is put back with
// its old type and data (or deleted again when it was not there), a key the run made is
// deleted once it holds nothing again, and a deleted key tree is made again, key by key and
// value by value. Everything happens in the view the entry names. Every recording function
// does nothing without a journal (rollback off) and returns 0 then.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/UndoJournal.h"
#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"
#include "platform/Registry.h"

namespace zelvane {

// The small number an entry stores for a predefined root (1 HKEY_CLASSES_ROOT,
// 2 HKEY_CURRENT_USER, 3 HKEY_LOCAL_MACHINE, 4 HKEY_USERS, 5 HKEY_CURRENT_CONFIG); 0 for
// anything else.
uint32_t RegistryRootNumber(HKEY root);
// The root of such a number; null for 0 or a number that names none.
HKEY RegistryRootOfNumber(uint32_t number);

// The value at location, about to be written or deleted: the keys of its path that are
// missing (outermost first) and the value's old type and data, or that it was absent.
// Flushed.
SetupResult RecordRegistryValueChange(UndoJournal* journal, const RegistryLocation& location);

// The key at location (the value name is not looked at) with everything below it, about to
// be deleted: every key (outer before inner) with all its values. Read and written as the
// walk goes, one key open per level. Nothing when the key is not there. Flushed.
SetupResult RecordRegistryKeyDeletion(UndoJournal* journal, const RegistryLocation& location);

// Many changes told one by one and flushed once by Finish (the change starts only after
// it): a .reg file's import. Each function adds what the Record... function of the same
// change would.
class RegistryChangeRecorder {
 public:
  explicit RegistryChangeRecorder(UndoJournal* journal) : journal_(journal) {}

  // The missing keys of location's path, about to be made.
  SetupResult KeyChain(const RegistryLocation& location);
  SetupResult ValueChange(const RegistryLocation& location);
  SetupResult KeyDeletion(const RegistryLocation& location);
  SetupResult Finish();

 private:
  UndoJournal* journal_;
};

// Taking an entry back: TakeBackRegistryRecord (UndoSteps.h).

}  // namespace zelvane
