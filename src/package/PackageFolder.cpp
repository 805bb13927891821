#include "package/PackageFolder.h"

#include <algorithm>

#include "package/PackageWriter.h"
#include "platform/HostSystem.h"
#include "script/DualString.h"

namespace zelvane {
namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool EncodeName(const std::wstring& name, uint32_t codePage, std::string* out, std::string* error) {
  if (!HostToMultiByteExact(name.c_str(), codePage, out)) {
    return Fail(error, "the name \"" + Utf8Of(name) + "\" cannot be stored in code page " +
                           std::to_string(codePage));
  }
  return true;
}

}  // namespace

bool LoadFolderTree(const wchar_t* folder, const std::string& name, uint32_t codePage,
                    PackageNode* node, std::string* error) {
  if (!folder || !*folder || !node) return Fail(error, "no folder given");

  *node = PackageNode::Directory(name);
  std::vector<HostFolderItem> items;
  if (!HostListFolder(folder, &items)) return Fail(error, "cannot list " + Utf8Of(folder));
  for (const HostFolderItem& item : items) {
    std::string stored;
    if (!EncodeName(item.name, codePage, &stored, error)) return false;
    const std::wstring path = HostJoinPath(folder, item.name);
    PackageNode entry;
    if (item.folder) {
      if (!LoadFolderTree(path.c_str(), stored, codePage, &entry, error)) return false;
    } else {
      entry = PackageNode::File(stored, std::string());
      if (!HostReadFile(path, &entry.data)) return Fail(error, "cannot read " + Utf8Of(path));
    }
    node->children.push_back(std::move(entry));
  }

  std::sort(node->children.begin(), node->children.end(),
            [](const PackageNode& a, const PackageNode& b) { return a.name < b.name; });
  return true;
}

namespace {

uint64_t TreeBytes(const PackageNode& node) {
  uint64_t total = node.data.size();
  for (const PackageNode& child : node.children) total += TreeBytes(child);
  return total;
}

}  // namespace

bool BuildPackageFromFolder(const wchar_t* folder, std::vector<uint8_t>* package,
                            std::string* error, const PackageOptions& options,
                            uint64_t* productBytes) {
  PackageNode files;
  if (!LoadFolderTree(folder, "PackageFiles", kCodePageAnsi, &files, error)) return false;
  if (productBytes) *productBytes = TreeBytes(files);
  return PackageWriter::Build(PackageNode::Directory("", {std::move(files)}), options, package,
                              error);
}

}  // namespace zelvane
