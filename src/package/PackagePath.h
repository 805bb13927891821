// Paths as Windows resolves them, for matching a script's path against the package: runs of
// separators (backslash or slash) fold into one backslash, "." components go, ".." takes
// the component before it away (never past the first one, the drive), and a trailing
// separator is dropped. A leading pair of separators (a UNC or "\\?\" path) is kept.
// Letter case is left alone; callers compare it as the file system does. No system calls.
#pragma once

#include <string>

namespace zelvane {

std::wstring NormalizePathText(const std::wstring& path);

// Why Windows cannot create a file or folder of this name (one path component) as written,
// or null when it can: a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$, in any letter case, with or without an extension: "aux.h" opens the
// device), a character Windows does not allow (control characters and < > : " / \ | ? *;
// ":" would name a stream), or a dot or space at the end (Windows drops it, so the name
// would become another). Both the builder and the setup's package reader hold names to it.
const char* WindowsNameProblem(const std::wstring& name);

}  // namespace zelvane
