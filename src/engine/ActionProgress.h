// What the action-list runner tells whoever watches a run: the progress record, and the
// observer that receives it and answers whether the run goes on.
#pragma once

#include <cstdint>

#include "script/DualString.h"

namespace zelvane {

struct ActionProgress {
  uint32_t total = 0;     // child elements of the selected action list
  uint32_t done = 0;      // actions executed so far; a retried action counts once
  DualString actionName;  // element name of the current action
  DualString description;
  // 0 before the current action's Execute, 1 after it, 2 while it runs (a report of
  // bytesDone; the observer's answer is not asked then: a cancel waits for the action's end)
  int32_t executed = 0;
  int32_t result = 0;     // Execute's result; -1 when the element yields no action
  uint64_t bytesDone = 0;   // with executed 2: the current action's work done so far
  uint64_t bytesTotal = 0;  // and its whole
};

// Answers to a progress report. Whether a failed action ends the run is not the observer's
// choice: its action type says so where it is registered (FailureRule).
enum ProgressAnswer : int32_t { kContinue = 0, kCancel = 1, kRetry = 2 };

class ActionListObserver {
 public:
  // Before and after each action's execution, and while it runs (executed 2).
  virtual ProgressAnswer OnProgress(const ActionProgress& progress) = 0;
  // While a run that failed or was cancelled is taken back: entries left of total.
  virtual void OnUndo(uint64_t left, uint64_t total) {
    (void)left;
    (void)total;
  }

 protected:
  ~ActionListObserver() = default;
};

}  // namespace zelvane
