// Work left for the next restart (RestartOperations.h): registrations in the system's list
// of restart-time operations, and deleting a file now or carrying it away to go at the
// restart.
#include "platform/RestartOperations.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/EngineCodes.h"
#include "platform/FileCalls.h"
#include "platform/FileTree.h"
#include "platform/LastErrorCode.h"
#include "platform/LinkGuard.h"
#include "platform/LongPath.h"
#include "platform/RestartState.h"
#include "platform/ScopedHandle.h"
#include "platform/SetupLog.h"

namespace zelvane {

using namespace filecalls;

namespace {

#ifdef ZELVANE_TEST_SEAM
const wchar_t* g_windowsDirectoryForTesting = nullptr;
#endif

// The carrier folder for path (ComposeDeferredRemovalFolder) under the Windows folder the
// system names, or the one a test gave.
uint32_t DeferredRemovalFolder(const wchar_t* path, wchar_t* out, size_t outChars) {
  wchar_t windowsDir[kPathBufferChars] = {};
#ifdef ZELVANE_TEST_SEAM
  if (g_windowsDirectoryForTesting) {
    if (!JoinInto(windowsDir, kPathBufferChars, {g_windowsDirectoryForTesting}))
      return SETUP_E_BUFFER_TOO_SMALL;
  } else
#endif
  {
    const UINT n = GetSystemWindowsDirectoryW(windowsDir, kPathBufferChars);
    if (n == 0) return LastErrorCode();
    if (n >= kPathBufferChars) return SETUP_E_BUFFER_TOO_SMALL;
  }
  wchar_t moduleDrive = L'\0';
  if (path[1] != L':') {
    const std::wstring modulePath = UsualFormOfPath(ModuleFilePath());
    if (modulePath.empty()) return LastErrorCode();
    moduleDrive = modulePath[0];
  }
  return ComposeDeferredRemovalFolder(path, windowsDir, moduleDrive, out, outChars)
             ? 0
             : SETUP_E_BUFFER_TOO_SMALL;
}

}  // namespace

#ifdef ZELVANE_TEST_SEAM
void SetWindowsDirectoryForTesting(const wchar_t* directory) {
  g_windowsDirectoryForTesting = directory;
}
#endif

bool ScheduleForRestart(const wchar_t* path, const wchar_t* target) {
  const LongPath from(path);
  const std::wstring to = target ? ExtendedLengthPath(target) : std::wstring();
  if (!MoveFileExW(from.c_str(), target ? to.c_str() : nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return false;
  }
  NoteRestartRequired();
  if (target) {
    Log(LogMessage::kRestartMove, {Utf8FromWide(path), Utf8FromWide(target)});
  } else {
    Log(LogMessage::kRestartDelete, {Utf8FromWide(path)});
  }
  return true;
}

uint32_t DeleteFileOrDefer(const wchar_t* path) { return DeleteFileOrDefer(path, nullptr); }

uint32_t DeleteFileOrDefer(const wchar_t* path, CheckedFolderCache* cache) {
  if (!path || wcslen(path) < 4) return SETUP_E_INVALID_ARG;
  std::wstring folderPath;
  std::wstring name;
  if (!SplitLastName(path, &folderPath, &name)) return PathExists(path) ? SETUP_E_INVALID_ARG : 0;
  CheckedFolder opened;
  uint32_t result = 0;
  if (!cache || cache->path != folderPath || !cache->folder.handle.valid()) {
    if (cache) cache->Release();
    result = OpenCheckedFolder(folderPath, &opened);
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
    if (result) return result;
    if (cache) {
      cache->folder.handle.Reset(opened.handle.Release());
      cache->folder.finalPath = opened.finalPath;
      cache->path = folderPath;
    }
  }
  const CheckedFolder& folder = cache ? cache->folder : opened;
  {
    ScopedHandle entry;
    EntryKind kind;
    result = OpenCheckedEntry(folder, name, DELETE | FILE_WRITE_ATTRIBUTES, &entry, &kind);
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return 0;
    if (result == 0) {
      // Deleting through the handle of a link the system followed would delete its target.
      if (kind == EntryKind::kHiddenLink) return kRefusedLinkError;
      if (kind == EntryKind::kFolder || IsDirectoryPath(path)) return SETUP_E_INVALID_ARG;
      MakeNormal(entry.get());
      if (DeleteByHandle(entry.get()) == 0) return 0;
    } else if (result != ERROR_SHARING_VIOLATION && result != ERROR_ACCESS_DENIED) {
      return result;
    }
  }

  // In use: carried away to a name of its own and deleted at the next restart.
  SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  wchar_t carrier[kPathBufferChars];
  if (const uint32_t failed = DeferredRemovalFolder(path, carrier, kPathBufferChars)) return failed;
  // GetTempFileNameW takes a folder of at most MAX_PATH - 14 characters and writes at most
  // MAX_PATH: the Windows TEMP folder or a drive root always fits.
  wchar_t tempName[MAX_PATH];
  if (!GetTempFileNameW(carrier, L"_@", 0, tempName)) return LastErrorCode();

  if (!Move(path, tempName, MOVEFILE_REPLACE_EXISTING)) {
    if (!DeleteFileW(tempName)) return LastErrorCode();
    if (!ScheduleForRestart(path, tempName)) return LastErrorCode();
  }
  if (!ScheduleForRestart(tempName, nullptr)) return LastErrorCode();
  return 0;
}

bool ComposeDeferredRemovalFolder(const wchar_t* path, const wchar_t* windowsDir,
                                  wchar_t moduleDrive, wchar_t* out, size_t outChars) {
  if (outChars) out[0] = L'\0';
  if (!path || !*path || !windowsDir) return false;
  // Exactly the same unit: "c:\..." does not count as the Windows volume "C:\...".
  if (path[0] == windowsDir[0]) return JoinInto(out, outChars, {windowsDir, L"\\TEMP\\"});
  const wchar_t root[] = {path[1] == L':' ? path[0] : moduleDrive, L':', L'\\', L'\0'};
  return JoinInto(out, outChars, {root});
}

}  // namespace zelvane
