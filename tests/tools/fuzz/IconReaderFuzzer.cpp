// Coverage-guided fuzzing of the icon file reader and the icon's way into the resource tree
// (IconFile, ResourceTree), built natively with libFuzzer (scripts/fuzz.sh icon). Whatever
// the bytes, the reader must refuse them or give images that the tree takes as one group
// listing every image once, each an icon holding that image's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MinimalPe.h"
#include "zelvane-build/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvane::build;
  if (size > (1u << 21)) return 0;
  std::vector<IconImage> images;
  std::string error;
  if (!ParseIconFile(std::vector<uint8_t>(data, data + size), &images, &error)) return 0;
  ResourceTree tree = testing::TemplateResources();
  if (!ReplaceIcon(&tree, images, &error)) return 0;

  const std::vector<uint8_t> section = tree.Write(0x2000);
  ResourceTree back;
  const bool read = back.Read(
      [&](uint32_t rva, uint32_t count) -> const uint8_t* {
        if (rva < 0x2000 || rva - 0x2000 > section.size() || section.size() - (rva - 0x2000) < count) {
          return nullptr;
        }
        return section.data() + (rva - 0x2000);
      },
      0x2000, section.size(), &error);
  if (!read) std::abort();
  const ResourceItem* group = nullptr;
  for (const ResourceItem& item : back.Items()) {
    if (item.type == ResourceKey::Id(kResourceTypeGroupIcon) && item.name == ResourceKey::Id(kSetupIconGroup)) {
      group = &item;
    }
  }
  if (!group || group->Size() != 6 + 14 * images.size()) std::abort();
  const uint8_t* g = group->Data();
  if ((g[4] | g[5] << 8) != static_cast<int>(images.size())) std::abort();
  for (size_t i = 0; i < images.size(); ++i) {
    const uint16_t id = static_cast<uint16_t>(g[6 + 14 * i + 12] | g[6 + 14 * i + 13] << 8);
    const ResourceItem* icon = nullptr;
    for (const ResourceItem& item : back.Items()) {
      if (item.type == ResourceKey::Id(kResourceTypeIcon) && item.name == ResourceKey::Id(id)) icon = &item;
    }
    if (!icon || icon->Size() != images[i].bytes.size() ||
        !std::equal(images[i].bytes.begin(), images[i].bytes.end(), icon->Data())) {
      std::abort();
    }
  }
  return 0;
}
