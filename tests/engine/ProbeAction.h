// A small action type of the tests: records each Describe and Execute and returns the
// result its attributes ask for.
//   <Probe Id="a" Result="0" FailFirst="2" Cancel="true"/>
#pragma once

#include <string>
#include <vector>

#include "engine/ActionFactory.h"

namespace zelvane::testing {

struct ProbeLog {
  std::vector<std::string> events;  // "describe:a", "execute:a", "destroy:a"
  // Called inside Execute (e.g. to request a cancel while the action runs).
  void (*onExecute)(const std::string& id) = nullptr;
};

ProbeLog& Probes();
SetupAction* CreateProbeAction(ScriptNode* element);

}  // namespace zelvane::testing
