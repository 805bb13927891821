// The DelFile and DelDir actions: remove single files and whole folders that an installation
// put on disk. Neither fails because something is in use: a file that cannot go now is moved
// out of the way and deleted at the next restart, and a folder that cannot be removed now
// is scheduled for removal at the next restart (DeleteFileOrDefer, DeleteTree).
//
// Changes on the machine: files and folders are deleted; what is in use is entered in the
// system's list of restart-time operations. DelFile with Unregister first runs the file's
// unregistration (regsvr32 /u, or the program itself with "/unregserver").
//
// Neither goes through a link that someone other than the administrators could have planted
// or could replace (LinkGuard.h): such a path fails with ERROR_CANT_ACCESS_FILE and nothing
// is deleted through it.
//
// Caveats: DelDir checks for an empty folder by default (CheckIsEmpty is true unless the
// element says otherwise), so a folder that still holds anything is left alone. The
// unregistration's outcome never fails DelFile. File-system redirection of the calling
// thread is off while either action object exists (64-bit system).
#pragma once

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "platform/PlatformServices.h"
#include "script/DualString.h"

namespace zelvane {

// <DelFile Src [Unregister] [os]/>
class DelFileAction : public DelFileAttributes {
 public:
  explicit DelFileAction(ScriptNode* element) : DelFileAttributes(element) {}

  // "$[src]" replaced, then " UnRegister=\"True\"" when Unregister is set.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0 (also for a missing file, or an os64 element on a 32-bit system),
  // SETUP_E_INVALID_ARG for a folder or a path shorter than 4 characters, or the error of
  // DeleteFileOrDefer (ERROR_CANT_ACCESS_FILE for a refused link).
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// <DelDir Src [CheckIsEmpty]/>
class DelDirAction : public DelDirAttributes {
 public:
  explicit DelDirAction(ScriptNode* element) : DelDirAttributes(element) {}

  // "$[src]" replaced, then " CheckIsEmpty=\"True\"" when the check is on.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // With the check: 0 without doing anything unless the folder exists and is empty.
  // Otherwise the result of DeleteTree (0 for a missing folder, ERROR_CANT_ACCESS_FILE for a
  // refused link).
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// Creators for the action factory; null when the object cannot be allocated.
SetupAction* CreateDelFileAction(ScriptNode* element);
SetupAction* CreateDelDirAction(ScriptNode* element);

}  // namespace zelvane
