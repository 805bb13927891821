// ResourceTree: the resources of a PE image as a flat list of (type, name, language) items,
// read from a resource section and written back as one. Byte-level only: no files, no system
// calls, so the same code builds installers on Windows and on Linux.
//
// Only the usual three-level tree (type, name, language) is read; a deeper or shallower one
// is refused. Directory time stamps and versions are not kept (they are written as zero);
// every item's bytes and code page are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvane::build {

constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;
constexpr uint16_t kResourceTypeVersion = 16;

// A type or name: a number, or (when name is not empty) a string.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t value) { return ResourceKey{value, {}}; }
  bool IsNamed() const { return !name.empty(); }
  bool operator==(const ResourceKey& other) const { return id == other.id && name == other.name; }
};

// Directory order: names first (by UTF-16 code unit), then numbers; the loader searches
// each directory by halves and relies on it.
bool ResourceKeyLess(const ResourceKey& a, const ResourceKey& b);

struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  // The bytes: owned, or (when owned is empty and size is not 0) borrowed from a buffer that
  // outlives the tree.
  std::vector<uint8_t> owned;
  const uint8_t* borrowed = nullptr;
  size_t size = 0;

  const uint8_t* Data() const { return owned.empty() ? borrowed : owned.data(); }
  size_t Size() const { return owned.empty() ? size : owned.size(); }
};

class ResourceTree {
 public:
  // Maps an RVA range of the image to its bytes; null when the range is not in the file.
  using RvaReader = std::function<const uint8_t*(uint32_t rva, uint32_t size)>;

  // Reads the tree whose root directory is at rootRva. Items borrow their bytes from the
  // image. False, with a reason, for a tree that is damaged or is not three levels deep (the
  // depth is fixed, so a tree that points back at itself cannot make this loop), or whose
  // directories, data entries and items' bytes together exceed sizeLimit (the size of the
  // section that holds it): a sound tree never shares them, and directories that share
  // their entries would otherwise multiply the items beyond any memory.
  bool Read(const RvaReader& image, uint32_t rootRva, uint64_t sizeLimit, std::string* error);

  // Adds an item, replacing one of the same type, name and language.
  void Set(ResourceItem item);
  // Removes every item of the type (and, when name is given, of that name); returns how many.
  size_t Remove(const ResourceKey& type);
  size_t Remove(const ResourceKey& type, const ResourceKey& name);

  const std::vector<ResourceItem>& Items() const { return items_; }

  // The resource section's bytes for a section that starts at sectionRva: directories, then
  // data entries, then names, then each item's bytes (8-byte aligned), items in directory
  // order.
  std::vector<uint8_t> Write(uint32_t sectionRva) const;

 private:
  std::vector<ResourceItem> items_;
};

}  // namespace zelvane::build
