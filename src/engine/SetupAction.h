// SetupAction: one element of an action list, turned into an object that reads its
// attributes, describes itself for the user and does its work. Action types derive from
// it; the runner owns each action from creation to destruction, one at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/SetupContext.h"
#include "platform/EngineCodes.h"
#include "script/DualString.h"
#include "script/ScriptNode.h"

namespace zelvane {

class SetupAction {
 public:
  explicit SetupAction(ScriptNode* element) : element_(element) {}
  virtual ~SetupAction() = default;
  SetupAction(const SetupAction&) = delete;
  SetupAction& operator=(const SetupAction&) = delete;

  // Reads and checks the attributes. Already loaded and force != 1: 0 at once.
  virtual SetupResult Load(int32_t force);
  // Builds the description from the action's ActionDescString entry into *description.
  virtual SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                               DualString* description) = 0;
  // Does the work; 0 or the first error. With context->undo set, whatever it is about to
  // change is written there first (what it did before a failure is taken back from there).
  virtual SetupResult Execute(SetupContext* context) = 0;

  // True for an action that reads files of the package itself, from where they lie; any
  // other action that names a path in the extraction folder finds the package extracted.
  virtual bool ReadsPackageItself() const { return false; }

  ScriptNode* element() const { return element_; }
  bool loaded() const { return loaded_ != 0; }

 protected:
  // Reads the attributes into the action's members; called by Load.
  virtual SetupResult ReadAttributes() = 0;

  // A required attribute: SETUP_E_NO_ATTRIBUTE when absent, SETUP_E_INVALID_ARG when empty.
  SetupResult RequiredAttribute(const char* name, DualString* value) const;
  // An optional attribute: absent leaves *value empty.
  void OptionalAttribute(const char* name, DualString* value) const;
  bool BoolAttribute(const char* name, bool defaultValue) const;

  using Placeholder = std::pair<const wchar_t*, const DualString*>;
  // The shared Describe: Load(0), the entry named after the element, its localized text,
  // every placeholder replaced by its value.
  SetupResult DescribeWith(ScriptNode* descriptionRoot, DualString* description,
                           std::initializer_list<Placeholder> placeholders);

 private:
  ScriptNode* element_;
  int32_t loaded_ = 0;
};

}  // namespace zelvane
