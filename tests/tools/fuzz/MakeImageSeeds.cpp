// Writes the template and icon fuzzers' starting inputs: small PE32 and PE32+ templates with
// icon groups, a manifest and strings, and icon files of bitmap and PNG images.
#include <cstdio>
#include <string>
#include <vector>

#include "MinimalPe.h"

namespace {

// True only when every byte was written and the file then closed without error; a short write
// still closes the file.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& images) {
  // An icon directory as ParseIconFile reads it: reserved 0, type 1, then the image count; the
  // 16-byte entries follow, then the images in the same order.
  std::vector<uint8_t> file = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
  // The first image starts right after the directory; for three images that is 6 + 48 = 54.
  size_t offset = 6 + 16 * images.size();
  for (const auto& image : images) {
    std::vector<uint8_t> entry(16, 0);
    // Every entry claims 16 by 16, one plane and 32 bits, whatever the image holds; the parser
    // keeps these non-zero entry values over the bitmap header's.
    entry[0] = entry[1] = 16;
    entry[4] = 1;
    entry[6] = 32;
    zelvane::build::testing::PutLe(entry, 8, static_cast<uint32_t>(image.size()));
    zelvane::build::testing::PutLe(entry, 12, static_cast<uint32_t>(offset));
    file.insert(file.end(), entry.begin(), entry.end());
    offset += image.size();
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  return file;
}

std::vector<uint8_t> Dib(int bits) {
  // Header, pixels and a 16-row AND mask of 4 bytes a row, padded with 0x5A; Dib(32) is 40 + 1024
  // + 64 = 1128 bytes and Dib(8) is 40 + 256 + 64 = 360.
  std::vector<uint8_t> dib(40 + 16 * 16 * bits / 8 + 16 * 4, 0x5A);
  zelvane::build::testing::PutLe(dib, 0, 40);
  zelvane::build::testing::PutLe(dib, 4, 16);
  // A height of 32 counts both masks of a 16-pixel-high image.
  zelvane::build::testing::PutLe(dib, 8, 32);
  zelvane::build::testing::PutLe(dib, 12, 1, 2);
  zelvane::build::testing::PutLe(dib, 14, static_cast<uint32_t>(bits), 2);
  return dib;
}

}  // namespace

// make-image-seeds <template seed folder> <icon seed folder>
int main(int argc, char** argv) {
  using namespace zelvane::build;
  // Exit code 2 for a wrong argument count and 1 for any failed write.
  if (argc != 3) return 2;
  const std::string templates = argv[1], icons = argv[2];
  const ResourceTree tree = testing::TemplateResources();
  bool ok = Write(templates + "/pe32plus", testing::MinimalPe(tree, true)) &&
            Write(templates + "/pe32", testing::MinimalPe(tree, false)) &&
            Write(templates + "/empty-tree", testing::MinimalPe(ResourceTree(), true));
  // Only the PNG signature and the start of an IHDR chunk; ParseIconFile takes an image as PNG on
  // the 8-byte signature alone.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  ok = ok && Write(icons + "/one-bitmap", IconFile({Dib(32)})) &&
       Write(icons + "/three", IconFile({Dib(8), Dib(24), png})) &&
       Write(icons + "/png", IconFile({png}));
  return ok ? 0 : 1;
}
