// Where a program named without a folder is looked for. The shell would try the current
// folder first, and the setup's current folder is the user's temporary folder, where anyone
// can leave a program of a well-known name: such a name is looked up in the system folder,
// the Windows folder and the absolute folders of PATH, never in the current or temporary
// folder. Byte-level: no system calls.
#pragma once

#include <string>
#include <vector>

namespace zelvane {

// True for a name without any folder: no backslash, slash or colon (a drive, or a URL's
// scheme, names a place of its own).
bool IsBareProgramName(const std::wstring& name);

// The folders to search, separated by ';' as SearchPathW takes them: systemFolder,
// windowsFolder, then each entry of pathVariable that is absolute ("X:\" or "\\server"),
// without its quotes, leaving out duplicates and the excluded folders (compared without
// regard to a closing backslash or the case of ASCII letters). Empty folders are skipped.
std::wstring ProgramSearchPath(const std::wstring& systemFolder, const std::wstring& windowsFolder,
                               const std::wstring& pathVariable,
                               const std::vector<std::wstring>& excluded);

}  // namespace zelvane
