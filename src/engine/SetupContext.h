// SetupContext: the record of run mode, silent flag, run identifier, product values and
// extraction folder that the runner hands to every action.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/SetupMode.h"
#include "script/DualString.h"

namespace zelvane {

class PackageStage;
class UndoJournal;

struct ProductVersion {
  uint32_t fields[4] = {0, 0, 0, 0};  // first (most significant) to fourth, each 0..65535
};

class SetupContext {
 public:
  SetupMode mode = Install;
  int32_t silent = 0;
  // The run's cancel request (1 once asked), handed over by the runner when it starts a
  // list, so that an action that waits can give up its wait; null until then.
  const volatile long* cancelRequested = nullptr;
  DualString runId;
  DualString productCode;
  DualString productName;
  DualString publisher;
  ProductVersion version;
  DualString installDir;
  DualString packageDir;  // the extraction folder, ending in a backslash; empty until it exists
  PackageStage* package = nullptr;  // the run's package, read where it lies; null when none
  // The run's undo journal while an action list that can be taken back runs: every action
  // records there what it is about to change. Null with rollback off, and in finish lists.
  UndoJournal* undo = nullptr;
  // Set by the runner while an action executes: the bytes done of the action's work so far
  // and their total, for a progress bar that moves inside one long action.
  std::function<void(uint64_t done, uint64_t total)> reportProgress;
};

}  // namespace zelvane
