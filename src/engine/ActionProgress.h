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
  int32_t executed = 0;   // 0 before the current action's Execute, 1 after it
  int32_t result = 0;     // Execute's result; -1 when the element yields no action

  void Reset() {
    total = done = 0;
    actionName.Clear();
    description.Clear();
    executed = result = 0;
  }
};

// Answers of a progress callback.
enum ProgressAnswer : int32_t { kContinue = 0, kCancel = 1, kRetry = 2 };

using ProgressCallback = int32_t (*)(ActionProgress* progress, void* userData);

}  // namespace zelvane
