// Reading an .ico file into the images of an icon resource (IconFile.h).
#include "zelvane-build/IconFile.h"

#include <cstring>
#include <set>

#include "platform/LittleEndian.h"

namespace zelvane::build {

namespace {

// The directory header: reserved word, type, image count.
constexpr size_t kDirectorySize = 6;
// Each entry: width, height, colour count, reserved, planes, bit count, byte size at 8 and offset
// at 12.
constexpr size_t kFileEntrySize = 16;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Always returns false, so callers can return it directly; error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images,
                   std::string* error) {
  // Cleared first; after a refusal later in the loop, the images read so far stay in the vector.
  images->clear();
  if (file.size() < kDirectorySize || GetLe16(file.data()) != 0) {
    return Fail(error, "not an icon file (no icon directory)");
  }
  const uint16_t type = GetLe16(file.data() + 2);
  if (type == 2) return Fail(error, "a cursor file, not an icon file");
  if (type != 1) return Fail(error, "not an icon file (no icon directory)");
  const uint16_t count = GetLe16(file.data() + 4);
  if (count == 0) return Fail(error, "the icon file holds no images");
  // For example, 3 images need 6 + 3 * 16 = 54 bytes before any image can start.
  const size_t directoryEnd = kDirectorySize + kFileEntrySize * count;
  if (file.size() < directoryEnd) return Fail(error, "the icon file is cut short in its directory");
  // Images of a sound file never share bytes; entries that all name one large image would
  // otherwise copy it up to 65535 times.
  uint64_t imageBytes = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* entry = file.data() + kDirectorySize + kFileEntrySize * i;
    const std::string which = "image " + std::to_string(i + 1) + " of the icon file";
    const uint32_t size = GetLe32(entry + 8);
    const uint32_t offset = GetLe32(entry + 12);
    // Written as a subtraction so that offset + size cannot overflow; an image may be neither
    // empty nor start inside the directory.
    if (size == 0 || offset < directoryEnd || offset > file.size() || file.size() - offset < size) {
      return Fail(error, which + " lies outside the file");
    }
    // The sum of all sizes, kept in 64 bits, may not exceed the bytes after the directory; a
    // 100-byte file whose two entries both give 60 bytes at offset 38 passes the bounds test twice
    // but fails here on the second (120 > 62).
    imageBytes += size;
    if (imageBytes > file.size() - directoryEnd) {
      return Fail(error, which + " shares its bytes with another image");
    }
    IconImage image;
    image.width = entry[0];
    image.height = entry[1];
    image.colorCount = entry[2];
    image.planes = GetLe16(entry + 4);
    image.bitCount = GetLe16(entry + 6);
    const uint8_t* bytes = file.data() + offset;
    // A PNG is recognised by its signature alone; zero planes or depth in the entry default to 1
    // and 32.
    if (size >= sizeof(kPngSignature) && std::memcmp(bytes, kPngSignature, sizeof(kPngSignature)) == 0) {
      if (!image.planes) image.planes = 1;
      if (!image.bitCount) image.bitCount = 32;
    } else {
      // A DIB: BITMAPINFOHEADER, the height counting both masks.
      if (size < 40 || GetLe32(bytes) < 40 || GetLe32(bytes) > size) {
        return Fail(error, which + " is neither a bitmap nor a PNG");
      }
      const int32_t width = static_cast<int32_t>(GetLe32(bytes + 4));
      const int32_t height = static_cast<int32_t>(GetLe32(bytes + 8));
      const uint16_t planes = GetLe16(bytes + 12);
      const uint16_t bits = GetLe16(bytes + 14);
      const std::set<uint16_t> depths = {1, 4, 8, 16, 24, 32};
      // Width and height must be positive, so bitmaps with a negative (top-down) height are
      // refused.
      if (width <= 0 || height <= 0 || planes != 1 || !depths.count(bits)) {
        return Fail(error, which + " is neither a bitmap nor a PNG");
      }
      // Non-zero entry values win; the header fills only the fields the entry leaves at zero.
      if (!image.planes) image.planes = planes;
      if (!image.bitCount) image.bitCount = bits;
    }
    image.bytes.assign(bytes, bytes + size);
    images->push_back(std::move(image));
  }
  return true;
}

bool ReplaceIcon(ResourceTree* tree, const std::vector<IconImage>& images, std::string* error) {
  const ResourceKey groupType = ResourceKey::Id(kResourceTypeGroupIcon);
  const ResourceKey iconType = ResourceKey::Id(kResourceTypeIcon);
  const ResourceItem* replaced = nullptr;
  // Takes the first group, then moves to the first item named kSetupIconGroup if the current
  // choice is not one, so that group wins wherever it lies in the list.
  for (const ResourceItem& item : tree->Items()) {
    if (!(item.type == groupType)) continue;
    if (!replaced || (item.name == ResourceKey::Id(kSetupIconGroup) &&
                      !(replaced->name == ResourceKey::Id(kSetupIconGroup)))) {
      replaced = &item;
    }
  }
  // Without any group, a new kSetupIconGroup is made in the neutral language 0, and nothing is
  // dropped.
  ResourceKey groupName = ResourceKey::Id(kSetupIconGroup);
  uint16_t language = 0;
  std::set<uint16_t> dropped;
  if (replaced) {
    groupName = replaced->name;
    language = replaced->language;
    // Icons of the group being replaced (every language of it).
    for (const ResourceItem& item : tree->Items()) {
      if (!(item.type == groupType) || !(item.name == groupName)) continue;
      const uint8_t* data = item.Data();
      if (item.Size() < kDirectorySize) continue;
      const uint16_t n = GetLe16(data + 4);
      // Each 14-byte group entry holds the icon identifier at offset 12; the bound stops at the
      // entries that a short item does not fully hold, whatever its count says.
      for (uint16_t i = 0; i < n && kDirectorySize + 14u * (i + 1) <= item.Size(); ++i) {
        dropped.insert(GetLe16(data + kDirectorySize + 14 * i + 12));
      }
    }
  }
  // ...unless another group still uses them; what other groups name stays taken even where
  // the icon is missing, so that no other group comes to show the new images.
  std::set<uint16_t> used;
  for (const ResourceItem& item : tree->Items()) {
    // Identifiers that a surviving group lists are kept and reserved, even those with no icon
    // item.
    if (!(item.type == groupType) || item.name == groupName || item.Size() < kDirectorySize) continue;
    const uint16_t n = GetLe16(item.Data() + 4);
    for (uint16_t i = 0; i < n && kDirectorySize + 14u * (i + 1) <= item.Size(); ++i) {
      const uint16_t id = GetLe16(item.Data() + kDirectorySize + 14 * i + 12);
      dropped.erase(id);
      used.insert(id);
    }
  }
  // Identifiers 1 to 65535 are all there are; with too few left the next free one would
  // never be found.
  for (const ResourceItem& item : tree->Items()) {
    // Named icons cannot collide with numeric identifiers and are not counted.
    if (item.type == iconType && !item.name.IsNamed() && !dropped.count(item.name.id)) {
      used.insert(item.name.id);
    }
  }
  // 0 is never handed out, because the search below starts at 1.
  used.erase(0);
  // For example, with 1, 2 and 128 used, 65532 identifiers are left; because free never exceeds
  // 65535, this check also keeps the count within the group's 16-bit field.
  const size_t free = 0xFFFF - used.size();
  if (images.size() > free) {
    return Fail(error, "the icon has " + std::to_string(images.size()) + " images, but the setup "
                       "template has only " + std::to_string(free) + " icon identifiers free");
  }

  const ResourceKey keepName = groupName;
  // Removal begins only after the check has passed, so a refused icon leaves the tree as it was.
  tree->Remove(groupType, keepName);
  for (uint16_t id : dropped) tree->Remove(iconType, ResourceKey::Id(id));
  std::vector<uint8_t> group;
  AppendLe16(group, 0);
  AppendLe16(group, 1);
  AppendLe16(group, static_cast<uint16_t>(images.size()));
  uint32_t next = 1;
  for (const IconImage& image : images) {
    while (used.count(static_cast<uint16_t>(next))) ++next;
    used.insert(static_cast<uint16_t>(next));
    // A group entry has the file entry's fields, but a 16-bit identifier takes the place of the
    // 32-bit offset, which makes it 14 bytes.
    group.push_back(image.width);
    group.push_back(image.height);
    group.push_back(image.colorCount);
    group.push_back(0);
    AppendLe16(group, image.planes);
    AppendLe16(group, image.bitCount);
    AppendLe32(group, static_cast<uint32_t>(image.bytes.size()));
    AppendLe16(group, static_cast<uint16_t>(next));
    ResourceItem icon;
    icon.type = iconType;
    icon.name = ResourceKey::Id(static_cast<uint16_t>(next));
    // New icons take the language of the group that was replaced.
    icon.language = language;
    icon.owned = image.bytes;
    tree->Set(std::move(icon));
  }
  ResourceItem item;
  item.type = groupType;
  item.name = keepName;
  item.language = language;
  item.owned = std::move(group);
  tree->Set(std::move(item));
  return true;
}

}  // namespace zelvane::build
