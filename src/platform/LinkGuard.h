// Walking a path without following a link that someone else controls. The elevated setup
// creates, writes and deletes below folders that ordinary users may own or write (the
// common application-data folder, a drive root); a junction or symbolic link planted there
// would carry its creations and deletions anywhere on the machine. So a path is opened one
// component at a time relative to the handle of the one before it, never following a
// reparse point, and a link is gone through only when nobody but the trusted accounts could
// have put it there or could put another in its place.
//
// Trusted: Administrators, SYSTEM, TrustedInstaller and the user who runs the setup (who
// could make any such change without the setup); LinkTrust.h holds those decisions. A link
// is refused when it is owned by anybody else, when others may remove it, or when it sits
// in a folder in which others may delete or rename entries (or change who may). Where the system follows a link without
// showing it (Wine's Unix symbolic links), the entry is known only by the handle leading
// somewhere other than into its folder: its owner is unknown, and only the folder rule
// decides. A refused link is ERROR_CANT_ACCESS_FILE.
//
// Folders the setup creates under a folder in which others may add entries get Administrators
// as owner and a protected DACL (Administrators and SYSTEM full, Users read and execute). An
// existing folder on the way to what the setup creates that someone else owns, in a folder
// others may write, is refused with ERROR_ACCESS_DENIED: its owner may change its
// permissions at any time, so taking it over would not take it away from them.
//
// Changes on the machine: creates folders (CreateCheckedFolderChain); nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/LinkTrust.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

// ERROR_CANT_ACCESS_FILE and ERROR_ACCESS_DENIED, the answers to a refused link and to a
// folder of someone else's on the way.
constexpr uint32_t kRefusedLinkError = 1920;
constexpr uint32_t kForeignFolderError = 5;

// A folder reached through checked components, held open.
struct CheckedFolder {
  ScopedHandle handle;
  std::wstring finalPath;  // as the system names what the handle refers to ("\\?\C:\...")
};

// Opens the folder at path (full or relative, any length) by its components, none of them
// through a refused link. ERROR_PATH_NOT_FOUND (or ERROR_FILE_NOT_FOUND for the last
// component) when a component is missing, kRefusedLinkError, or the system's error.
uint32_t OpenCheckedFolder(const std::wstring& path, CheckedFolder* folder);

enum class EntryKind { kFile, kFolder, kLink, kHiddenLink };

// Opens the entry name of a checked folder without following it, for access (plus
// SYNCHRONIZE and FILE_READ_ATTRIBUTES). kLink: the handle is the link itself (deleting it
// deletes the link); kHiddenLink: the system followed a link without saying so, and the
// handle is its target. ERROR_FILE_NOT_FOUND when missing, or the system's error.
// finalPath, when given, receives the entry's final path (for stepping into a kFolder).
uint32_t OpenCheckedEntry(const CheckedFolder& folder, const std::wstring& name, uint32_t access,
                          ScopedHandle* entry, EntryKind* kind, std::wstring* finalPath = nullptr);

// Creates every missing folder of folderPath (a folder's path, no file name), each below a
// checked one; existing ones are checked as OpenCheckedFolder does, and must also pass
// ExistingFolderIsUsable. Folders checked in this run are remembered: a later call
// reopens the deepest one it knows and checks that it still is what it was, instead of the
// whole chain. 0, kRefusedLinkError, kForeignFolderError or the system's error.
uint32_t CreateCheckedFolderChain(const std::wstring& folderPath);

// Whether a file may be opened by its path (to be loaded, say): its folder is reached
// through checked folders and the file itself is no link. 0, ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when it is not there, kRefusedLinkError, or the system's error.
uint32_t CheckFilePath(const std::wstring& path);

// Deletes an entry through a handle opened by OpenCheckedEntry with DELETE access.
uint32_t DeleteByHandle(HANDLE entry);

#ifdef ZELVANE_TEST_SEAM
// Test builds only: forgets the folders checked so far.
void ForgetCheckedFoldersForTesting();
#endif

}  // namespace zelvane
