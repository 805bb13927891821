// The index reader: bytes in, records out. No system calls here (the name decoder is
// injected), so it can be tested and fuzzed alone.
#include "package/FileListPackage.h"

#include "package/DataChecksum.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "package/PackagePath.h"

namespace zelvane {
namespace {

// An entry holds at least offset, size, flags and the name length.
constexpr uint32_t kMinEntryBytes = 13;
constexpr uint32_t kListingHeaderBytes = 8;
// Index bytes fetched from a source at a time; listings are read backwards from their end.
constexpr uint32_t kIndexWindowBytes = 65536;

// A stored name must stay one path component, or extraction could leave its folder.
bool IsSinglePathComponent(const std::wstring& name) {
  if (name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/") == std::wstring::npos;
}

}  // namespace

FileListPackage::FileListPackage(const uint8_t* data, uint32_t length,
                                 PackageNameDecoder decoder)
    : ownedSource_(new MemoryPackageSource(data, data ? length : 0)),
      source_(ownedSource_.get()),
      decoder_(decoder ? decoder : &DecodeAnsiName) {
  if (data && length) length_ = length;
}

FileListPackage::FileListPackage(const PackageSource* source, PackageNameDecoder decoder)
    : source_(source), decoder_(decoder ? decoder : &DecodeAnsiName) {
  // Positions are 32-bit in this format; a longer source is no package of it.
  if (source_ && source_->length() > 0 && source_->length() <= kMaxPosition) {
    length_ = static_cast<uint32_t>(source_->length());
  }
}

FileListPackage::~FileListPackage() = default;

const uint8_t* FileListPackage::IndexBytes(uint32_t position, uint32_t count) {
  if (const uint8_t* direct = source_->Direct()) return direct + position;
  const uint64_t end = static_cast<uint64_t>(position) + count;
  if (position >= windowStart_ && end <= windowStart_ + windowLength_) {
    return window_.data() + (position - windowStart_);
  }
  // The index is read backwards, so the window ends at the bytes asked for.
  const uint64_t start = end > kIndexWindowBytes ? end - kIndexWindowBytes : 0;
  window_.resize(kIndexWindowBytes);
  windowLength_ = 0;
  if (!source_->Read(start, window_.data(), static_cast<size_t>(end - start))) return nullptr;
  windowStart_ = start;
  windowLength_ = end - start;
  return window_.data() + (position - start);
}

bool FileListPackage::ReadUint32(uint32_t position, uint32_t* value) {
  const uint8_t* p = IndexBytes(position, 4);
  if (!p) return false;
  *value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return true;
}

bool FileListPackage::ReadName(uint32_t* cursor, std::wstring* name) {
  if (*cursor < 4) return false;
  *cursor -= 4;
  uint32_t n = 0;
  if (!ReadUint32(*cursor, &n)) return false;
  if (n > kPackageMaxNameLength || n > *cursor) return false;
  *cursor -= n;
  // A zero byte inside the name ends it, as the zero-filled buffer makes it.
  char buffer[kPackageMaxNameLength + 1] = {};
  if (n) {
    const uint8_t* bytes = IndexBytes(*cursor, n);
    if (!bytes) return false;
    std::memcpy(buffer, bytes, n);
  }
  *name = buffer[0] ? decoder_(buffer) : std::wstring();
  return true;
}

bool FileListPackage::ReadEntry(uint32_t* cursor, PackageEntry* entry) {
  if (!ReadName(cursor, &entry->name)) return false;
  if (!IsSinglePathComponent(entry->name) || WindowsNameProblem(entry->name)) return false;
  if (*cursor < 9) return false;
  *cursor -= 1;
  const uint8_t* flags = IndexBytes(*cursor, 1);
  if (!flags) return false;
  entry->flags = *flags;
  *cursor -= 4;
  if (!ReadUint32(*cursor, &entry->size)) return false;
  *cursor -= 4;
  return ReadUint32(*cursor, &entry->offset);
}

bool FileListPackage::ReadListing(uint32_t* cursor, PackageEntryList* entries, uint32_t* base) {
  const uint32_t end = *cursor;
  if (end < kListingHeaderBytes) return false;
  uint32_t count = 0;
  if (!ReadUint32(end - 4, &count) || !ReadUint32(end - 8, base)) return false;
  *cursor = end - kListingHeaderBytes;
  entries->clear();
  // A count that cannot fit below the header is damage; refusing it early spares the walk.
  if (count > *cursor / kMinEntryBytes) return false;
  for (uint32_t i = 0; i < count; ++i) {
    PackageEntry entry;
    if (!ReadEntry(cursor, &entry)) return false;
    entries->push_back(std::move(entry));
  }
  // Listings of a sound package never share bytes, so all of them together fit in it;
  // this bounds the work when damaged listings point at one another.
  indexBytesRead_ += end - *cursor;
  return indexBytesRead_ <= length_;
}

bool FileListPackage::ListDirectory(PackageEntryList* out, const PackageEntry& directory,
                                    const std::wstring& prefix, uint32_t parentListingStart,
                                    uint32_t depth) {
  if (depth > kMaxPackageDepth) return false;
  // Walking down only: the nested listing ends at or below the listing that refers to it.
  const uint64_t end = static_cast<uint64_t>(directory.offset) + directory.size;
  if (end > parentListingStart) return false;

  std::wstring path = prefix;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += directory.name;

  uint32_t cursor = static_cast<uint32_t>(end);
  PackageEntryList nested;
  uint32_t base = 0;
  if (!ReadListing(&cursor, &nested, &base)) return false;
  const uint32_t listingStart = cursor;

  if (nested.empty()) {
    PackageEntry record = directory;
    record.path = path + L'\\';
    out->push_back(std::move(record));
    return true;
  }
  for (PackageEntry& entry : nested) {
    const uint64_t offset = static_cast<uint64_t>(entry.offset) + base;
    if (offset > kMaxPosition) return false;
    entry.offset = static_cast<uint32_t>(offset);
    if (entry.IsDirectory()) {
      if (!ListDirectory(out, entry, path, listingStart, depth + 1)) return false;
    } else {
      if (!ReadFileRecord(&entry, listingStart)) return false;
      entry.path = path + L'\\' + entry.name;
      out->push_back(std::move(entry));
    }
  }
  return true;
}

bool FileListPackage::ReadBlockTable(uint32_t* cursor) {
  uint32_t count = 0;
  if (*cursor < 4 || !ReadUint32(*cursor - 4, &count)) return false;
  *cursor -= 4;
  if (count > *cursor / kSolidBlockRecordBytes) return false;
  *cursor -= count * kSolidBlockRecordBytes;
  indexBytesRead_ += 4 + static_cast<uint64_t>(count) * kSolidBlockRecordBytes;
  blocks_.resize(count);
  blockStarts_.assign(1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    SolidBlock& block = blocks_[i];
    const uint32_t at = *cursor + i * kSolidBlockRecordBytes;
    if (!ReadUint32(at, &block.offset) || !ReadUint32(at + 4, &block.compressedSize) ||
        !ReadUint32(at + 8, &block.size)) {
      return false;
    }
    // Frames lie below the table; an empty block is never written.
    if (!block.compressedSize || !block.size ||
        static_cast<uint64_t>(block.offset) + block.compressedSize > *cursor) {
      return false;
    }
    blockStarts_.push_back(blockStarts_.back() + block.size);
  }
  return true;
}

bool FileListPackage::ReadFileRecord(PackageEntry* entry, uint32_t listingStart) {
  if (entry->flags == kPackageCheckedFlag) {
    // The data and the checksum after them lie below the listing that names the file.
    const uint64_t checkAt = static_cast<uint64_t>(entry->offset) + entry->size;
    if (checkAt + 4 > listingStart) return false;
    if (!ReadUint32(static_cast<uint32_t>(checkAt), &entry->checksum)) return false;
    entry->checked = true;
    return true;
  }
  if (!solid_ || entry->flags != kPackageSolidFlag) {
    return static_cast<uint64_t>(entry->offset) + entry->size <= length_;
  }
  // The locator lies below the listing that names it, like any file's data.
  if (static_cast<uint64_t>(entry->offset) + kSolidLocatorBytes > listingStart) return false;
  if (!ReadUint32(entry->offset, &entry->block) ||
      !ReadUint32(entry->offset + 4, &entry->blockOffset) ||
      !ReadUint32(entry->offset + 8, &entry->checksum)) {
    return false;
  }
  if (entry->block >= blocks_.size() || entry->blockOffset >= blocks_[entry->block].size) {
    return false;
  }
  const uint64_t start = blockStarts_[entry->block] + entry->blockOffset;
  if (start + entry->size > blockStarts_.back()) return false;
  entry->solid = true;
  return true;
}

bool FileListPackage::ListEntriesUnguarded(PackageEntryList* entries) {
  entries->clear();
  indexBytesRead_ = 0;
  if (!source_ || !length_) return false;

  uint32_t cursor = length_;
  std::wstring marker;
  if (!ReadName(&cursor, &marker)) return false;
  solid_ = false;
  blocks_.clear();
  blockStarts_.clear();
  for (auto& reader : solidReaders_) reader.reset();
  if (marker == std::wstring(kSolidPackageMarker, kSolidPackageMarker + kSolidPackageMarkerLength)) {
    solid_ = true;
    if (!ReadBlockTable(&cursor)) return false;
  } else if (marker != std::wstring(kPackageMarker, kPackageMarker + kPackageMarkerLength)) {
    return false;
  }

  PackageEntryList root;
  uint32_t base = 0;
  if (!ReadListing(&cursor, &root, &base)) return false;
  const uint32_t rootStart = cursor;

  for (PackageEntry& entry : root) {
    const uint64_t offset = static_cast<uint64_t>(entry.offset) + base;
    if (offset > kMaxPosition) return false;
    entry.offset = static_cast<uint32_t>(offset);
    // At the root only the exact directory flag counts.
    if (entry.flags == kPackageDirectoryFlag) {
      if (!ListDirectory(entries, entry, L"\\", rootStart, 1)) return false;
    } else {
      if (!ReadFileRecord(&entry, rootStart)) return false;
      entry.path = entry.name;
      entries->push_back(std::move(entry));
    }
  }
  return true;
}

bool FileListPackage::InRange(const PackageEntry& entry) const {
  // A solid record's range was checked against the blocks when it was listed.
  if (entry.solid) return solid_ && entry.block < blocks_.size();
  return static_cast<uint64_t>(entry.offset) + entry.size <= length_;
}

PackageReadResult FileListPackage::StreamEntryData(const PackageEntry& entry,
                                                  const DataSink& sink, unsigned lane) {
  if (!length_ || entry.IsDirectory() || !InRange(entry) || lane >= kPackageReadLanes) {
    return PackageReadResult::kDamaged;
  }
  std::vector<uint8_t>& copyBuffer = copyBuffers_[lane];
  if (entry.solid) {
    std::unique_ptr<SolidBlockReader>& reader = solidReaders_[lane];
    if (!reader) {
      try {
        reader.reset(new SolidBlockReader(source_, blocks_));
      } catch (const std::bad_alloc&) {
        return PackageReadResult::kNoMemory;
      }
    }
    return reader->Read(entry.block, entry.blockOffset, entry.size, entry.checksum, sink);
  }
  const uint8_t* direct = source_->Direct();
  if (!direct && copyBuffer.empty()) {
    try {
      copyBuffer.resize(kPackageWriteChunk);
    } catch (const std::bad_alloc&) {
      return PackageReadResult::kNoMemory;
    }
  }
  DataChecksum check;
  if (entry.checked && entry.size == 0 && DataChecksum::Of(nullptr, 0) != entry.checksum) {
    return PackageReadResult::kDamaged;
  }
  uint64_t done = 0;
  while (done < entry.size) {
    const uint32_t piece = static_cast<uint32_t>(
        entry.size - done < kPackageWriteChunk ? entry.size - done : kPackageWriteChunk);
    const uint64_t position = static_cast<uint64_t>(entry.offset) + done;
    const uint8_t* bytes = direct ? direct + position : copyBuffer.data();
    if (!direct && !source_->Read(position, copyBuffer.data(), piece)) {
      return PackageReadResult::kReadFailed;
    }
    if (entry.checked) {
      check.Add(bytes, piece);
      // The last piece is handed on only once the whole file checks.
      if (done + piece == entry.size && check.Value() != entry.checksum) {
        return PackageReadResult::kDamaged;
      }
    }
    if (!sink(bytes, piece)) return PackageReadResult::kStopped;
    done += piece;
  }
  return PackageReadResult::kOk;
}

unsigned FileListPackage::ReadLanes() const {
  if (!solid_) return 1;
  uint64_t window = 1;
  for (const SolidBlock& block : blocks_) {
    const uint64_t frameWindow = SolidFrameWindow(source_, block);
    // An unreadable header is the reader's to report; it gets the most memory meanwhile.
    window = std::max(window, frameWindow ? frameWindow : (uint64_t{1} << kSolidMaxWindowLog));
  }
  const uint64_t lanes = (uint64_t{1} << kSolidMaxWindowLog) / window;
  return static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(lanes, kPackageReadLanes)));
}

bool FileListPackage::ListEntries(PackageEntryList* entries) {
  if (!entries) return false;
  try {
    return ListEntriesUnguarded(entries);
  } catch (const std::bad_alloc&) {
    // A damaged index can ask for more records or longer paths than memory holds.
    return false;
  }
}

}  // namespace zelvane
