// Paths as Windows resolves them, for matching a script's path against the package: runs of
// separators (backslash or slash) fold into one backslash, "." components go, ".." takes
// the component before it away (never past the first one, the drive), and a trailing
// separator is dropped. A leading pair of separators (a UNC or "\\?\" path) is kept.
// Letter case is left alone; callers compare it as the file system does. No system calls.
#pragma once

#include <string>

namespace zelvane {

std::wstring NormalizePathText(const std::wstring& path);

}  // namespace zelvane
