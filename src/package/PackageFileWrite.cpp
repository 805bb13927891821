// One record of the package written to one file on disk: a new file in place, an existing
// one replaced whole through a file written beside it (with the version comparison and the
// in-use rules of ReplaceWithWrittenFile), and the record's bytes streamed into an open file.
#include <windows.h>

#include <mutex>
#include <string>

#include "package/FileListPackage.h"
#include "package/PackageStage.h"
#include "platform/FileServices.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

namespace zelvane {
namespace {

// Removes a file this run wrote and could not finish; its error stays the one reported.
void DiscardWritten(const std::wstring& path) {
  const DWORD error = GetLastError();
  DeleteFileW(LongPath(path).c_str());
  SetLastError(error);
}

}  // namespace

uint32_t FileListPackage::WriteEntryData(const PackageEntry& entry, void* file,
                                         const WriteProgress& progress, unsigned lane) {
  uint64_t done = 0;
  uint32_t writeError = 0;
  const PackageReadResult result = StreamEntryData(entry, [&](const uint8_t* bytes, size_t count) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr)) {
      writeError = LastErrorCode();
      return false;
    }
    if (written != count) {
      writeError = ERROR_DISK_FULL;
      return false;
    }
    done += count;
    if (progress) progress(done);
    return true;
  }, lane);
  switch (result) {
    case PackageReadResult::kOk: return 0;
    case PackageReadResult::kStopped: return writeError;
    case PackageReadResult::kNoMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case PackageReadResult::kReadFailed:
      // A solid file's data are read on the reader's own thread, whose error code is lost.
      if (entry.solid) return ERROR_READ_FAULT;
      return GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    case PackageReadResult::kDamaged: break;
  }
  return ERROR_INVALID_DATA;
}

uint32_t PackageStage::WriteNewOrReplace(const PackageEntry& entry,
                                         const std::wstring& destination, bool compareVersions,
                                         const std::function<void(uint64_t)>& wrote,
                                         unsigned lane) {
  ScopedHandle file(CreateFileW(LongPath(destination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.valid()) {
    // A new file is written in place: a run that stops half-way leaves it to the next run.
    uint32_t result = package_->WriteEntryData(entry, file.get(), wrote, lane);
    if (!CloseHandle(file.Release()) && result == 0) result = LastErrorCode();
    if (result) DiscardWritten(destination);
    return result;
  }
  const uint32_t openError = LastErrorCode();
  if (IsDirectoryPath(destination.c_str())) return SETUP_E_INVALID_ARG;
  if (openError != ERROR_FILE_EXISTS && openError != ERROR_ALREADY_EXISTS) return openError;

  // An existing file is replaced whole or not at all: the new one is written beside it.
  const std::wstring written = destination + kReplacementSuffix;
  const LongPath writtenPath(written);
  SetFileAttributesW(writtenPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(writtenPath.c_str());
  file.Reset(CreateFileW(writtenPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return LastErrorCode();
  uint32_t result = package_->WriteEntryData(entry, file.get(), wrote, lane);
  if (!CloseHandle(file.Release()) && result == 0) result = LastErrorCode();
  if (result) {
    DiscardWritten(written);
    return result;
  }
  std::lock_guard<ThreadLock> replacing(replaceLock_);
  if (compareVersions) {
    FileVersion newVersion;
    FileVersion installedVersion;
    if (ReadFileVersion(written.c_str(), &newVersion) == 0 &&
        ReadFileVersion(destination.c_str(), &installedVersion) == 0 &&
        CompareVersions(newVersion, installedVersion) < 0) {
      DeleteFileW(writtenPath.c_str());
      return 0;
    }
  }
  // On failure the written file is removed there unless it is the only copy left.
  return ReplaceWithWrittenFile(written.c_str(), destination.c_str());
}

}  // namespace zelvane
