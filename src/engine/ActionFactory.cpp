#include "engine/ActionFactory.h"

#include <cstring>

namespace zelvane {

ActionFactory::ActionFactory() { RegisterBuiltInActions(*this); }

bool ActionFactory::RegisterActionType(const char* name, ActionCreator creator) {
  if (count_ >= kMaxEntries || !name || !*name || !creator) return false;
  Entry& entry = entries_[count_];
  std::strncpy(entry.name, name, kMaxNameLength);
  entry.name[kMaxNameLength] = '\0';
  entry.creator = creator;
  ++count_;
  return true;
}

SetupAction* ActionFactory::CreateAction(ScriptNode* element) const {
  if (!element) return nullptr;
  const char* name = element->ElementName();
  if (!name || !*name) return nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (std::strcmp(entries_[i].name, name) == 0) return entries_[i].creator(element);
  }
  return nullptr;
}

}  // namespace zelvane
