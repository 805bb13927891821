// Hand-made package bytes for the package tests: packages that a writer would never
// produce (damaged, or breaking the layout rules), written field by field.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "package/PackageSource.h"
#include "package/FileListPackage.h"
#include "package/PackageWriter.h"

namespace zelvane::testing {

class PackageBytes {
 public:
  PackageBytes() = default;
  explicit PackageBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  PackageBytes& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  PackageBytes& Raw(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  // One entry in storage order: offset, size, flags, name bytes, name length.
  PackageBytes& Entry(uint32_t offset, uint32_t size, uint8_t flags, const std::string& name) {
    U32(offset).U32(size);
    bytes_.push_back(flags);
    return Raw(name).U32(static_cast<uint32_t>(name.size()));
  }
  PackageBytes& Entry(uint32_t offset, uint32_t size, uint8_t flags, const std::string& name,
                      uint32_t storedLength) {
    U32(offset).U32(size);
    bytes_.push_back(flags);
    return Raw(name).U32(storedLength);
  }
  PackageBytes& Listing(uint32_t base, uint32_t count) { return U32(base).U32(count); }
  PackageBytes& Trailer() { return Raw(kPackageMarker).U32(kPackageMarkerLength); }

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  void PutU32(uint32_t position, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[position + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The 130-byte package of the format description: PackageFiles holding a 10-byte
// SetupScript.xml and an empty directory Empty.
inline PackageBytes WorkedExample() {
  PackageBytes p;
  p.Raw("0123456789");
  p.Listing(10, 0);                                // Empty's listing, 10..17
  p.Entry(0, 10, 0x00, "SetupScript.xml");         // 18..45
  p.Entry(10, 8, 0x80, "Empty");                   // 46..63
  p.Listing(0, 2);                                 // 64..71
  p.Entry(0, 72, 0x80, "PackageFiles");            // 72..96
  p.Listing(0, 1);                                 // 97..104
  p.Trailer();                                     // 105..129
  return p;
}

// A package whose root holds one file; the caller picks the stored name length.
inline PackageBytes OneRootFile(const std::string& name, uint32_t storedLength,
                                const std::string& data = "hello") {
  PackageBytes p;
  p.Raw(data);
  p.Entry(0, static_cast<uint32_t>(data.size()), 0x00, name, storedLength);
  p.Listing(0, 1).Trailer();
  return p;
}

inline bool ListPackage(const std::vector<uint8_t>& bytes, PackageEntryList* entries) {
  FileListPackage package(bytes.empty() ? nullptr : bytes.data(),
                          static_cast<uint32_t>(bytes.size()));
  return package.ListEntries(entries);
}

inline std::vector<uint8_t> BuildPackage(const PackageNode& root) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!PackageWriter::Build(root, &bytes, &error)) bytes.clear();
  return bytes;
}

// A solid package; small blocks let small trees cross block boundaries.
inline std::vector<uint8_t> BuildSolidPackage(const PackageNode& root, uint32_t blockBytes = 4096,
                                              int level = 3) {
  PackageOptions options;
  options.compress = true;
  options.level = level;
  options.blockBytes = blockBytes;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!PackageWriter::Build(root, options, &bytes, &error)) bytes.clear();
  return bytes;
}

// A file record's bytes as the reader hands them on.
inline PackageReadResult EntryBytes(FileListPackage* package, const PackageEntry& entry,
                                    std::string* bytes) {
  bytes->clear();
  return package->StreamEntryData(entry, [bytes](const uint8_t* data, size_t count) {
    bytes->append(reinterpret_cast<const char*>(data), count);
    return true;
  });
}

// A package in memory read the way the setup reads its own: piece by piece, never through
// a pointer to the whole. Counts the reads and remembers the largest one.
class StreamedPackageSource : public PackageSource {
 public:
  explicit StreamedPackageSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t length() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    ++reads;
    // Solid packages are also read from the reader's decompressing thread.
    for (size_t seen = largestRead; size > seen && !largestRead.compare_exchange_weak(seen, size);) {
    }
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size) std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }
  mutable std::atomic<size_t> reads{0};
  mutable std::atomic<size_t> largestRead{0};

 private:
  const std::vector<uint8_t>& bytes_;
};

}  // namespace zelvane::testing
