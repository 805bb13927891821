// ActionFactory: turns an action element into a SetupAction by its element name, and says how a
// failure of that action type counts for the run (ActionFactory.h).
#include "engine/ActionFactory.h"

#include <cstring>

namespace zelvane {
namespace {

// The system's "file not found", which the native builder, compiling this without the
// Windows headers, also needs.
constexpr SetupResult kFileNotFound = 2;

}  // namespace

bool FailureStopsTheRun(FailureRule rule, SetupResult result) {
  if (result == SETUP_OK) return false;
  switch (rule) {
    case FailureRule::kGoesOn:
      return false;
    case FailureRule::kGoesOnWhenNotFound:
      return result != kFileNotFound;
    case FailureRule::kStopsTheRun:
      break;
  }
  return true;
}

ActionFactory::ActionFactory() { RegisterBuiltInActions(*this); }

bool ActionFactory::RegisterActionType(const char* name, ActionCreator creator, FailureRule rule) {
  if (count_ >= kMaxEntries || !name || !*name || !creator) return false;
  Entry& entry = entries_[count_];
  std::strncpy(entry.name, name, kMaxNameLength);
  entry.name[kMaxNameLength] = '\0';
  entry.creator = creator;
  entry.rule = rule;
  ++count_;
  return true;
}

const ActionFactory::Entry* ActionFactory::Find(const char* name) const {
  if (!name || !*name) return nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (std::strcmp(entries_[i].name, name) == 0) return &entries_[i];
  }
  return nullptr;
}

SetupAction* ActionFactory::CreateAction(ScriptNode* element) const {
  const Entry* entry = element ? Find(element->ElementName()) : nullptr;
  return entry ? entry->creator(element) : nullptr;
}

FailureRule ActionFactory::FailureRuleFor(const char* name) const {
  const Entry* entry = Find(name);
  return entry ? entry->rule : FailureRule::kStopsTheRun;
}

}  // namespace zelvane
