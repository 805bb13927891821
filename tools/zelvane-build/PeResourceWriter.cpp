// A PE image's resource section read and written anew at byte level (PeResourceWriter.h).
#include "zelvane-build/PeResourceWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

namespace zelvane::build {

namespace {

// Sizes from the PE/COFF format: the file header, one section header and one COFF symbol record.
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 18;
// Indices into the data directory array, 8 bytes each: 2 is the resource table and 4 the
// certificate table. The certificate table's address is a file offset, not an RVA.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;
// Initialized data, readable: what linkers give a resource section.
constexpr uint32_t kResourceSectionFlags = 0x40000040;

// Unchecked reads: PeChecksumOffset and the size tests in Read must bound each offset before these
// are used.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return GetLe16(&b[at]); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return GetLe32(&b[at]); }
// The output written only through these: a place outside it (a layout that Read should
// have refused) fails the write instead of overrunning the buffer.
class CheckedBytes {
 public:
  explicit CheckedBytes(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  // Returns count bytes at the given offset, or null and marks the write as failed. The test is
  // written as size - at < count, so at + count never has to be computed and cannot wrap.
  uint8_t* Span(size_t at, size_t count) {
    if (at > bytes_.size() || bytes_.size() - at < count) {
      ok_ = false;
      return nullptr;
    }
    return bytes_.data() + at;
  }
  // An out-of-range place yields 0. ok() is then false, so Write clears the output and that 0
  // never reaches a returned image.
  uint32_t Get32(size_t at) {
    const uint8_t* p = Span(at, 4);
    return p ? GetLe32(p) : 0;
  }
  void Put16(size_t at, uint16_t v) {
    if (uint8_t* p = Span(at, 2)) PutLe16(p, v);
  }
  void Put32(size_t at, uint32_t v) {
    if (uint8_t* p = Span(at, 4)) PutLe32(p, v);
  }

 private:
  std::vector<uint8_t>& bytes_;
  bool ok_ = true;
};
// Rounds up to a multiple of to, which need not be a power of two: Align(0x1234, 0x200) = 0x1400.
// The divisor must not be 0; Read refuses zero alignments.
uint64_t Align(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Offsets within the optional header, the same for PE32 and PE32+ up to the data
// directories.
constexpr size_t kSizeOfInitializedData = 8;
constexpr size_t kSectionAlignment = 32;
constexpr size_t kFileAlignment = 36;
constexpr size_t kSizeOfImage = 56;
constexpr size_t kSizeOfHeaders = 60;
constexpr size_t kCheckSum = 64;

}  // namespace

// Returns the offset of the optional header's CheckSum field: e_lfanew at 0x3C, plus 4 for the
// signature, 20 for the file header and 64. It returns 0 when there is no MZ, no PE signature or
// too few bytes; 0 works as the failure value because the field never lies at offset 0.
size_t PeChecksumOffset(const std::vector<uint8_t>& image) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return 0;
  const size_t pe = Get32(image, 0x3C);
  // Subtracting from image.size() instead of adding to pe keeps a huge e_lfanew from wrapping
  // around.
  if (pe > image.size() || image.size() - pe < 4 + kFileHeaderSize + kCheckSum + 4) return 0;
  if (std::memcmp(image.data() + pe, "PE\0\0", 4) != 0) return 0;
  return pe + 4 + kFileHeaderSize + kCheckSum;
}

// Sums the image as 16-bit little-endian words, skipping the two words of the checksum field and
// folding the carry back after each add, then adds the file length. An odd last byte counts as a
// word with a zero high byte.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
  uint64_t sum = 0;
  const size_t size = image.size();
  for (size_t at = 0; at < size; at += 2) {
    if (at == checksumOffset || at == checksumOffset + 2) continue;
    uint32_t word = image[at];
    if (at + 1 < size) word |= static_cast<uint32_t>(image[at + 1]) << 8;
    sum += word;
    // Folding after each word keeps sum below 0x20000, so it cannot overflow: 0xFFFF + 0x0002 =
    // 0x10001 folds to 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // A fold can still leave 0x10000 (0x1FFFF gives 0xFFFF + 1); this last fold turns it into 1.
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + size);
}

// Validates headers, section layout and trailing bytes, records the offsets Write patches and
// parses the resource tree. Only a pointer to image is kept, so image must outlive every later
// Write.
bool PeResourceWriter::Read(const std::vector<uint8_t>& image, std::string* error) {
  image_ = &image;
  const size_t checksum = PeChecksumOffset(image);
  if (checksum == 0) return Fail(error, "the setup template is not a Windows executable (no PE header)");
  // e_lfanew plus the 4-byte "PE\0\0" signature.
  fileHeader_ = Get32(image, 0x3C) + 4;
  optionalHeader_ = fileHeader_ + kFileHeaderSize;
  const uint16_t sectionCount = Get16(image, fileHeader_ + 2);
  const uint16_t optionalSize = Get16(image, fileHeader_ + 16);
  const uint16_t magic = Get16(image, optionalHeader_);
  size_t directories = 0;
  // 0x10B is PE32 and 0x20B is PE32+. The data directories start 96 or 112 bytes into the optional
  // header, and NumberOfRvaAndSizes is the 4 bytes just before them.
  if (magic == 0x10B) {
    directories = 96;
  } else if (magic == 0x20B) {
    directories = 112;
  } else {
    return Fail(error, "the setup template is not a 32-bit or 64-bit Windows executable");
  }
  if (optionalSize < directories || image.size() - optionalHeader_ < optionalSize) {
    return Fail(error, "the setup template's PE header is cut short");
  }
  directoryCount_ = Get32(image, optionalHeader_ + directories - 4);
  // A claimed count above what SizeOfOptionalHeader holds is cut to what fits, so no directory
  // read goes past the header.
  directoryCount_ = std::min<uint32_t>(directoryCount_, static_cast<uint32_t>((optionalSize - directories) / 8));
  // Index 2 must exist, because Write always sets the resource entry.
  if (directoryCount_ <= kResourceDirectory) {
    return Fail(error, "the setup template's PE header has no resource directory entry");
  }
  dataDirectories_ = optionalHeader_ + directories;
  sectionTable_ = optionalHeader_ + optionalSize;
  fileAlignment_ = Get32(image, optionalHeader_ + kFileAlignment);
  sectionAlignment_ = Get32(image, optionalHeader_ + kSectionAlignment);
  sizeOfHeaders_ = Get32(image, optionalHeader_ + kSizeOfHeaders);
  // True only for nonzero powers of two; rejecting 0 also keeps Align from dividing by zero.
  auto powerOfTwo = [](uint32_t v) { return v && !(v & (v - 1)); };
  // The loader takes no file alignment above the section alignment or 64 KiB; a larger one
  // would pad the installer with up to gigabytes of zeros.
  if (!powerOfTwo(fileAlignment_) || !powerOfTwo(sectionAlignment_) ||
      fileAlignment_ > sectionAlignment_ || fileAlignment_ > 0x10000) {
    return Fail(error, "the setup template's PE header has impossible alignments");
  }
  if (sizeOfHeaders_ > image.size()) return Fail(error, "the setup template is cut short");
  // The table must fit in the file and end within SizeOfHeaders, the part Write copies and
  // patches.
  if (sectionCount == 0 || image.size() - sectionTable_ < sectionCount * kSectionHeaderSize ||
      sectionTable_ + sectionCount * kSectionHeaderSize > sizeOfHeaders_) {
    return Fail(error, "the setup template's section table is missing or cut short");
  }

  sections_.clear();
  rawEnd_ = sizeOfHeaders_;
  // The in-memory end starts at the headers rounded to SectionAlignment. Each section raises it to
  // its own aligned end, so virtualEnd_ is where an appended section may start.
  virtualEnd_ = Align(sizeOfHeaders_, sectionAlignment_);
  for (uint16_t i = 0; i < sectionCount; ++i) {
    Section s;
    s.header = sectionTable_ + i * kSectionHeaderSize;
    s.virtualSize = Get32(image, s.header + 8);
    s.virtualAddress = Get32(image, s.header + 12);
    s.rawSize = Get32(image, s.header + 16);
    s.rawPointer = Get32(image, s.header + 20);
    if (s.rawSize && (s.rawPointer > image.size() || image.size() - s.rawPointer < s.rawSize)) {
      return Fail(error, "the setup template is cut short: a section lies beyond the end of the file");
    }
    // The headers are rewritten below; a section's bytes among them would be changed too
    // (and one at offset 0 would put the new section over the headers).
    if (s.rawSize && s.rawPointer < sizeOfHeaders_) {
      return Fail(error, "the setup template's section " + std::to_string(i + 1) +
                             " has its bytes inside the headers");
    }
    if (s.rawSize) rawEnd_ = std::max<size_t>(rawEnd_, static_cast<size_t>(s.rawPointer) + s.rawSize);
    // Each section is counted by the larger of its virtual and raw sizes, so a section whose raw
    // size exceeds its virtual size still counts in full.
    virtualEnd_ = std::max<uint64_t>(
        virtualEnd_, Align(static_cast<uint64_t>(s.virtualAddress) + std::max(s.virtualSize, s.rawSize),
                           sectionAlignment_));
    sections_.push_back(s);
  }

  // Sections that share bytes in the file cannot be rewritten one without the other.
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const Section& s : sections_) {
    if (s.rawSize) ranges.push_back({s.rawPointer, static_cast<size_t>(s.rawPointer) + s.rawSize});
  }
  // After sorting by start, any overlap shows up between neighbours: if ranges i and j overlap,
  // range i+1 starts no later than j and so before range i ends.
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].first < ranges[i - 1].second) {
      return Fail(error, "two of the setup template's sections share bytes in the file");
    }
  }
  // Nor in memory, where the loader would refuse them (and where the end of the last one
  // decides whether the resources can be rewritten in place).
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const Section& s : sections_) {
    const uint64_t extent = std::max(s.virtualSize, s.rawSize);
    if (extent) spans.push_back({s.virtualAddress, s.virtualAddress + extent});
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) {
      return Fail(error, "two of the setup template's sections overlap in memory");
    }
  }

  // What lies after the sections: a certificate table, COFF symbols; zero padding; nothing
  // else can be carried over.
  std::vector<std::pair<size_t, size_t>> known;
  signed_ = false;
  if (directoryCount_ > kCertificateDirectory) {
    const uint32_t at = Get32(image, dataDirectories_ + 8 * kCertificateDirectory);
    const uint32_t size = Get32(image, dataDirectories_ + 8 * kCertificateDirectory + 4);
    if (at || size) {
      // The table must start at or after the last section's bytes and end within the file; the
      // subtraction form avoids wrapping at + size.
      if (at < rawEnd_ || at > image.size() || image.size() - at < size) {
        return Fail(error, "the setup template's certificate table is not at the end of the file");
      }
      // WasSigned reports this flag. Write neither copies the certificate table nor keeps its
      // directory entry, so the signature is dropped.
      signed_ = true;
      known.push_back({at, size});
    }
  }
  symbolsOffset_ = symbolsSize_ = 0;
  const uint32_t symbols = Get32(image, fileHeader_ + 8);
  const uint32_t symbolCount = Get32(image, fileHeader_ + 12);
  if (symbols) {
    // The symbol table is count × 18 bytes, computed in 64 bits. The string table follows it, led
    // by a 4-byte length that counts itself, so a value below 4 is refused.
    const uint64_t table = symbols + static_cast<uint64_t>(symbolCount) * kSymbolSize;
    if (symbols < rawEnd_ || table + 4 > image.size()) {
      return Fail(error, "the setup template's COFF symbol table is not after its sections");
    }
    const uint32_t strings = Get32(image, static_cast<size_t>(table));
    if (strings < 4 || table + strings > image.size()) {
      return Fail(error, "the setup template's COFF string table is cut short");
    }
    symbolsOffset_ = symbols;
    // Symbols and strings form one block, which Write carries over whole.
    symbolsSize_ = static_cast<size_t>(table - symbols) + strings;
    known.push_back({symbolsOffset_, symbolsSize_});
  }
  // Every byte from rawEnd_ on must lie in the certificate table, lie in the symbols or be zero.
  // The message reports all trailing bytes, not only the unknown ones.
  for (size_t at = rawEnd_; at < image.size(); ++at) {
    const bool inKnown = std::any_of(known.begin(), known.end(), [&](const auto& range) {
      return at >= range.first && at - range.first < range.second;
    });
    if (!inKnown && image[at] != 0) {
      return Fail(error, "the setup template has " + std::to_string(image.size() - rawEnd_) +
                             " bytes after its sections that are neither a signature nor COFF "
                             "symbols; the builder cannot keep them");
    }
  }

  resources_ = ResourceTree();
  resourceSection_ = -1;
  const uint32_t resourceRva = Get32(image, dataDirectories_ + 8 * kResourceDirectory);
  // Without a resource RVA the tree stays empty and resourceSection_ stays -1, so Write appends a
  // new section.
  if (resourceRva == 0) return true;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (resourceRva >= s.virtualAddress && resourceRva - s.virtualAddress < std::max(s.virtualSize, s.rawSize)) {
      resourceSection_ = static_cast<int>(i);
    }
  }
  // Maps an RVA and length to file bytes, only within one section's raw data. It returns null when
  // any part of the range exists only in memory or lies outside every section.
  auto reader = [this](uint32_t rva, uint32_t size) -> const uint8_t* {
    for (const Section& s : sections_) {
      if (rva < s.virtualAddress) continue;
      const uint64_t from = rva - s.virtualAddress;
      if (from + size > s.rawSize || from + size > std::max(s.virtualSize, s.rawSize)) continue;
      return image_->data() + s.rawPointer + from;
    }
    return nullptr;
  };
  // A sound tree holds each directory, data entry and item once, so all of them fit in the
  // section; damaged directories that share entries could otherwise multiply them.
  uint64_t treeLimit = 0;
  if (resourceSection_ >= 0) treeLimit = sections_[resourceSection_].rawSize;
  std::string why;
  if (!resources_.Read(reader, resourceRva, treeLimit, &why)) {
    return Fail(error, "the setup template's resources cannot be read: " + why);
  }
  return true;
}

// Puts the new resource section over the old one or after the last section, copies the image up to
// it and appends the COFF symbols. It then patches headers, data directories and checksum. Read
// must have succeeded first.
bool PeResourceWriter::Write(std::vector<uint8_t>* output, std::string* error) const {
  const std::vector<uint8_t>& image = *image_;
  // The resource section can be rewritten where it is only when nothing follows it.
  bool replace = false;
  if (resourceSection_ >= 0) {
    const Section& s = sections_[resourceSection_];
    // In-place only when the resource section ends both the file data and the memory layout, so
    // resizing it moves no other section.
    replace = static_cast<size_t>(s.rawPointer) + s.rawSize == rawEnd_ &&
              Align(static_cast<uint64_t>(s.virtualAddress) + std::max(s.virtualSize, s.rawSize),
                    sectionAlignment_) == virtualEnd_;
    for (const Section& other : sections_) {
      // Any section starting higher in memory also forces an appended section.
      if (&other != &s && other.virtualAddress > s.virtualAddress) replace = false;
    }
  }
  size_t header = 0;
  size_t rawStart = 0;
  uint64_t virtualStart = 0;
  uint32_t oldRawSize = 0;
  if (replace) {
    const Section& s = sections_[resourceSection_];
    header = s.header;
    rawStart = s.rawPointer;
    virtualStart = s.virtualAddress;
    oldRawSize = s.rawSize;
  } else {
    // The new header goes right after the existing table and must end before the first section's
    // bytes, or before SizeOfHeaders when no section has raw bytes.
    header = sectionTable_ + sections_.size() * kSectionHeaderSize;
    size_t firstRaw = sizeOfHeaders_;
    for (const Section& s : sections_) {
      if (s.rawSize) firstRaw = std::min<size_t>(firstRaw, s.rawPointer);
    }
    if (header + kSectionHeaderSize > firstRaw) {
      return Fail(error, "the setup template has no room for another section header");
    }
    // With FileAlignment 0x200, a rawEnd_ of 0x5A00 gives rawStart 0x5A00, and 0x5A10 gives
    // 0x5C00.
    rawStart = static_cast<size_t>(Align(rawEnd_, fileAlignment_));
    virtualStart = virtualEnd_;
  }
  if (virtualStart > 0xFFFFFFFFu) return Fail(error, "the installer would be too large");

  // The tree is laid out for its final RVA, because its data entries hold RVAs.
  const std::vector<uint8_t> section = resources_.Write(static_cast<uint32_t>(virtualStart));
  const uint64_t rawSize = Align(section.size(), fileAlignment_);
  const uint64_t imageSize = Align(virtualStart + section.size(), sectionAlignment_);
  const uint64_t fileSize = rawStart + rawSize + symbolsSize_;
  if (imageSize > 0xFFFFFFFFu || fileSize > 0xFFFFFFFFu || rawSize > 0xFFFFFFFFu) {
    return Fail(error, "the installer would be too large for a Windows executable (4 GB)");
  }

  std::vector<uint8_t>& out = *output;
  // In place, the copy stops at the old section's start, dropping its bytes. When appended it
  // stops at rawEnd_, which leaves out the certificate table and symbols, and the gap up to
  // rawStart is zero-filled.
  out.assign(image.begin(), image.begin() + std::min(rawStart, rawEnd_));
  out.resize(rawStart, 0);
  out.insert(out.end(), section.begin(), section.end());
  // Only the raw size is padded to FileAlignment; VirtualSize below stays section.size().
  out.resize(static_cast<size_t>(rawStart + rawSize), 0);
  CheckedBytes bytes(out);
  if (symbolsSize_) {
    // PointerToSymbolTable now names the offset right after the padded section, where the symbols
    // are appended next.
    bytes.Put32(fileHeader_ + 8, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), image.begin() + symbolsOffset_, image.begin() + symbolsOffset_ + symbolsSize_);
  }

  if (!replace) {
    // The new header gets the name ".rsrc", and its other fields stay zero until set below.
    if (uint8_t* p = bytes.Span(header, kSectionHeaderSize)) {
      std::memset(p, 0, kSectionHeaderSize);
      std::memcpy(p, ".rsrc", 5);
    }
    // In-place replacement keeps NumberOfSections; only an appended section adds one.
    bytes.Put16(fileHeader_ + 2, static_cast<uint16_t>(sections_.size() + 1));
  }
  bytes.Put32(header + 8, static_cast<uint32_t>(section.size()));
  bytes.Put32(header + 12, static_cast<uint32_t>(virtualStart));
  bytes.Put32(header + 16, static_cast<uint32_t>(rawSize));
  bytes.Put32(header + 20, static_cast<uint32_t>(rawStart));
  bytes.Put32(header + 36, kResourceSectionFlags);

  // The old raw size comes out and the new one goes in. oldRawSize is 0 for an appended section,
  // so only the new size is added.
  const uint32_t initialized = bytes.Get32(optionalHeader_ + kSizeOfInitializedData);
  bytes.Put32(optionalHeader_ + kSizeOfInitializedData,
              initialized - oldRawSize + static_cast<uint32_t>(rawSize));
  // The new section is last in memory, so its aligned end bounds the whole image.
  bytes.Put32(optionalHeader_ + kSizeOfImage, static_cast<uint32_t>(imageSize));
  bytes.Put32(dataDirectories_ + 8 * kResourceDirectory, static_cast<uint32_t>(virtualStart));
  bytes.Put32(dataDirectories_ + 8 * kResourceDirectory + 4, static_cast<uint32_t>(section.size()));
  if (directoryCount_ > kCertificateDirectory) {
    // The certificate table was not copied, so its entry is zeroed.
    bytes.Put32(dataDirectories_ + 8 * kCertificateDirectory, 0);
    bytes.Put32(dataDirectories_ + 8 * kCertificateDirectory + 4, 0);
  }
  const size_t checksum = optionalHeader_ + kCheckSum;
  // Computed last, over the finished bytes with its own field skipped, so every earlier patch
  // counts.
  if (bytes.Span(checksum, 4)) bytes.Put32(checksum, PeChecksum(out, checksum));
  // Any out-of-range access leaves ok() false, and the output is cleared so no half-patched image
  // is returned.
  if (!bytes.ok()) {
    out.clear();
    return Fail(error, "the setup template's headers lie outside the image written from it");
  }
  return true;
}

}  // namespace zelvane::build
