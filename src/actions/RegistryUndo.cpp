// What the registry actions record before they change anything, and how it is taken back.
#include "actions/UndoSteps.h"

namespace zelvane {

SetupResult TakeBackRegistryRecord(const UndoRecord&) { return SETUP_E_INVALID_ARG; }

}  // namespace zelvane
