// Extraction: writes listed records below the extraction folder, straight from the
// container through a 16384-byte stream buffer.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "package/FileListPackage.h"
#include "platform/FileServices.h"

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
  // A full path that does not fit the system's limit is refused, never shortened.
  const std::wstring fullPath = std::wstring(folder) + entry.path;
  if (fullPath.size() >= kPathBufferChars) return false;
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
  if (!data_ || !length_ || !fullPath || !*fullPath || entry.IsDirectory()) return false;
  // Checked before the file is created: a record from a damaged list writes nothing.
  if (!InRange(entry)) return false;

  FILE* file = _wfopen(fullPath, L"wb");
  if (!file) return false;
  bool ok = setvbuf(file, nullptr, _IOFBF, kPackageWriteChunk) == 0;
  const uint8_t* next = data_ + entry.offset;
  uint32_t left = entry.size;
  while (ok && left > 0) {
    const uint32_t piece = left < kPackageWriteChunk ? left : kPackageWriteChunk;
    ok = fwrite(next, 1, piece, file) == piece;
    next += piece;
    left -= piece;
  }
  // Buffered bytes reach the disk only at close, so a failed close is a short write too.
  const bool closed = fclose(file) == 0;
  return ok && closed;
}

}  // namespace zelvane
