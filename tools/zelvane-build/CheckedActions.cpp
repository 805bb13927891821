// The action types as the builder knows them where the setup's own actions do not build (off
// Windows): each reads and checks its attributes with the class the setup's action derives
// from (ActionAttributes.h), so Load gives the same results; describing and executing are
// the setup's and fail here.
#include <new>

#include "actions/ActionAttributes.h"
#include "engine/ActionFactory.h"

namespace zelvane {

namespace {

template <class Attributes>
class CheckedAction : public Attributes {
 public:
  using Attributes::Attributes;
  SetupResult Describe(ScriptNode*, SetupContext*, DualString*) override { return SETUP_E_FAILED; }
  SetupResult Execute(SetupContext*) override { return SETUP_E_FAILED; }
};

template <class Attributes>
SetupAction* CreateChecked(ScriptNode* element) {
  return new (std::nothrow) CheckedAction<Attributes>(element);
}

}  // namespace

void RegisterBuiltInActions(ActionFactory& factory) {
#define ZELVANE_REGISTER(name, rule) \
  factory.RegisterActionType(#name, CreateChecked<name##Attributes>, FailureRule::rule);
  ZELVANE_BUILT_IN_ACTION_TYPES(ZELVANE_REGISTER)
#undef ZELVANE_REGISTER
}

}  // namespace zelvane
