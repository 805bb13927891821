// The KillProcess and StartProcess actions: end the running instances of a program before its
// files are replaced or removed, and start a program (or open a document) after installation,
// hidden or shown, waiting for it or not (ProcessActions.h).
#include "actions/ProcessActions.h"

#include "engine/UndoJournal.h"

#include <windows.h>

#include <new>

#include "platform/ProcessServices.h"

namespace zelvane {

SetupResult KillProcessAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                        DualString* description) {
  return DescribeWith(descriptionRoot, description, {{L"$[pname]", &name_}});
}

namespace {

// What a process action did stays done; an undo of the run says so in its log.
SetupResult RecordNotUndoable(SetupContext* context, const wchar_t* what, const DualString& path) {
  if (!context || !context->undo) return SETUP_OK;
  UndoRecord record;
  record.kind = UndoKind::kNotUndoable;
  record.text1 = std::wstring(what) + path.Wide();
  return context->undo->AddNow(record);
}

}  // namespace

SetupResult KillProcessAction::Execute(SetupContext* context) {
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  result = RecordNotUndoable(context, L"KillProcess ", name_);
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
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  result = RecordNotUndoable(context, L"StartProcess ", source_);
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
