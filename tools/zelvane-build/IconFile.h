// IconFile: reads a .ico file and puts it into a resource tree the way resource compilers
// do: each image as an icon resource (type 3) and a group (type 14) that lists them.
// Byte-level only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvane-build/ResourceTree.h"

namespace zelvane::build {

// The group the setup's dialog and its file icon come from.
constexpr uint16_t kSetupIconGroup = 128;

struct IconImage {
  uint8_t width = 0, height = 0, colorCount = 0;
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> bytes;  // a DIB (header, colours, XOR and AND masks) or a PNG
};

// The images of an icon file. False, with a reason for the user, when the bytes are not an
// icon file (a cursor, a truncated file, an image that is neither a bitmap nor a PNG).
bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images,
                   std::string* error);

// Replaces the tree's icon group kSetupIconGroup (or, without one, its first group) and the
// icons only that group used by images, in the language of the group replaced (neutral
// when there was none). New icons take the lowest free identifiers. False, with a reason and
// the tree unchanged, when there are more images than free identifiers (or than a group
// can list).
bool ReplaceIcon(ResourceTree* tree, const std::vector<IconImage>& images, std::string* error);

}  // namespace zelvane::build
