// Work left for the next restart: a file deleted now if it can be, else carried away and
// deleted at the restart, and moves and deletions registered in the system's list of
// restart-time operations (PendingFileRenameOperations). Each registration is noted with
// NoteRestartRequired (RestartState.h) and logged.
//
// Changes on the machine: files deleted or moved; restart-time operations registered;
// empty "_@*.tmp" files made in the Windows TEMP folder or a drive root to carry a file
// away. Only that carrier folder lives in a 260-character buffer, as GetTempFileNameW
// demands; every other path may be of any length (LongPath.h).
#pragma once

#include <string>

#include "platform/LinkGuard.h"

#include <cstddef>
#include <cstdint>

namespace zelvane {

// Capacity of the carrier folder's buffer and of the system folders read into fixed
// buffers, terminator included.
constexpr size_t kPathBufferChars = 260;

// Registers a move of path to target (or, with no target, its deletion) for the next
// restart, notes that the run now needs one and logs it. False with the system's error set.
bool ScheduleForRestart(const wchar_t* path, const wchar_t* target);

// Deletes a file now, or moves it away and deletes it at the next restart, or registers
// both for the next restart. 0 for a path that does not exist. The file is reached through
// checked folders and deleted through its own handle (a link goes itself); a path through a
// refused link, or a file the system follows as a link without showing it, is
// kRefusedLinkError, and nothing is deleted.
uint32_t DeleteFileOrDefer(const wchar_t* path);

// The checked folder the last deletion went through, kept open for the next one in the
// same folder: many deletions in a few folders (an undo) check each folder once. A folder
// held here cannot be removed until Release.
struct CheckedFolderCache {
  CheckedFolder folder;
  std::wstring path;
  void Release() {
    folder.handle.Reset();
    path.clear();
  }
};
// DeleteFileOrDefer through the cache.
uint32_t DeleteFileOrDefer(const wchar_t* path, CheckedFolderCache* cache);

// The folder that receives the deferred-removal name of path: "<windowsDir>\TEMP\" when path
// starts with the same UTF-16 unit as windowsDir, else the root "<c>:\" of path's drive, or
// of moduleDrive when path has no drive. False, with out emptied, when it does not fit.
bool ComposeDeferredRemovalFolder(const wchar_t* path, const wchar_t* windowsDir,
                                  wchar_t moduleDrive, wchar_t* out, size_t outChars);

#ifdef ZELVANE_TEST_SEAM
// Test builds only: DeleteFileOrDefer takes this as the Windows directory (nullptr: the real
// one), so that the limits of the deferred-removal folder can be exercised.
void SetWindowsDirectoryForTesting(const wchar_t* directory);
#endif

}  // namespace zelvane
