// The KillProcess and StartProcess actions: end the running instances of a program before its
// files are replaced or removed, and start a program (or open a document) after installation,
// hidden or shown, waiting for it or not (ProcessActions.h).
#include "actions/ProcessActions.h"

#include <windows.h>

#include <new>

#include "platform/ProcessServices.h"

namespace zelvane {

SetupResult KillProcessAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                        DualString* description) {
  return DescribeWith(descriptionRoot, description, {{L"$[pname]", &name_}});
}

SetupResult KillProcessAction::Execute(SetupContext*) {
  const SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  return KillProcessesByPath(name_.Wide());
}

SetupResult StartProcessAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                         DualString* description) {
  const SetupResult result = DescribeWith(descriptionRoot, description, {{L"$[src]", &source_}});
  if (result != SETUP_OK) return result;
  if (!commandLine_.IsEmpty()) {
    *description += L" CmdLine=\"";
    *description += commandLine_;
    *description += L"\"";
  }
  *description += silent_ ? L" Silent=\"true\"" : L" Silent=\"false\"";
  *description += wait_ ? L" Wait=\"true\"" : L" Wait=\"false\"";
  return SETUP_OK;
}

SetupResult StartProcessAction::Execute(SetupContext* context) {
  const SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  return StartProgram(source_.Wide(), commandLine_.Wide(), silent_, wait_ ? INFINITE : 0,
                      context ? context->cancelRequested : nullptr);
}

SetupAction* CreateKillProcessAction(ScriptNode* element) {
  return new (std::nothrow) KillProcessAction(element);
}

SetupAction* CreateStartProcessAction(ScriptNode* element) {
  return new (std::nothrow) StartProcessAction(element);
}

}  // namespace zelvane
