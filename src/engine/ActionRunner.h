// The action-list runner: walks one action list of the script element by element, turning
// each into an action, having it describe itself and execute, and reporting to an observer
// before and after each execution. A failed action ends the run when its type's failure rule
// says so (ActionFactory), whoever watches; the observer can cancel the run or repeat the
// action. Each run records what every action it reached did. Taking a failed list back is the
// undo journal's (UndoJournal.h): the actions write into it, the controller takes it back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/SetupContext.h"
#include "engine/ActionFactory.h"
#include "engine/ActionProgress.h"
#include "platform/EngineCodes.h"
#include "script/ScriptDocument.h"

namespace zelvane {

// What one element of a list came to, in list order.
struct ActionOutcome {
  std::string name;          // the element's name, UTF-8
  bool executed = false;     // its Execute ran (at least once)
  SetupResult result = 0;    // the last result: of Execute, Describe, or not found
  bool stoppedTheRun = false;
};

struct ActionRun {
  const ScriptDocument* script;
  const ActionFactory* factory;
  SetupContext* context;
  const volatile LONG* cancelRequested;  // read before each element
  std::vector<ActionOutcome>* outcomes = nullptr;  // filled when given
};

// Runs the Action section named listName, reporting to observer (may be null); returns the
// run's code: 0, the error of the action that ended it, SETUP_E_CANCELLED, or why the list
// could not run.
SetupResult RunActionListNamed(const ActionRun& run, const char* listName,
                               ActionListObserver* observer);

// Runs a finish list: no descriptions, no progress, unknown elements skipped; stops at the
// first failing action. SETUP_E_NOT_FOUND when the list is missing.
SetupResult RunFinishListNamed(const ActionRun& run, const char* listName);

}  // namespace zelvane
