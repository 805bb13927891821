// Extraction: writes listed records below the extraction folder, straight from the
// container in pieces of kPackageWriteChunk.
#include <windows.h>

#include <cwchar>
#include <new>

#include "package/FileListPackage.h"
#include "platform/FileServices.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

namespace zelvane {
namespace {

bool SamePathIgnoringCase(const std::wstring& a, const wchar_t* b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool FileListPackage::ExtractRecord(const PackageEntry& entry, const wchar_t* folder) {
  const std::wstring fullPath = std::wstring(folder) + entry.path;
  if (entry.IsDirectory()) return CreateDirectoryChain(fullPath.c_str()) == 0;
  // A record from a damaged list gets no folders either.
  if (!InRange(entry)) return false;
  // The file's own folder, ending in a backslash, is always taken as a folder; handing
  // over the file's path would make a file without a '.' anywhere in its path a folder.
  const std::wstring parent = fullPath.substr(0, fullPath.rfind(L'\\') + 1);
  if (CreateDirectoryChain(parent.c_str()) != 0) return false;
  return WriteEntryFile(entry, fullPath.c_str());
}

bool FileListPackage::Extract(const PackageEntryList& entries, const wchar_t* filter,
                              const wchar_t* folder) {
  // Records' paths are appended directly: without the trailing backslash a root file
  // would land beside the folder instead of in it.
  if (!folder || !*folder || folder[wcslen(folder) - 1] != L'\\') return false;
  if (!filter || !*filter) {
    for (const PackageEntry& entry : entries) {
      if (!ExtractRecord(entry, folder)) return false;
    }
    return true;
  }
  for (const PackageEntry& entry : entries) {
    if (SamePathIgnoringCase(entry.path, filter)) return ExtractRecord(entry, folder);
  }
  return false;  // SETUP_E_NOT_FOUND, not reported further
}

bool FileListPackage::WriteEntryFile(const PackageEntry& entry, const wchar_t* fullPath) {
  if (!length_ || !fullPath || !*fullPath || entry.IsDirectory()) return false;
  // Checked before the file is created: a record from a damaged list writes nothing.
  if (!InRange(entry)) return false;
  ScopedHandle file(CreateFileW(LongPath(fullPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  const bool written = WriteEntryData(entry, file.get()) == 0;
  // A failed close loses what the system still held for the file: a short write too.
  return CloseHandle(file.Release()) && written;
}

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

}  // namespace zelvane
