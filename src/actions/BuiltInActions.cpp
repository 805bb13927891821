// The system's action types, registered in their fixed order (ActionAttributes.h): kept with
// the action families so that the engine knows none.
#include "actions/ActionAttributes.h"
#include "actions/CertificateActions.h"
#include "actions/DeleteActions.h"
#include "actions/FileAction.h"
#include "actions/ProcessActions.h"
#include "actions/RegFileAction.h"
#include "actions/RegistryActions.h"
#include "actions/ShortcutAction.h"
#include "actions/TaskSchedulerAction.h"
#include "actions/TrustedSiteActions.h"
#include "engine/ActionFactory.h"

namespace zelvane {

void RegisterBuiltInActions(ActionFactory& factory) {
#define ZELVANE_REGISTER(name, rule) \
  factory.RegisterActionType(#name, Create##name##Action, FailureRule::rule);
  ZELVANE_BUILT_IN_ACTION_TYPES(ZELVANE_REGISTER)
#undef ZELVANE_REGISTER
}

}  // namespace zelvane
