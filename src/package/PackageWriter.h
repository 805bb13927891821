// PackageWriter: lays a tree out as a conforming FileListPackage, depth first: each
// directory's children (a file's bytes and their DataChecksum, a compressed file's locator,
// or a subdirectory's whole range) one after another,
// then its listing (one entry per child in the same order, base, count); after the root's
// listing the marker text and its length. Byte-level only: no files, no system calls.
//
// The reader lists a directory's children in reverse storage order (the entry stored
// last is read first).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/PackageNode.h"

namespace zelvane {

// Where compression stands, told after each block.
struct CompressionProgress {
  uint64_t filesDone = 0;    // files whose data are all compressed
  uint64_t filesTotal = 0;   // files held in blocks
  uint64_t bytesIn = 0;      // their bytes compressed so far
  uint64_t bytesInTotal = 0;
  uint64_t bytesOut = 0;     // compressed bytes so far
};

// Decompressed bytes per block: big enough that most of the gain between files stays,
// small enough that reaching a file in the middle costs little.
constexpr uint32_t kSolidBlockBytes = 64u << 20;
// The release levels (kSolidReleaseLevel and up) trade that for size: every block boundary
// starts a window afresh, so their blocks are larger, and each is compressed by the
// library's own workers, one per core, so that the build still uses every core.
constexpr int kSolidReleaseLevel = 17;
constexpr uint32_t kSolidReleaseBlockBytes = 256u << 20;

// How a package is written. Without compression the plain format; with it a solid package:
// files in package order compressed together in blocks (kSolidBlockBytes, or
// kSolidReleaseBlockBytes at the release levels), each one Zstandard frame with its content
// checksum, window at most 2^kSolidMaxWindowLog; files that do not compress (and empty
// ones) stay plain.
struct PackageOptions {
  bool compress = false;
  int level = 9;         // Zstandard level, 1 to the library's highest
  unsigned threads = 0;  // threads compressing; 0 for one per core
  uint32_t blockBytes = 0;  // 0 for the level's own; set only to test block boundaries
  std::function<void(const CompressionProgress&)> progress;  // from any thread, serialised
};

class PackageWriter {
 public:
  // Builds the package whose root listing holds root's children (root's own name is not
  // stored). False, with a reason in error (may be null), when a name is longer than 259
  // bytes, holds a zero byte, slash or backslash, is "." or "..", a file's name is empty,
  // directories nest more than 128 deep, or the package would outgrow 32-bit positions.
  static bool Build(const PackageNode& root, std::vector<uint8_t>* package, std::string* error);
  // The same, written as options ask. Also false when a file held in blocks is 4 GiB or
  // larger or the compressor fails.
  static bool Build(const PackageNode& root, const PackageOptions& options,
                    std::vector<uint8_t>* package, std::string* error);

  // The name rules above, for one node.
  static bool IsValidName(const PackageNode& node, std::string* error);
};

}  // namespace zelvane
