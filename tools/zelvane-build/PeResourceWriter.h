// PeResourceWriter: gives a copy of a PE executable (32- or 64-bit) a new resource section.
// Byte-level only, so that the builder writes the same bytes on Windows and on Linux.
//
// The template's resources are read into a ResourceTree, the caller changes the tree, and
// Write lays the tree out as a section: in place of the old resource section when that is
// the image's last, otherwise as a new last section (the old one stays, unreferenced).
// The section table, the image size, the resource data directory and the PE checksum are
// fixed; the file alignment stays the template's, so the loader can still map the sections
// from the file instead of reading them into memory. A COFF symbol or string table after
// the sections moves behind the new one. A certificate table (a signature) is dropped: any
// change breaks it, and a stale one would make the output unsignable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelvane-build/ResourceTree.h"

namespace zelvane::build {

class PeResourceWriter {
 public:
  // Reads the template's headers and resources. The template must outlive this object
  // (resources borrow its bytes). False, with a reason, for a file that is not a PE image,
  // has a damaged resource tree, or has bytes after its sections that are none of the
  // above.
  bool Read(const std::vector<uint8_t>& image, std::string* error);

  // The template's resources, to change before Write.
  ResourceTree& Resources() { return resources_; }

  // True when the template carried a certificate table (it is not written out).
  bool WasSigned() const { return signed_; }

  // The new image. False, with a reason, when a new section is needed and the headers have
  // no room for its header, or the image would outgrow 32-bit sizes.
  bool Write(std::vector<uint8_t>* output, std::string* error) const;

 private:
  struct Section {
    size_t header = 0;  // file offset of its header
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
  };

  const std::vector<uint8_t>* image_ = nullptr;
  ResourceTree resources_;
  std::vector<Section> sections_;
  size_t fileHeader_ = 0;      // offset of IMAGE_FILE_HEADER
  size_t optionalHeader_ = 0;  // offset of the optional header
  size_t sectionTable_ = 0;
  size_t dataDirectories_ = 0;
  uint32_t directoryCount_ = 0;
  uint32_t fileAlignment_ = 0, sectionAlignment_ = 0, sizeOfHeaders_ = 0;
  size_t rawEnd_ = 0;           // end of the last section's bytes in the file
  uint64_t virtualEnd_ = 0;     // end of the last section in memory, aligned
  int resourceSection_ = -1;    // index of the section that holds the resource tree
  size_t symbolsOffset_ = 0, symbolsSize_ = 0;  // COFF symbol and string tables
  bool signed_ = false;
};

// The PE checksum of image, as the loader and signing tools compute it: 16-bit sums with
// the checksum field itself (4 bytes at checksumOffset) left out, plus the file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

// The file offset of the checksum field of a PE image; 0 when it is not one.
size_t PeChecksumOffset(const std::vector<uint8_t>& image);

}  // namespace zelvane::build
