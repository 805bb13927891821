// What the certificate, trusted-site and scheduled-task actions record before they change
// anything, and how it is taken back.
#include "actions/UndoSteps.h"

namespace zelvane {

SetupResult TakeBackSystemStoreRecord(const UndoRecord&) { return SETUP_E_INVALID_ARG; }

}  // namespace zelvane
