// The CreateShortcut action and its service: a .lnk file written through the system's shell
// link object (IShellLinkW, saved with IPersistFile) into one of the common shell folders
// (Programs, Start menu, Startup, desktop), below a sub-folder that is created when missing.
// The script's RootPath only says which common folder is meant; the folder's path always
// comes from the system.
//
// Changes on the machine: folders below the common folder, and the .lnk file (an existing
// one of that name is overwritten). COM is initialised on the calling thread for the
// duration of one call and released again.
//
// The group folder and the link may pass 260 characters; a path that the system or the
// shell link object still refuses fails with their error.
// File-system redirection of the calling thread is off while an action object exists (on a
// 64-bit system), so only one of them may live at a time.
#pragma once

#include <cstdint>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "platform/PlatformServices.h"
#include "script/DualString.h"

namespace zelvane {

class UndoJournal;

// The common folders a RootPath can name, in the order they are tested. Common Startup
// usually lies inside common Programs, which is tested first and so wins.
constexpr int kShortcutFolderCount = 4;
constexpr int kShortcutFolders[kShortcutFolderCount] = {
    0x17,  // CSIDL_COMMON_PROGRAMS
    0x16,  // CSIDL_COMMON_STARTMENU
    0x18,  // CSIDL_COMMON_STARTUP
    0x19,  // CSIDL_COMMON_DESKTOPDIRECTORY
};

// The CSIDL of the first folder (in kShortcutFolders order) whose path the root path
// contains, with case; -1 when none does. A folder whose path is null or empty (the system
// could not give it) is never chosen.
int ChooseShortcutFolder(const wchar_t* rootPath,
                         const wchar_t* const folderPaths[kShortcutFolderCount]);

// Writes <folder of csidl>\<subFolder>\<name>[.lnk] pointing at target, with the target's
// folder as working folder, the icon (the target when icon is empty) at iconIndex, and the
// arguments when given. subFolder, icon and arguments may be null or empty; ".lnk" is
// appended unless the name already ends so in any letter case.
// 0; SETUP_E_INVALID_ARG without a name or target; the system's error when the folder's
// path is unknown; the error of creating the sub-folder; SETUP_E_BUFFER_TOO_SMALL; or the
// COM result when the link cannot be made or saved (nothing is written then). With a
// journal, the folders made and the link file are recorded first, as a File action's are.
SetupResult CreateShortcutFile(int csidl, const wchar_t* subFolder, const wchar_t* name,
                               const wchar_t* target, const wchar_t* icon, int32_t iconIndex,
                               const wchar_t* arguments, UndoJournal* undo = nullptr);

// <CreateShortcut RootPath Name Src [SubDirName] [Icon] [Index] [CmdLine]/>
class CreateShortcutAction : public CreateShortcutAttributes {
 public:
  explicit CreateShortcutAction(ScriptNode* element) : CreateShortcutAttributes(element) {}

  // "$[path]" becomes RootPath\SubDirName\Name as written (no ".lnk" added).
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 87 when RootPath contains none of the common folders; else the result of
  // CreateShortcutFile. The shell is told of the change whenever a file was attempted.
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// Creator for the action factory; null when the object cannot be allocated.
SetupAction* CreateCreateShortcutAction(ScriptNode* element);

}  // namespace zelvane
