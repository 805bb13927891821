#include "engine/ActionFactory.h"

namespace zelvane {

// The fixed registration order of the system's action types.
void RegisterBuiltInActions(ActionFactory& factory) {
  (void)factory;
}

}  // namespace zelvane
