// Taking the package out of the executable's own resources: custom type 256, looked up by
// identifier (the language of the resource entry is not consulted). Changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "package/PackageLayout.h"
#include "package/PackageSource.h"

namespace zelvane {

// Copies the resource of type 256 and the given identifier from the running executable
// into a new block (free it with std::free). False when either out-parameter is null, the
// resource is missing or empty, or the block cannot be allocated.
bool LoadPackageResource(uint32_t resourceId, uint8_t** copy, uint32_t* length);

// The package resource of the running executable, read where it lies: from the executable
// file at the resource's position, so that neither the system nor this process holds a
// copy of the payload, and only through PinnedOwnImageFile, never by opening the path
// again. When the resource's bytes have no place in the file (a section that is not
// file-backed) they are read from the loaded image instead, piece by piece, and the pages
// read are handed back to the system as they are done with.
class ImagePackageSource : public PackageSource {
 public:
  // False when the resource is missing or empty, or the executable's file cannot be pinned.
  bool Open(uint32_t resourceId);
  // Reads fail afterwards.
  void Close();

  uint64_t length() const override { return length_; }
  bool Read(uint64_t offset, void* buffer, size_t size) const override;

 private:
  void* file_ = nullptr;  // PinnedOwnImageFile, or null to read the image
  uint64_t fileOffset_ = 0;
  const uint8_t* image_ = nullptr;  // the resource in the loaded image
  uint64_t length_ = 0;
};

// The file position of the bytes at rva in a PE image whose headers start at imageBase,
// when all size bytes from there lie in one section's file data. No system calls.
bool ImageRvaToFileOffset(const uint8_t* imageBase, uint32_t rva, uint32_t size,
                          uint64_t* fileOffset);

// The running executable's full path, however long.
std::wstring OwnExecutablePath();

// The running executable's own file, opened for reading without write sharing and proven
// (NtAreMappedFilesTheSame) to be the file the system mapped as this process's image: the
// bytes that were started, whose signature the user was shown. Held for the rest of the
// process; whatever the path names later, everything the setup takes from its own file
// (the package, the uninstaller's copy, a File action's copy of $(srcexe)) is read through
// this handle. Null when the file at the path is another one (the started file was renamed
// and replaced before the check) or cannot be opened. The first call decides.
void* PinnedOwnImageFile();

}  // namespace zelvane
