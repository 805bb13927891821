// A PE resource directory tree read from and written to bytes (ResourceTree.h).
#include "zelvane-build/ResourceTree.h"

#include <algorithm>
#include <map>

#include "platform/LittleEndian.h"

namespace zelvane::build {

namespace {

// Byte sizes from the PE resource format: a directory has 16 bytes with its named-entry and
// id-entry counts at offsets 12 and 14, an entry has two 32-bit words (name or id, then target),
// and a data entry holds RVA, size, code page and a reserved word. The high bit of an entry word
// marks a string name or a subdirectory target.
constexpr uint32_t kDirectorySize = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { PutLe16(&out[at], v); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { PutLe32(&out[at], v); }
// Rounds value up to a multiple of to, which must not be zero; Align(13, 8) is 16 and Align(16, 8)
// stays 16.
size_t Align(size_t value, size_t to) { return (value + to - 1) / to * to; }

// One decoded directory entry; offset counts from the tree's root and points at a subdirectory
// when directory is set, otherwise at a data entry.
struct Entry {
  ResourceKey key;
  bool directory = false;
  uint32_t offset = 0;  // from the root
};

class TreeReader {
 public:
  // Keeps the RvaReader by reference, so the caller's reader must outlive this object; left_
  // starts at the section's size and shrinks with every Take.
  TreeReader(const ResourceTree::RvaReader& image, uint32_t rootRva, uint64_t limit,
             std::string* error)
      : image_(image), root_(rootRva), left_(limit), error_(error) {}

  // Counts bytes of the tree against the limit; false once it is passed.
  bool Take(uint64_t bytes) {
    // A sound tree uses each byte once, so its counted bytes fit in its section; directories that
    // reuse one another's entries exhaust the budget instead of multiplying items without end.
    if (bytes > left_) return Fail("the resource tree is larger than its section (its directories share entries)");
    left_ -= bytes;
    return true;
  }

  const uint8_t* At(uint32_t offset, uint32_t size) {
    // Refuses an offset that would wrap root_ + offset past 32 bits, e.g. root 0x1000 with offset
    // 0xFFFFF800, which would otherwise land on a small, unrelated RVA.
    if (offset > 0xFFFFFFFFu - root_) return nullptr;
    return image_(root_ + offset, size);
  }

  bool Fail(const std::string& why) {
    if (error_) *error_ = why;
    return false;
  }

  bool Directory(uint32_t offset, std::vector<Entry>* entries) {
    const uint8_t* head = At(offset, kDirectorySize);
    if (!head) return Fail("a resource directory lies outside the image");
    // Named and numbered counts are summed in 32 bits, so two counts of 0xFFFF give 131070 rather
    // than wrapping; Take runs before the entries are read, so an oversized count fails before any
    // lookup.
    const uint32_t count = static_cast<uint32_t>(GetLe16(head + 12)) + GetLe16(head + 14);
    if (!Take(kDirectorySize + static_cast<uint64_t>(count) * kEntrySize)) return false;
    const uint8_t* list = At(offset + kDirectorySize, count * kEntrySize);
    if (count && !list) return Fail("a resource directory's entries lie outside the image");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = list + i * kEntrySize;
      Entry entry;
      const uint32_t name = GetLe32(e);
      const uint32_t target = GetLe32(e + 4);
      if (name & kHighBit) {
        // For a named entry the low 31 bits give a root-relative offset to a 16-bit length in code
        // units followed by that many UTF-16 units. An empty name is refused because ResourceKey
        // treats an empty name as a numeric id.
        const uint8_t* length = At(name & ~kHighBit, 2);
        if (!length) return Fail("a resource name lies outside the image");
        const uint16_t n = GetLe16(length);
        const uint8_t* text = At((name & ~kHighBit) + 2, n * 2u);
        if (!text || n == 0) return Fail("a resource name is empty or lies outside the image");
        for (uint16_t c = 0; c < n; ++c) entry.key.name.push_back(static_cast<char16_t>(GetLe16(text + 2 * c)));
      } else {
        // ResourceKey stores ids in 16 bits, so a larger id cannot be kept and is refused.
        if (name > 0xFFFF) return Fail("a resource identifier is larger than 65535");
        entry.key.id = static_cast<uint16_t>(name);
      }
      entry.directory = (target & kHighBit) != 0;
      entry.offset = target & ~kHighBit;
      entries->push_back(std::move(entry));
    }
    return true;
  }

 private:
  const ResourceTree::RvaReader& image_;
  uint32_t root_;
  uint64_t left_;
  std::string* error_;
};

bool ItemLess(const ResourceItem& a, const ResourceItem& b) {
  if (!(a.type == b.type)) return ResourceKeyLess(a.type, b.type);
  if (!(a.name == b.name)) return ResourceKeyLess(a.name, b.name);
  return a.language < b.language;
}

bool SameSlot(const ResourceItem& a, const ResourceItem& b) {
  return a.type == b.type && a.name == b.name && a.language == b.language;
}

}  // namespace

bool ResourceKeyLess(const ResourceKey& a, const ResourceKey& b) {
  if (a.IsNamed() != b.IsNamed()) return a.IsNamed();
  if (a.IsNamed()) return a.name < b.name;
  return a.id < b.id;
}

// Walks exactly three levels: type entries must lead to directories, name entries to directories,
// and language entries to data entries with numeric ids. Each data entry and its item's bytes are
// charged against sizeLimit along with the directories.
bool ResourceTree::Read(const RvaReader& image, uint32_t rootRva, uint64_t sizeLimit,
                        std::string* error) {
  items_.clear();
  TreeReader reader(image, rootRva, sizeLimit, error);
  std::vector<Entry> types;
  if (!reader.Directory(0, &types)) return false;
  for (const Entry& type : types) {
    if (!type.directory) return reader.Fail("a resource type holds data instead of names");
    std::vector<Entry> names;
    if (!reader.Directory(type.offset, &names)) return false;
    for (const Entry& name : names) {
      if (!name.directory) return reader.Fail("a resource name holds data instead of languages");
      std::vector<Entry> languages;
      if (!reader.Directory(name.offset, &languages)) return false;
      for (const Entry& language : languages) {
        if (language.directory || language.key.IsNamed()) {
          return reader.Fail("the resource tree is deeper than type, name and language");
        }
        const uint8_t* entry = reader.At(language.offset, kDataEntrySize);
        if (!entry) return reader.Fail("a resource data entry lies outside the image");
        ResourceItem item;
        item.type = type.key;
        item.name = name.key;
        item.language = language.key.id;
        item.size = GetLe32(entry + 4);
        if (!reader.Take(kDataEntrySize + static_cast<uint64_t>(item.size))) return false;
        item.codePage = GetLe32(entry + 8);
        // The item keeps a pointer into the image rather than a copy; a zero-size item may get
        // null here, which the next check accepts.
        item.borrowed = image(GetLe32(entry), static_cast<uint32_t>(item.size));
        if (!item.borrowed && item.size) return reader.Fail("a resource's bytes lie outside the image");
        items_.push_back(std::move(item));
      }
    }
  }
  // Puts items in directory order (type, then name, then language), which Set's binary search and
  // Write's grouping need; being stable, it keeps items with a repeated key in the order the file
  // gave them.
  std::stable_sort(items_.begin(), items_.end(), ItemLess);
  return true;
}

void ResourceTree::Set(ResourceItem item) {
  // Relies on items_ staying sorted, as Read and every Set leave it; a matching slot is replaced
  // in place, otherwise the item is inserted where the order puts it.
  auto at = std::lower_bound(items_.begin(), items_.end(), item, ItemLess);
  if (at != items_.end() && SameSlot(*at, item)) {
    *at = std::move(item);
  } else {
    items_.insert(at, std::move(item));
  }
}

// remove_if keeps the order of the remaining items, so the list stays sorted for Set and Write.
size_t ResourceTree::Remove(const ResourceKey& type) {
  const size_t before = items_.size();
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&](const ResourceItem& item) { return item.type == type; }),
               items_.end());
  return before - items_.size();
}

size_t ResourceTree::Remove(const ResourceKey& type, const ResourceKey& name) {
  const size_t before = items_.size();
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [&](const ResourceItem& item) {
                                return item.type == type && item.name == name;
                              }),
               items_.end());
  return before - items_.size();
}

std::vector<uint8_t> ResourceTree::Write(uint32_t sectionRva) const {
  // Group the sorted items: types, then names of each type, then languages of each name.
  struct NameGroup {
    ResourceKey key;
    std::vector<size_t> items;
  };
  struct TypeGroup {
    ResourceKey key;
    std::vector<NameGroup> names;
  };
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < items_.size(); ++i) {
    const ResourceItem& item = items_[i];
    // Because items_ is sorted, each type and each name within a type appear as one contiguous
    // run, so comparing with the last group is enough to group them in one pass.
    if (types.empty() || !(types.back().key == item.type)) types.push_back({item.type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(names.back().key == item.name)) names.push_back({item.name, {}});
    names.back().items.push_back(i);
  }

  // Offsets: every directory, then the data entries, then the names, then the bytes.
  size_t size = kDirectorySize + kEntrySize * types.size();
  // Worked layout: two types, the first with two names and the second with one, each name with one
  // language. Root is 16+2*8 = 32 bytes; type directories sit at 32 and 64; name directories at
  // 88, 112 and 136; data entries start at 160 and take 48 bytes, ending at 208.
  std::vector<size_t> typeDirs, nameDirs;
  for (const TypeGroup& type : types) {
    typeDirs.push_back(size);
    size += kDirectorySize + kEntrySize * type.names.size();
  }
  for (const TypeGroup& type : types) {
    for (const NameGroup& name : type.names) {
      nameDirs.push_back(size);
      size += kDirectorySize + kEntrySize * name.items.size();
    }
  }
  const size_t dataEntries = size;
  size += kDataEntrySize * items_.size();
  // A string used by several keys, as a type or as a name, is stored once; each takes 2 + 2*length
  // bytes, so what follows may be only 2-byte aligned.
  std::map<std::u16string, size_t> nameOffsets;
  auto addName = [&](const ResourceKey& key) {
    if (key.IsNamed() && !nameOffsets.count(key.name)) {
      nameOffsets[key.name] = size;
      size += 2 + 2 * key.name.size();
    }
  };
  for (const TypeGroup& type : types) {
    addName(type.key);
    for (const NameGroup& name : type.names) addName(name.key);
  }
  std::vector<size_t> dataOffsets;
  for (const ResourceItem& item : items_) {
    // Each item's bytes start on an 8-byte boundary; e.g. an end of 210 moves to 216, leaving zero
    // padding.
    size = Align(size, 8);
    dataOffsets.push_back(size);
    size += item.Size();
  }

  std::vector<uint8_t> out(size, 0);
  // Writes a directory's counts and entries; keys arrive in directory order, so named entries
  // precede numbered ones. Time stamp, version and characteristics stay zero from the zero-filled
  // buffer, and the nameOffsets lookup always finds its key because addName visited every named
  // key.
  auto directory = [&](size_t at, const std::vector<ResourceKey>& keys, std::vector<uint32_t> targets) {
    uint16_t named = 0;
    for (const ResourceKey& key : keys) named += key.IsNamed() ? 1 : 0;
    Put16(out, at + 12, named);
    Put16(out, at + 14, static_cast<uint16_t>(keys.size() - named));
    for (size_t i = 0; i < keys.size(); ++i) {
      const size_t e = at + kDirectorySize + kEntrySize * i;
      Put32(out, e, keys[i].IsNamed() ? kHighBit | static_cast<uint32_t>(nameOffsets[keys[i].name])
                                      : keys[i].id);
      Put32(out, e + 4, targets[i]);
    }
  };
  std::vector<ResourceKey> keys;
  std::vector<uint32_t> targets;
  // The root's entries point at type directories, with the high bit marking each target as a
  // subdirectory.
  for (size_t t = 0; t < types.size(); ++t) {
    keys.push_back(types[t].key);
    targets.push_back(kHighBit | static_cast<uint32_t>(typeDirs[t]));
  }
  directory(0, keys, targets);
  // nameDirs was filled type by type and name by name, so this counter walks it in the same order.
  size_t nameIndex = 0;
  for (size_t t = 0; t < types.size(); ++t) {
    keys.clear();
    targets.clear();
    for (const NameGroup& name : types[t].names) {
      keys.push_back(name.key);
      targets.push_back(kHighBit | static_cast<uint32_t>(nameDirs[nameIndex++]));
    }
    directory(typeDirs[t], keys, targets);
  }
  nameIndex = 0;
  for (const TypeGroup& type : types) {
    for (const NameGroup& name : type.names) {
      keys.clear();
      targets.clear();
      for (size_t i : name.items) {
        keys.push_back(ResourceKey::Id(items_[i].language));
        // Language entries point at data entries, with no high bit; data entry i belongs to
        // items_[i] because both follow item order.
        targets.push_back(static_cast<uint32_t>(dataEntries + kDataEntrySize * i));
      }
      directory(nameDirs[nameIndex++], keys, targets);
    }
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    const size_t e = dataEntries + kDataEntrySize * i;
    // A data entry stores an RVA, not a section offset, so the output is valid only when the
    // section is placed at sectionRva.
    Put32(out, e, sectionRva + static_cast<uint32_t>(dataOffsets[i]));
    Put32(out, e + 4, static_cast<uint32_t>(items_[i].Size()));
    Put32(out, e + 8, items_[i].codePage);
    if (items_[i].Size()) std::copy_n(items_[i].Data(), items_[i].Size(), out.begin() + dataOffsets[i]);
  }
  // Each name is written as its length in code units followed by the units, with no terminator.
  for (const auto& [name, at] : nameOffsets) {
    Put16(out, at, static_cast<uint16_t>(name.size()));
    for (size_t c = 0; c < name.size(); ++c) Put16(out, at + 2 + 2 * c, name[c]);
  }
  return out;
}

}  // namespace zelvane::build
