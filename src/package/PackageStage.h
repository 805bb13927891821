// The package stage of a setup: the product's package read where it lies in the executable,
// and written out only as far as the run needs it. Loading writes the script (and the
// banner); a File action whose source lies in the package copies straight from it into
// place, each file written once; anything else that names a path in the extraction folder
// gets the whole package extracted once before it runs.
//
// Changes on the machine: creates "<temp>\ZelvanePackage_XXXXXXXX\" (eight upper-case hex
// digits from the system's cryptographic generator; created exclusively, with a DACL for
// SYSTEM and Administrators only, held open so that it cannot be swapped) and writes
// package files into it or into their destinations. A file that replaces an existing one is
// written beside it under a temporary name and moved over it, so a killed run or a full
// disk leaves the old file or the new one, never a torn one. The extraction folder is left
// in place; its owner deletes it at cleanup, after Close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "package/FileListPackage.h"
#include "package/PackageResource.h"
#include "platform/ScopedHandle.h"
#include "platform/ThreadSync.h"
#include "script/DualString.h"

namespace zelvane {

// Told the bytes written so far of an install step and the step's total.
using InstallProgress = std::function<void(uint64_t done, uint64_t total)>;
// Told, before a tree install writes anything, every entry it is about to write (its path
// relative to the destination, whether it is a folder), then once more with an empty path
// when that was all. A nonzero answer stops the install before it writes, with that result.
using TreeWriteNotice = std::function<uint32_t(const std::wstring& relative, bool folder)>;

class PackageStage {
 public:
  PackageStage();
  ~PackageStage();
  PackageStage(const PackageStage&) = delete;
  PackageStage& operator=(const PackageStage&) = delete;

  // Creates a fresh extraction folder (recorded in *packageDir as soon as it exists; a
  // folder already named there that exists is used as it is, the caller's choice), then
  // opens resource `resourceId` (type 256) of the running executable and lists it.
  bool Open(uint32_t resourceId, DualString* packageDir);
  // The same over a package the caller keeps alive, into an existing folder ending in a
  // backslash.
  bool Attach(const PackageSource* source, const std::wstring& folder);

  // Writes the record whose path equals `path` (as listed, e.g. "\PackageFiles\a.xml";
  // letter case and separators as Windows reads them) into the extraction folder. 0,
  // ERROR_FILE_NOT_FOUND when there is none, ERROR_INVALID_DATA when its data are damaged
  // (nothing is left under its name), or the system's error of the write.
  uint32_t ExtractOne(const std::wstring& path);
  // Writes every record into the extraction folder, once per run. 0, or the error of the
  // first record that failed (ERROR_INVALID_DATA for a damaged one).
  uint32_t ExtractAll();
  bool extractedAll() const { return extractedAll_; }

  // The path of `path` inside the package (resolved as Windows resolves it, PathInFolder; no
  // leading backslash) when it lies in the extraction folder.
  bool InPackage(const std::wstring& path, std::wstring* relative) const;

  // True when text (a path or a command line) names a path in the extraction folder,
  // letter case and repeated separators as Windows reads them.
  bool MentionedIn(const std::wstring& text) const;

  // Installs the file at `relative` over destination (whose folder exists): a new file is
  // written in place, an existing one is replaced through a temporary file beside it, with
  // the version comparison and the in-use rules of CopyFileReplacing. 0, 2 when the package
  // has no such file, SETUP_E_INVALID_ARG when it names a folder or destination is one, or
  // the system's error (the old file stays whole).
  uint32_t InstallFile(const std::wstring& relative, const std::wstring& destination,
                       bool compareVersions, const InstallProgress& progress);
  // Installs everything below the folder `relative` into destination (existing, ending in
  // a backslash), folders included, in package order. The records of a compressed package
  // that spans several blocks are written in up to ReadLanes() runs of whole blocks side by
  // side, each run in package order, progress reported on the caller's thread. The
  // first failure in package order is returned; the runs after it stop at their next file
  // (what they finished stays, like what came before the failure). 2 when the package has no
  // such folder, SETUP_E_INVALID_ARG when it names a file.
  // notice (may be empty) hears of every entry first.
  uint32_t InstallTree(const std::wstring& relative, const std::wstring& destination,
                       const InstallProgress& progress, const TreeWriteNotice& notice = nullptr);

  // Closes the package and lets go of the extraction folder, so that it can be deleted.
  void Close();

  const std::wstring& folder() const { return folder_; }
  const PackageEntryList& entries() const { return entries_; }

 private:
  bool List(const PackageSource* source);
  const PackageEntry* Find(const std::wstring& relative) const;
  uint32_t WriteNewOrReplace(const PackageEntry& entry, const std::wstring& destination,
                             bool compareVersions, const std::function<void(uint64_t)>& wrote,
                             unsigned lane = 0);

  ImagePackageSource image_;
  std::unique_ptr<FileListPackage> package_;
  PackageEntryList entries_;
  std::unordered_map<std::wstring, size_t> byKey_;  // folded path -> index in entries_
  std::wstring folder_;
  ScopedHandle folderHandle_;
  bool extractedAll_ = false;
  // Held while a written file takes an existing one's place: that may end processes and
  // add to the restart's list, one file at a time whichever lane wrote it.
  ThreadLock replaceLock_;
};

#ifdef ZELVANE_TEST_SEAM
// Test builds only: every run of a tree installed in several runs (InstallTree) calls hook
// with its number (0 the first in package order) before it reads its first block, and again
// with finished set once it has ended, whatever its outcome (nullptr: no hook). Lets a test
// order the runs' failures, which threads otherwise race for.
using TreeRunHookForTesting = void (*)(unsigned run, bool finished);
void SetTreeRunHookForTesting(TreeRunHookForTesting hook);
#endif

// The extraction folder's path for a temporary folder (ending in a backslash) and a drawn
// number: "<temp>ZelvanePackage_%08X\", at any length. False only without a folder.
bool FormatPackageFolder(const wchar_t* tempFolder, uint32_t number, std::wstring* folder);

}  // namespace zelvane
