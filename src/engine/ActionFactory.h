// ActionFactory: turns an action element into a SetupAction by its element name. Holds up
// to 256 registrations (name of at most 64 characters, creator) in registration order; the
// constructor registers the built-in action types.
#pragma once

#include <cstdint>

#include "engine/SetupAction.h"
#include "script/RefCounted.h"
#include "script/ScriptNode.h"

namespace zelvane {

using ActionCreator = SetupAction* (*)(ScriptNode* element);

class ActionFactory : public RefCounted {
 public:
  static constexpr uint32_t kMaxEntries = 256;
  static constexpr uint32_t kMaxNameLength = 64;

  ActionFactory();

  // False, changing nothing, when the table is full, the name null or empty, or the creator
  // null. A name registered twice keeps both entries; the first wins.
  bool RegisterActionType(const char* name, ActionCreator creator);

  // A new action for the element (the caller owns it), or null when its name matches no
  // registration (byte-wise, case-sensitive, whole name).
  virtual SetupAction* CreateAction(ScriptNode* element) const;

  uint32_t count() const { return count_; }
  const char* NameAt(uint32_t index) const { return index < count_ ? entries_[index].name : ""; }

 private:
  struct Entry {
    char name[kMaxNameLength + 1];
    ActionCreator creator;
  };
  Entry entries_[kMaxEntries] = {};
  uint32_t count_ = 0;
};

// Registers the action types of the system in their fixed order.
void RegisterBuiltInActions(ActionFactory& factory);

}  // namespace zelvane
