// FileListPackage: reader of the product container that travels inside the executable. It
// turns the container's index into a flat list of PackageEntry records and streams a
// record's data into a file (WriteEntryData, for the package stage). The reader
// neither owns nor copies the container: its caller keeps the bytes alive.
//
// Layout (all integers 32-bit little-endian, positions absolute from byte 0, no padding;
// the index sits at the end and is read backwards):
//
//   L-4         marker length, 21
//   L-4-21      marker text "This is a file list ." (no terminating zero)
//   below that  the root listing.
//
//   A listing that ends at E:  E-4 count, E-8 base, and below them `count` entries, each
//   ending where the previous one begins (the entry stored last is read first).
//   An entry, lowest byte first: offset (relative to the listing's base), size,
//   flags (0x80 directory, 0x00 file, 0x02 checked file), n name bytes, n (0..259).
//   A file's data are `size` bytes at base+offset; a checked file's are followed by their
//   DataChecksum (4 bytes, not counted in `size`). A directory owns base+offset .. +size,
//   and its own listing ends at the end of that range.
//
// Changes on the machine: only WriteEntryData does, writing to a file its caller (the package
// stage) opened.
//
// Caveats: names are decoded from the ANSI code page of the reading system, so only ASCII
// names read the same everywhere. The container may be damaged, so the reader checks
// every range against it and walks down only: a nested listing must end at or below the
// start of the listing that refers to it, no more index bytes may be read than the
// container holds, and nesting is at most kMaxPackageDepth deep. Names must be single path
// components ("." and ".." and names holding a slash or backslash are refused), so nothing
// is ever written outside the extraction folder (the package stage writes the records).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/PackageEntry.h"
#include "package/PackageSource.h"
#include "package/SolidBlockReader.h"

namespace zelvane {

constexpr char kPackageMarker[] = "This is a file list .";
constexpr uint32_t kPackageMarkerLength = 21;
// A solid package ends in its own marker, which a reader of plain packages refuses. Below
// it: the number of blocks B, and below that B block records (frame offset, frame size,
// decompressed size; the first block lowest), then the root listing as in a plain package.
// Files flagged kPackageSolidFlag point at a 12-byte locator instead of their data: first
// block, position in that block's decompressed data, the file's DataChecksum. Other files and
// all directories are stored exactly as in a plain package.
constexpr char kSolidPackageMarker[] = "This is a solid file list .";
constexpr uint32_t kSolidPackageMarkerLength = 27;
constexpr uint32_t kSolidBlockRecordBytes = 12;
constexpr uint32_t kSolidLocatorBytes = 12;
constexpr uint32_t kPackageMaxNameLength = 259;
// A path of 129 components of at least one character each, plus the extraction folder,
// can never fit the system's 260-character path limit; deeper trees are damage.
constexpr uint32_t kMaxPackageDepth = 128;
// File data are copied from the package to their files in pieces of at most this size.
constexpr uint32_t kPackageWriteChunk = 1u << 20;
// Independent readers of one package, so that several threads can install at once.
constexpr unsigned kPackageReadLanes = 3;
// Positions in the container are 32-bit.
constexpr uint64_t kMaxPosition = 0xFFFFFFFFull;

// Told the number of bytes written so far of the file being written.
using WriteProgress = std::function<void(uint64_t bytesWritten)>;

// Turns a stored name (zero-terminated, at most 259 bytes) into UTF-16.
using PackageNameDecoder = std::wstring (*)(const char* name);

// The system's decoder: the ANSI code page of the running system.
std::wstring DecodeAnsiName(const char* name);

class FileListPackage {
 public:
  // Refers to the container; with a null pointer or a length of 0 the object has no data
  // and every operation fails.
  FileListPackage(const uint8_t* data, uint32_t length,
                  PackageNameDecoder decoder = &DecodeAnsiName);
  // Reads the container from source, which outlives the object; index bytes are fetched in
  // windows of 64 KiB, file data in pieces of kPackageWriteChunk.
  explicit FileListPackage(const PackageSource* source,
                           PackageNameDecoder decoder = &DecodeAnsiName);
  FileListPackage(const FileListPackage&) = delete;
  FileListPackage& operator=(const FileListPackage&) = delete;
  virtual ~FileListPackage();

  // Fills entries (emptied first) with one record per file and per empty directory, depth
  // first, each listing in reading order. False for any malformed index; the list may then
  // hold records, which the caller discards.
  bool ListEntries(PackageEntryList* entries);

  // Hands a file record's data to sink in pieces of at most kPackageWriteChunk, in order.
  // kDamaged for a directory record, a range outside the container, or data that fail their
  // checksum (compressed files and checked plain ones: the last piece is held back until
  // the whole file checks), kReadFailed, kNoMemory, or kStopped when the sink refused a
  // piece.
  // Reads on different lanes (below kPackageReadLanes) may run at the same time, each on one
  // thread; each lane keeps its own place in the blocks.
  using DataSink = std::function<bool(const uint8_t* bytes, size_t count)>;
  PackageReadResult StreamEntryData(const PackageEntry& entry, const DataSink& sink,
                                    unsigned lane = 0);

  // Writes a file record's data to an open file (a Win32 file handle, at its current
  // position), reporting the bytes written after each piece. 0, ERROR_INVALID_DATA for a
  // directory record or a range outside the container, or the system's error of the read
  // or the write (ERROR_DISK_FULL on a full volume).
  uint32_t WriteEntryData(const PackageEntry& entry, void* file,
                          const WriteProgress& progress = WriteProgress(), unsigned lane = 0);

  uint32_t length() const { return length_; }
  // True once ListEntries has read a solid package.
  bool solid() const { return solid_; }
  const std::vector<SolidBlock>& blocks() const { return blocks_; }
  // How many lanes may read the blocks at once: as many as fit together into the memory of
  // one reader at the largest window (kSolidMaxWindowLog), at least 1, at most
  // kPackageReadLanes. 1 for a plain package.
  unsigned ReadLanes() const;

 private:
  const uint8_t* IndexBytes(uint32_t position, uint32_t count);
  bool ReadUint32(uint32_t position, uint32_t* value);
  bool ReadName(uint32_t* cursor, std::wstring* name);
  bool ReadEntry(uint32_t* cursor, PackageEntry* entry);
  bool ReadListing(uint32_t* cursor, PackageEntryList* entries, uint32_t* base);
  bool ListDirectory(PackageEntryList* out, const PackageEntry& directory,
                     const std::wstring& prefix, uint32_t parentListingStart, uint32_t depth);
  bool ListEntriesUnguarded(PackageEntryList* entries);
  bool InRange(const PackageEntry& entry) const;
  bool ReadBlockTable(uint32_t* cursor);
  bool ReadFileRecord(PackageEntry* entry, uint32_t listingStart);

  std::unique_ptr<MemoryPackageSource> ownedSource_;
  const PackageSource* source_ = nullptr;
  uint32_t length_ = 0;
  PackageNameDecoder decoder_;
  std::vector<uint8_t> window_;  // index bytes windowStart_ .. +windowLength_
  uint64_t windowStart_ = 0;
  uint64_t windowLength_ = 0;
  std::vector<uint8_t> copyBuffers_[kPackageReadLanes];  // file data on their way to a file
  bool solid_ = false;
  std::vector<SolidBlock> blocks_;
  std::vector<uint64_t> blockStarts_;  // decompressed position of each block, then the total
  std::unique_ptr<SolidBlockReader> solidReaders_[kPackageReadLanes];
  // Index bytes read so far in one listing run; a sound package reads each byte once.
  uint64_t indexBytesRead_ = 0;
};

}  // namespace zelvane
