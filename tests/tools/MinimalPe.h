// A small PE image made byte by byte, for the native tests and the fuzzers' seeds: the DOS
// stub's header, a PE32 or PE32+ header with 16 data directories, a code section and a
// resource section holding the tree given. Headers of 0x200 bytes, sections aligned to 0x200
// in the file and 0x1000 in memory, as linkers lay them out.
#pragma once

#include <cstdint>
#include <vector>

#include "zelvane-build/PeResourceWriter.h"
#include "zelvane-build/ResourceTree.h"

namespace zelvane::build::testing {

struct MinimalPeLayout {
  static constexpr size_t kPe = 0x40;
  static constexpr size_t kFileHeader = kPe + 4;
  static constexpr size_t kOptionalHeader = kFileHeader + 20;
  static constexpr uint32_t kHeaders = 0x200;
  static constexpr uint32_t kCodeRva = 0x1000;
  static constexpr uint32_t kResourceRva = 0x2000;
  static constexpr size_t SectionTable(bool plus) { return kOptionalHeader + (plus ? 240 : 224); }
  static constexpr size_t DataDirectories(bool plus) { return kOptionalHeader + (plus ? 112 : 96); }
};

inline void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// resources: the resource section's bytes, laid out for kResourceRva.
inline std::vector<uint8_t> MinimalPeOf(const std::vector<uint8_t>& resources, bool plus = true) {
  using L = MinimalPeLayout;
  const uint32_t resourceRaw = (static_cast<uint32_t>(resources.size()) + 0x1FF) & ~0x1FFu;
  std::vector<uint8_t> image(L::kHeaders + 0x200 + resourceRaw, 0);
  image[0] = 'M';
  image[1] = 'Z';
  PutLe(image, 0x3C, L::kPe);
  image[L::kPe] = 'P';
  image[L::kPe + 1] = 'E';
  PutLe(image, L::kFileHeader, plus ? 0x8664 : 0x14C, 2);
  PutLe(image, L::kFileHeader + 2, 2, 2);                  // sections
  PutLe(image, L::kFileHeader + 16, plus ? 240 : 224, 2);  // optional header size
  PutLe(image, L::kFileHeader + 18, 0x22, 2);              // executable, large-address-aware
  const size_t o = L::kOptionalHeader;
  PutLe(image, o, plus ? 0x20B : 0x10B, 2);
  PutLe(image, o + 4, 0x200);                      // code size
  PutLe(image, o + 8, resourceRaw);                // initialized data
  PutLe(image, o + 16, L::kCodeRva);               // entry point
  PutLe(image, o + 32, 0x1000);                    // section alignment
  PutLe(image, o + 36, 0x200);                     // file alignment
  PutLe(image, o + 40, 6, 2);                      // subsystem version 6.0
  PutLe(image, o + 56, L::kResourceRva + ((static_cast<uint32_t>(resources.size()) + 0xFFF) & ~0xFFFu));
  PutLe(image, o + 60, L::kHeaders);
  PutLe(image, o + 68, 2, 2);                      // GUI subsystem
  PutLe(image, L::DataDirectories(plus) - 4, 16);  // directory count
  PutLe(image, L::DataDirectories(plus) + 16, L::kResourceRva);
  PutLe(image, L::DataDirectories(plus) + 20, static_cast<uint32_t>(resources.size()));
  const size_t table = L::SectionTable(plus);
  const char* names[2] = {".text", ".rsrc"};
  const uint32_t virtualSizes[2] = {0x200, static_cast<uint32_t>(resources.size())};
  const uint32_t rvas[2] = {L::kCodeRva, L::kResourceRva};
  const uint32_t rawSizes[2] = {0x200, resourceRaw};
  const uint32_t raws[2] = {L::kHeaders, L::kHeaders + 0x200};
  const uint32_t flags[2] = {0x60000020, 0x40000040};
  for (int i = 0; i < 2; ++i) {
    const size_t h = table + 40 * i;
    for (int c = 0; names[i][c]; ++c) image[h + c] = static_cast<uint8_t>(names[i][c]);
    PutLe(image, h + 8, virtualSizes[i]);
    PutLe(image, h + 12, rvas[i]);
    PutLe(image, h + 16, rawSizes[i]);
    PutLe(image, h + 20, raws[i]);
    PutLe(image, h + 36, flags[i]);
  }
  image[L::kHeaders] = 0xC3;  // ret
  std::copy(resources.begin(), resources.end(), image.begin() + L::kHeaders + 0x200);
  const size_t checksum = PeChecksumOffset(image);
  PutLe(image, checksum, PeChecksum(image, checksum));
  return image;
}

inline std::vector<uint8_t> MinimalPe(const ResourceTree& tree, bool plus = true) {
  return MinimalPeOf(tree.Write(MinimalPeLayout::kResourceRva), plus);
}

// A tree as a setup template holds it: an icon group 128 of two icons, a second group that
// shares one of them, a manifest and a string.
inline ResourceTree TemplateResources() {
  ResourceTree tree;
  auto add = [&](uint16_t type, ResourceKey name, uint16_t language, std::vector<uint8_t> bytes) {
    ResourceItem item;
    item.type = ResourceKey::Id(type);
    item.name = std::move(name);
    item.language = language;
    item.owned = std::move(bytes);
    tree.Set(std::move(item));
  };
  auto group = [](std::vector<uint16_t> ids) {
    std::vector<uint8_t> g = {0, 0, 1, 0, static_cast<uint8_t>(ids.size()), 0};
    for (uint16_t id : ids) {
      const uint8_t entry[14] = {16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0,
                                 static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
      g.insert(g.end(), entry, entry + 14);
    }
    return g;
  };
  add(3, ResourceKey::Id(1), 0x0409, std::vector<uint8_t>(1128, 0x11));
  add(3, ResourceKey::Id(2), 0x0409, std::vector<uint8_t>(1128, 0x22));
  add(14, ResourceKey::Id(128), 0x0409, group({1, 2}));
  add(14, ResourceKey{0, u"OTHER"}, 0x0409, group({2}));
  add(24, ResourceKey::Id(1), 0x0409, std::vector<uint8_t>(300, 'm'));
  add(6, ResourceKey::Id(1), 0x0804, std::vector<uint8_t>(40, 's'));
  return tree;
}

}  // namespace zelvane::build::testing
