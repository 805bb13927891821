// File-system routines shared by the file actions, the controller and the package extractor:
// folder chains, tree copy and removal, copying over files that are in use (ending the
// program that runs from the destination, moving it aside, or leaving the exchange for the
// next restart), file versions. Free functions without state; they act under the calling
// thread's file-system redirection.
//
// Changes on the machine: files and folders; processes started from an executable being
// replaced are ended; files that cannot go now are registered in the system's list of
// restart-time operations (PendingFileRenameOperations), and each such registration is
// noted with NoteRestartRequired; empty "_@*.tmp" files are made in the Windows TEMP folder
// or a drive root to carry a file away.
//
// Paths of any length are accepted: a long one reaches the system in its "\\?\" form
// (LongPath.h), and a path the system still refuses fails with the system's error. Only the
// carrier folder of a deferred removal (the Windows TEMP folder or a drive root) lives in a
// 260-character buffer, as GetTempFileNameW demands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/EngineCodes.h"

namespace zelvane {

// Capacity of the carrier folder's buffer and of the system folders read into fixed
// buffers, terminator included.
constexpr size_t kPathBufferChars = 260;

// A version as four fields, most significant first, each below 65536.
struct FileVersion {
  uint32_t field[4];
};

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

// What a file written to replace another is called beside it until it goes in. A leftover
// of a run that was killed is removed before the name is used again.
constexpr wchar_t kReplacementSuffix[] = L"~zlvnew";

// Copies source over destination. With compareVersions an older source leaves a newer
// destination alone (0). A new destination is copied straight into place; over an existing
// one the copy is made beside it ("<destination>~zlvnew") and then put in its place as
// ReplaceWithWrittenFile does, so a copy that fails (a full disk) leaves the old file whole.
uint32_t CopyFileReplacing(const wchar_t* source, const wchar_t* destination,
                           bool compareVersions);

// Writes the whole content of a file open for reading (read at explicit offsets from its
// start, so that others may share the handle) to a new file at `to`, which must not exist.
// False with the system's error set; what was written stays for the caller to remove.
bool CopyOpenFile(void* from, const wchar_t* to);

// CopyFileReplacing from a file open for reading (CopyOpenFile), for a source that must not
// be opened by its path again. The version comparison reads the copy made beside the
// destination.
uint32_t CopyOpenFileReplacing(void* source, const wchar_t* destination, bool compareVersions);

// Puts a completely written file (in the destination's own folder) in place of an existing
// destination: the destination is made normal, its program ended when it is an .exe, then
// replaced in one move. A destination in use is renamed aside (its discard name) and the
// written file moved in, and only then is the old file deleted (now, when its last user
// closes it, or at the next restart); if the written file cannot go in, the old one is moved
// back. A destination that cannot even be renamed is exchanged at the next restart.
// 0, or the system's error: the destination then holds the old file and the written file is
// removed, except when the old file could not go back, where both are kept as they are.
uint32_t ReplaceWithWrittenFile(const wchar_t* written, const wchar_t* destination);

// Deletes a file now, or moves it away and deletes it at the next restart, or registers
// both for the next restart. 0 for a path that does not exist. The file is reached through
// checked folders and deleted through its own handle (a link goes itself); a path through a
// refused link, or a file the system follows as a link without showing it, is
// kRefusedLinkError, and nothing is deleted.
uint32_t DeleteFileOrDefer(const wchar_t* path);

// Removes a folder with everything in it, deferring what is in use to the next restart.
// A file path is scheduled for deletion at the next restart. 0 for a missing path. Entries
// are listed and deleted through the handle of their checked folder, never by their path
// again: a link inside goes itself, never what it points to. A path through a refused link,
// or a link the system follows without showing it anywhere in the tree, is
// kRefusedLinkError: such a link and the folders holding it stay (and nothing of them waits
// for the restart), the rest goes.
uint32_t DeleteTree(const wchar_t* path);

// Reads the FileVersion string of the file's version resource.
uint32_t ReadFileVersion(const wchar_t* path, FileVersion* version);

// -1, 0 or 1 as a is older than, equal to or newer than b.
int CompareVersions(const FileVersion& a, const FileVersion& b);

// The discard name "<destination>_Discard_<n>" into out; false, with out emptied, when it
// does not fit outChars.
bool FormatDiscardName(const wchar_t* destination, unsigned n, wchar_t* out, size_t outChars);

// The folder that receives the deferred-removal name of path: "<windowsDir>\TEMP\" when path
// starts with the same UTF-16 unit as windowsDir, else the root "<c>:\" of path's drive, or
// of moduleDrive when path has no drive. False, with out emptied, when it does not fit.
bool ComposeDeferredRemovalFolder(const wchar_t* path, const wchar_t* windowsDir,
                                  wchar_t moduleDrive, wchar_t* out, size_t outChars);

#ifdef ZELVANE_TEST_SEAM
// Test builds only: DeleteFileOrDefer takes this as the Windows directory (nullptr: the real
// one), so that the limits of the deferred-removal folder can be exercised.
void SetWindowsDirectoryForTesting(const wchar_t* directory);
// Test builds only: every move of a file first asks refusal, which returns the system error
// to fail it with, or 0 to let it go ahead (nullptr: no refusals). For the failures the
// system cannot be made to produce on demand, such as a name that stays taken by a file
// whose deletion is pending.
using MoveRefusalForTesting = unsigned long (*)(const wchar_t* from, const wchar_t* to);
void SetMoveRefusalForTesting(MoveRefusalForTesting refusal);
#endif

}  // namespace zelvane
