// How each system's half of HostSystem (HostSystemWindows.cpp, HostSystemPosix.cpp) opens a
// file for the whole-file reads and writes they share (HostSystem.cpp). Internal to them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zelvane {

// The file at path opened for binary reading, or created or truncated for binary writing;
// null when it cannot be (on every system, reading a folder fails).
FILE* OpenHostFile(const std::wstring& path, bool write);
// The system's error code for the last failed open, read or write.
uint32_t LastHostFileError();

}  // namespace zelvane
