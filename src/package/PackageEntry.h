// PackageEntry: one record of a listed package: a file, or an empty directory, with the
// path where it goes relative to the extraction folder and the position of its bytes in
// the container. Plain data; the list that holds the records belongs to its caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

// Bit 7 of an entry's flags marks a directory.
constexpr uint8_t kPackageDirectoryFlag = 0x80;
// In a solid package, a file whose data lie in the compressed blocks; its stored offset
// then points at a locator (first block, position in that block's data, checksum).
constexpr uint8_t kPackageSolidFlag = 0x01;
// A file stored plain whose data are followed by their DataChecksum (4 bytes, outside the
// file's size). Readers that predate it take such a record as a plain file.
constexpr uint8_t kPackageCheckedFlag = 0x02;

class PackageEntry {
 public:
  PackageEntry() = default;
  PackageEntry(const PackageEntry&) = default;
  PackageEntry(PackageEntry&&) = default;
  PackageEntry& operator=(const PackageEntry&) = default;
  PackageEntry& operator=(PackageEntry&&) = default;
  virtual ~PackageEntry() = default;

  bool IsDirectory() const { return (flags & kPackageDirectoryFlag) != 0; }

  std::wstring name;    // the stored name, decoded from the ANSI code page
  std::wstring path;    // "Name" at the root, "\Dir\Name" below, "\Dir\Empty\" for an empty dir
  uint32_t size = 0;    // as stored
  uint32_t offset = 0;  // absolute position of the data (or directory range) in the container
  uint8_t flags = 0;    // as stored
  // Set by the reader of a solid package for a file held in its compressed blocks: the data
  // start at blockOffset in the decompressed data of `block` and run on through the blocks
  // that follow; `size` is the decompressed size and `checksum` their DataChecksum.
  bool solid = false;
  // Set by the reader for a plain file that carries its DataChecksum (kPackageCheckedFlag).
  bool checked = false;
  uint32_t block = 0;
  uint32_t blockOffset = 0;
  uint32_t checksum = 0;
};

using PackageEntryList = std::vector<PackageEntry>;

}  // namespace zelvane
