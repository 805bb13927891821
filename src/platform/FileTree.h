// Folder trees: whether a path is a folder, making a chain of folders, copying a tree's
// contents and removing a tree. Free functions without state; they act under the calling
// thread's file-system redirection, and paths of any length reach the system in their long
// form (LongPath.h).
//
// Changes on the machine: folders made and trees copied or removed; what is in use is
// replaced or removed as FileReplacement.h and RestartOperations.h describe.
#pragma once

#include <cstdint>
#include <string>

namespace zelvane {

// True when the path exists and is a folder.
bool IsDirectoryPath(const wchar_t* path);

// Creates every missing folder of the path. A path containing a '.' anywhere names a file:
// only the folders up to its last backslash are created. Never through a link that others
// control, and folders made where others may write are protected (LinkGuard.h). 0,
// kRefusedLinkError, kForeignFolderError or the first failing error.
uint32_t CreateDirectoryChain(const wchar_t* path);

// Appends a backslash, folds doubled backslashes and turns slashes into backslashes.
std::wstring NormalizeDirectoryPath(const wchar_t* path);

// Copies the contents of an existing source folder into an existing destination folder,
// replacing files in use; stops at the first failing entry and returns its result. A
// destination inside the source (which would grow without end) is SETUP_E_INVALID_ARG.
uint32_t CopyTree(const wchar_t* source, const wchar_t* destination);

// Removes a folder with everything in it, deferring what is in use to the next restart.
// A file path is scheduled for deletion at the next restart. 0 for a missing path. Entries
// are listed and deleted through the handle of their checked folder, never by their path
// again: a link inside goes itself, never what it points to. A path through a refused link,
// or a link the system follows without showing it anywhere in the tree, is
// kRefusedLinkError: such a link and the folders holding it stay (and nothing of them waits
// for the restart), the rest goes.
uint32_t DeleteTree(const wchar_t* path);

}  // namespace zelvane
