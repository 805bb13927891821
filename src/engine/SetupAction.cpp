// SetupAction: one element of an action list, turned into an object that reads its attributes,
// describes itself for the user and does its work (SetupAction.h).
#include "engine/SetupAction.h"

namespace zelvane {

// A successful read is cached; force 1 reads again. A failed read clears loaded_, so the next
// Load(0) tries again.
SetupResult SetupAction::Load(int32_t force) {
  if (loaded_ && force != 1) return SETUP_OK;
  if (!element_) {
    loaded_ = 0;
    return SETUP_E_INVALID_ARG;
  }
  const SetupResult result = ReadAttributes();
  loaded_ = result == SETUP_OK ? 1 : 0;
  return result;
}

SetupResult SetupAction::RequiredAttribute(const char* name, DualString* value) const {
  DualString text;
  // An absent attribute passes GetAttribute's own error through; on any failure *value is left
  // unchanged.
  const SetupResult result = element_->GetAttribute(name, &text);
  if (result != SETUP_OK) return result;
  if (text.IsEmpty()) return SETUP_E_INVALID_ARG;
  *value = text;
  return SETUP_OK;
}

void SetupAction::OptionalAttribute(const char* name, DualString* value) const {
  // Cleared first, so an absent attribute leaves it empty; GetAttribute's result is ignored.
  value->Clear();
  element_->GetAttribute(name, value);
}

bool SetupAction::BoolAttribute(const char* name, bool defaultValue) const {
  return element_->GetAttributeBool(name, defaultValue);
}

SetupResult SetupAction::DescribeWith(ScriptNode* descriptionRoot, DualString* description,
                                      std::initializer_list<Placeholder> placeholders) {
  // Load(0) reads the attributes only once, however many times a retry describes the action.
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  if (!descriptionRoot || !description) return SETUP_E_INVALID_ARG;
  // The description entry is the child named like the element, so every action type needs its own
  // entry.
  ScriptNode* entry = descriptionRoot->FindChild(element_->ElementName());
  if (!entry) return SETUP_E_NO_DESCRIPTION;
  result = entry->GetLocalizedText(description);
  if (result != SETUP_OK) return result;
  for (const Placeholder& placeholder : placeholders) {
    const DualString* value = placeholder.second;
    // Placeholders are replaced in the order given; a null value replaces the placeholder with an
    // empty string.
    description->ReplaceAll(placeholder.first, value ? value->Wide() : L"");
  }
  return SETUP_OK;
}

}  // namespace zelvane
