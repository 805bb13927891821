// ValueStore: the ordered list of named script values (SetupInfo, CustomInfo, localized strings,
// folder macros) (ValueStore.h).
#include "script/ValueStore.h"

namespace zelvane {

SetupResult ValueStore::Add(const char* name, const char* text) {
  if (!name) return SETUP_E_INVALID_ARG;
  entries_.push_back(Entry{name, text ? text : "", text != nullptr});
  firstByName_.emplace(entries_.back().name, entries_.size() - 1);  // keeps an earlier index
  return SETUP_OK;
}

SetupResult ValueStore::SetOrAdd(const char* name, const char* text) {
  if (!name) return SETUP_E_INVALID_ARG;
  const auto found = firstByName_.find(name);
  if (found == firstByName_.end()) return Add(name, text);
  if (!text) return SETUP_E_INVALID_ARG;
  Entry& entry = entries_[found->second];
  entry.text = text;
  entry.hasText = true;
  return SETUP_OK;
}

const char* ValueStore::Get(const char* name) const {
  if (!name) return nullptr;
  const auto found = firstByName_.find(name);
  if (found == firstByName_.end()) return nullptr;
  return entries_[found->second].text.c_str();  // "" when the entry has no text
}

}  // namespace zelvane
