// ActionFactory: turns an action element into a SetupAction by its element name, and says
// how a failure of that action type counts for the run. Holds up to 256 registrations (name
// of at most 64 characters, creator, failure rule) in registration order; the constructor
// registers the built-in action types.
#pragma once

#include <cstdint>

#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "script/ScriptNode.h"

namespace zelvane {

using ActionCreator = SetupAction* (*)(ScriptNode* element);

// How an action type's failure counts for the run that executes it.
enum class FailureRule : uint8_t {
  kStopsTheRun,          // any failure ends the run as failed
  kGoesOn,               // the run goes on whatever the result (best-effort actions)
  kGoesOnWhenNotFound,   // a thing that is already gone is no failure; any other error is
};

// True when an action of that rule, having ended with result, ends its run.
bool FailureStopsTheRun(FailureRule rule, SetupResult result);

class ActionFactory {
 public:
  static constexpr uint32_t kMaxEntries = 256;
  static constexpr uint32_t kMaxNameLength = 64;

  ActionFactory();
  virtual ~ActionFactory() = default;
  ActionFactory(const ActionFactory&) = delete;
  ActionFactory& operator=(const ActionFactory&) = delete;

  // False, changing nothing, when the table is full, the name null or empty, or the creator
  // null. A name registered twice keeps both entries; the first wins.
  bool RegisterActionType(const char* name, ActionCreator creator,
                          FailureRule rule = FailureRule::kStopsTheRun);

  // A new action for the element (the caller owns it), or null when its name matches no
  // registration (byte-wise, case-sensitive, whole name).
  virtual SetupAction* CreateAction(ScriptNode* element) const;

  // The rule of the first registration of that name; kStopsTheRun for a name never
  // registered.
  virtual FailureRule FailureRuleFor(const char* name) const;

  uint32_t count() const { return count_; }
  const char* NameAt(uint32_t index) const { return index < count_ ? entries_[index].name : ""; }

 private:
  struct Entry {
    char name[kMaxNameLength + 1];
    ActionCreator creator;
    FailureRule rule;
  };
  const Entry* Find(const char* name) const;

  Entry entries_[kMaxEntries] = {};
  uint32_t count_ = 0;
};

// Registers the action types of the system in their fixed order, each with its rule.
void RegisterBuiltInActions(ActionFactory& factory);

}  // namespace zelvane
