// Helpers of the file and process service tests: copies of the helper programs beside the
// test executable, the system's list of restart-time operations, long paths.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zelvane::testing {

// Copies a helper file (HelperPath) to path (making its folder); false on failure.
bool CopyHelper(const std::wstring& fileName, const std::wstring& path);

// One restart-time operation of PendingFileRenameOperations, with the "\??\" and "!"
// decorations of the stored form removed. An empty target means deletion.
struct PendingRename {
  std::wstring source;
  std::wstring target;
  bool replaceExisting = false;
  std::wstring rawSource;
  std::wstring rawTarget;
};

std::vector<PendingRename> ReadPendingRenames();

// The operations whose source or target lies under one of the prefixes (ignoring case),
// followed by those acting on the targets of such operations, in the registered order.
std::vector<PendingRename> PendingRenamesTouching(const std::vector<std::wstring>& prefixes);

// Removes those operations from the system's list, leaving everyone else's alone, and deletes
// the files they had moved out of the way ("_@*.tmp"), so nothing waits for a restart.
void ForgetPendingRenames(const std::vector<std::wstring>& prefixes);

// Forgets the operations touching its prefixes when it goes, also when a test fails early.
class PendingRenameScope {
 public:
  explicit PendingRenameScope(std::vector<std::wstring> prefixes) : prefixes_(std::move(prefixes)) {}
  ~PendingRenameScope() { ForgetPendingRenames(prefixes_); }
  void Add(const std::wstring& prefix) { prefixes_.push_back(prefix); }

 private:
  std::vector<std::wstring> prefixes_;
};

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix);

// A running helper process; ended (if still running) and closed at destruction.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts exe with the arguments; when marker is given, waits until the helper wrote
  // <marker>.ready (up to 20 s). False when it did not start or get ready.
  bool Start(const std::wstring& exe, const std::wstring& arguments,
             const std::wstring& marker = L"");
  bool Running() const;
  // Waits up to ms for the end; the exit code, or STILL_ACTIVE.
  DWORD WaitExitCode(DWORD ms) const;
  DWORD id() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_ = {};
};

// Another program (zl_fs_holder.exe) holding a file open with read, write and delete sharing;
// markerStem names its marker files (keep them out of folders a test lists).
class FileHolder {
 public:
  FileHolder(const std::wstring& file, const std::wstring& markerStem);
  bool started() const { return started_; }
  // What it read through its handle when it took hold of the file.
  std::string ReadFirst() const;
  // Lets go of the file and ends; what it read through its handle just before.
  std::string Release();

 private:
  std::wstring marker_;
  ChildProcess process_;
  bool started_ = false;
};

// Waits up to ms for a file to appear.
bool WaitForFile(const std::wstring& path, DWORD ms);

// Long-path helpers: the same operations through the "\\?\" form, which has no 260 limit.
bool CreateFolderLong(const std::wstring& path);
bool WriteFileLong(const std::wstring& path, const std::string& bytes);
bool ExistsLong(const std::wstring& path);
void RemoveTreeLong(const std::wstring& path);

// Opens a file for reading without FILE_SHARE_DELETE: it can then be neither deleted nor
// renamed until the handle is closed.
HANDLE HoldOpen(const std::wstring& path);

}  // namespace zelvane::testing
