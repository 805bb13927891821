// Shell shortcuts of the CreateShortcut action: a .lnk file written through the system's
// shell link object (IShellLinkW, saved with IPersistFile) into one of the common shell
// folders, below a sub-folder that is created when missing.
//
// Changes on the machine: folders below the common folder, and the .lnk file (an existing
// one of that name is overwritten). COM is initialised on the calling thread for the
// duration of one call and released again.
//
// Paths are composed in 260-character buffers; a path that does not fit fails with
// SETUP_E_BUFFER_TOO_SMALL instead of creating a shortcut under a shortened name.
#pragma once

#include <cstdint>

#include "platform/EngineCodes.h"

namespace zelvane {

// Writes <folder of csidl>\<subFolder>\<name>[.lnk] pointing at target, with the target's
// folder as working folder, the icon (the target when icon is empty) at iconIndex, and the
// arguments when given. subFolder, icon and arguments may be null or empty; ".lnk" is
// appended unless the name already ends so in any letter case.
// 0; SETUP_E_INVALID_ARG without a name or target; the system's error when the folder's
// path is unknown; the error of creating the sub-folder; SETUP_E_BUFFER_TOO_SMALL; or the
// COM result when the link cannot be made or saved (nothing is written then).
SetupResult CreateShortcutFile(int csidl, const wchar_t* subFolder, const wchar_t* name,
                               const wchar_t* target, const wchar_t* icon, int32_t iconIndex,
                               const wchar_t* arguments);

}  // namespace zelvane
