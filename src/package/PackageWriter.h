// PackageWriter: lays a tree out as a conforming FileListPackage, depth first: each
// directory's children (file bytes, or a subdirectory's whole range) one after another,
// then its listing (one entry per child in the same order, base, count); after the root's
// listing the marker text and its length. Byte-level only: no files, no system calls.
//
// The reader lists a directory's children in reverse storage order (the entry stored
// last is read first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageNode.h"

namespace zelvane {

class PackageWriter {
 public:
  // Builds the package whose root listing holds root's children (root's own name is not
  // stored). False, with a reason in error (may be null), when a name is longer than 259
  // bytes, holds a zero byte, slash or backslash, is "." or "..", a file's name is empty,
  // directories nest more than 128 deep, or the package would outgrow 32-bit positions.
  static bool Build(const PackageNode& root, std::vector<uint8_t>* package, std::string* error);

  // The name rules above, for one node.
  static bool IsValidName(const PackageNode& node, std::string* error);
};

}  // namespace zelvane
