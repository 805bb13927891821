// Whether this run left work for the next restart (RestartState.h).
#include "platform/RestartState.h"

#include <windows.h>

namespace zelvane {

namespace {
volatile LONG g_restartRequired = 0;
}  // namespace

void NoteRestartRequired() { InterlockedExchange(&g_restartRequired, 1); }

bool RestartRequired() { return InterlockedCompareExchange(&g_restartRequired, 0, 0) != 0; }

}  // namespace zelvane
