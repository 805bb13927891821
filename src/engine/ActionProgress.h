// The progress protocol between the action-list runner and the user interface.
#pragma once

#include <cstdint>

#include "script/DualString.h"
#include "script/RefCounted.h"

namespace zelvane {

class ActionProgress : public RefCounted {
 public:
  uint32_t total = 0;     // child elements of the selected action list
  uint32_t done = 0;      // actions executed so far; a retried action counts once
  DualString actionName;  // element name of the current action
  DualString description;
  // 0 before the current action's Execute, 1 after it, 2 while it runs (a report of
  // bytesDone; the callback's answer is not asked then: a cancel waits for the action's end)
  int32_t executed = 0;
  int32_t result = 0;     // Execute's result; -1 when the element yields no action
  uint64_t bytesDone = 0;   // with executed 2: the current action's work done so far
  uint64_t bytesTotal = 0;  // and its whole

  void Reset() {
    total = done = 0;
    actionName.Clear();
    description.Clear();
    executed = result = 0;
    bytesDone = bytesTotal = 0;
  }
};

// Answers of a progress callback.
enum ProgressAnswer : int32_t { kContinue = 0, kCancel = 1, kRetry = 2 };

using ProgressCallback = int32_t (*)(ActionProgress* progress, void* userData);

}  // namespace zelvane
