// Folder macros of the setup script ("pf", "sys64", "userdesktop", "srcroot", ...) are
// defined from the machine's shell folders by ScriptDocument::SetFolderMacros. This header
// holds the folder services it uses and the system interface it queries, which tests can
// replace to watch the order of redirection switches and queries.
#pragma once

#include <cstdint>

#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace zelvane {

// CSIDL values of the folder macro tables.
constexpr int kCsidlDesktop = 0;                // CSIDL_DESKTOP
constexpr int kCsidlPrograms = 2;               // CSIDL_PROGRAMS
constexpr int kCsidlCommonPrograms = 23;        // CSIDL_COMMON_PROGRAMS
constexpr int kCsidlCommonDesktop = 25;         // CSIDL_COMMON_DESKTOPDIRECTORY
constexpr int kCsidlAppData = 26;               // CSIDL_APPDATA
constexpr int kCsidlCommonAppData = 35;         // CSIDL_COMMON_APPDATA
constexpr int kCsidlWindows = 36;               // CSIDL_WINDOWS
constexpr int kCsidlSystem = 37;                // CSIDL_SYSTEM
constexpr int kCsidlProgramFiles = 38;          // CSIDL_PROGRAM_FILES
constexpr int kCsidlSystemX86 = 41;             // CSIDL_SYSTEMX86
constexpr int kCsidlProgramFilesX86 = 42;       // CSIDL_PROGRAM_FILESX86

// Runs SHGetFolderPathW (csidl | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND,
// SHGFP_TYPE_DEFAULT, 260 characters). Failure: the query's HRESULT, *path unchanged.
// Success: *path holds the folder with target code page codePage and 0 is returned;
// -1 and "" when the target code page cannot be set.
SetupResult FolderPath(int csidl, uint32_t codePage, DualString* path);

// Cuts path to its parent folder, keeping the trailing backslash (C:\Users\Public\Desktop
// gives C:\Users\Public\), at any length. False, path unchanged, when it is empty or holds
// no backslash before its last component.
bool ParentFolder(DualString* path);

// What SetFolderMacros asks of the system.
class FolderMacroSystem {
 public:
  virtual ~FolderMacroSystem() = default;
  virtual bool IsSystem64Bit() = 0;
  // Switches the calling thread's file-system redirection off (true) or on (false).
  virtual void SwitchFsRedirection(bool off) = 0;
  // As FolderPath.
  virtual SetupResult QueryFolder(int csidl, uint32_t codePage, DualString* path) = 0;
  // Full path of the running executable; false when it cannot be read.
  virtual bool ModulePath(DualString* path) = 0;
};

// The real machine: platform services, FolderPath and GetModuleFileNameW.
FolderMacroSystem& RealFolderMacroSystem();

}  // namespace zelvane
