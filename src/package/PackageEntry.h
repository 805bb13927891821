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
};

using PackageEntryList = std::vector<PackageEntry>;

}  // namespace zelvane
