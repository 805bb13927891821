// The action-list runner: walks one action list of the script element by element, turning
// each into an action, having it describe itself and execute, and reporting to a progress
// callback before and after each execution. The callback decides whether the run goes on,
// is cancelled or repeats the action. Nothing is rolled back.
#pragma once

#include <windows.h>

#include "engine/SetupContext.h"
#include "engine/ActionFactory.h"
#include "engine/ActionProgress.h"
#include "platform/EngineCodes.h"
#include "script/ScriptDocument.h"

namespace zelvane {

struct ActionRun {
  const ScriptDocument* script;
  const ActionFactory* factory;
  SetupContext* context;
  const volatile LONG* cancelRequested;  // read before each element
};

// Runs the Action section named listName with progress reports; returns the run's code.
SetupResult RunActionListNamed(const ActionRun& run, const char* listName,
                               ProgressCallback callback, void* userData);

// Runs a finish list: no descriptions, no progress, unknown elements skipped; stops at the
// first failing action. SETUP_E_NOT_FOUND when the list is missing.
SetupResult RunFinishListNamed(const ActionRun& run, const char* listName);

}  // namespace zelvane
