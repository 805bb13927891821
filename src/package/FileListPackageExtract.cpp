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

bool FileListPackage::InRange(const PackageEntry& entry) const {
  return static_cast<uint64_t>(entry.offset) + entry.size <= length_;
}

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
                                         const WriteProgress& progress) {
  if (!length_ || entry.IsDirectory() || !InRange(entry)) return ERROR_INVALID_DATA;
  const uint8_t* direct = source_->Direct();
  if (!direct && copyBuffer_.empty()) {
    try {
      copyBuffer_.resize(kPackageWriteChunk);
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  uint64_t done = 0;
  while (done < entry.size) {
    const uint32_t piece = static_cast<uint32_t>(
        entry.size - done < kPackageWriteChunk ? entry.size - done : kPackageWriteChunk);
    const uint64_t position = static_cast<uint64_t>(entry.offset) + done;
    const uint8_t* bytes = direct ? direct + position : copyBuffer_.data();
    if (!direct && !source_->Read(position, copyBuffer_.data(), piece)) {
      return GetLastError() ? GetLastError() : ERROR_READ_FAULT;
    }
    DWORD written = 0;
    if (!WriteFile(file, bytes, piece, &written, nullptr)) return LastErrorCode();
    if (written != piece) return ERROR_DISK_FULL;
    done += piece;
    if (progress) progress(done);
  }
  return 0;
}

}  // namespace zelvane
