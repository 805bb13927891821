// File versions: the FileVersion string of a file's version resource as four fields, and
// their order. Reads files only.
#pragma once

#include <cstdint>

namespace zelvane {

// A version as four fields, most significant first, each below 65536.
struct FileVersion {
  uint32_t field[4];
};

// Reads the FileVersion string of the file's version resource.
uint32_t ReadFileVersion(const wchar_t* path, FileVersion* version);

// -1, 0 or 1 as a is older than, equal to or newer than b.
int CompareVersions(const FileVersion& a, const FileVersion& b);

}  // namespace zelvane
