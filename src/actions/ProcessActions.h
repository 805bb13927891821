// The KillProcess and StartProcess actions: end the running instances of a program before
// its files are replaced or removed, and start a program (or open a document) after
// installation, hidden or shown, waiting for it or not.
//
// Changes on the machine: KillProcess asks every matching process to close and terminates
// it (matching by the executable's full path, or by its file name for a bare Name), with
// "SeDebugPrivilege" enabled in the process token only meanwhile. StartProcess starts
// whatever Src names through the shell with its default verb; a Src without a folder is
// looked for in the system folders and PATH only, never in the current or temporary folder.
//
// Caveats: KillProcess needs Name; an element with only a Pid fails when it is loaded.
// StartProcess with Wait (the default) blocks the calling thread, and with it the action
// list, until the started process ends or the run is cancelled; a cancelled wait leaves the
// program running and fails the action with SETUP_E_CANCELLED. Its CmdLine is decoded from the system's ANSI code
// page, not from the script's encoding. KillProcess keeps file-system redirection of the
// calling thread off while it exists (64-bit system); StartProcess leaves it alone, so the
// program is looked up with redirection on.
#pragma once

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "platform/PlatformServices.h"
#include "script/DualString.h"

namespace zelvane {

// <KillProcess Name/>
class KillProcessAction : public KillProcessAttributes {
 public:
  explicit KillProcessAction(ScriptNode* element) : KillProcessAttributes(element) {}

  // "$[pname]" replaced by Name.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0 when no process matches or all matches ended; otherwise KillProcessesByPath's error.
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// <StartProcess Src [CmdLine] [Silent] [Wait]/>
class StartProcessAction : public StartProcessAttributes {
 public:
  explicit StartProcessAction(ScriptNode* element) : StartProcessAttributes(element) {}

  // "$[src]" replaced; then " CmdLine=\"...\"" when there is one, " Silent=\"true|false\""
  // and " Wait=\"true|false\"".
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0 once started (and ended, with Wait); SETUP_E_CANCELLED when the run's cancel request
  // ended the wait first; otherwise the shell's error.
  SetupResult Execute(SetupContext* context) override;
};

// Creators for the action factory; null when the object cannot be allocated.
SetupAction* CreateKillProcessAction(ScriptNode* element);
SetupAction* CreateStartProcessAction(ScriptNode* element);

}  // namespace zelvane
