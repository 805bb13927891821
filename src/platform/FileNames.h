// What a file's name says by itself, judged the same by the setup and the builder: no system
// calls.
#pragma once

namespace zelvane {

// Whether the last name of path ends in ".exe", letter case aside: the extension as
// _wsplitpath finds it, from the last dot after the last "\", "/" or ":".
bool HasExeExtension(const wchar_t* path);

}  // namespace zelvane
