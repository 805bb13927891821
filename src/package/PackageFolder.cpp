#include "package/PackageFolder.h"

#include <algorithm>

#include "package/PackageWriter.h"
#include "platform/HostSystem.h"
#include "script/DualString.h"
#include "script/XmlAccess.h"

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

// Marks the file at `path` (components separated by backslashes) below `root` as plain.
void MarkPlain(PackageNode* root, const std::wstring& path) {
  PackageNode* node = root;
  size_t start = 0;
  while (node && start <= path.size()) {
    const size_t end = std::min(path.find(L'\\', start), path.size());
    std::string name;
    if (!HostToMultiByteExact(path.substr(start, end - start).c_str(), kCodePageAnsi, &name)) return;
    PackageNode* found = nullptr;
    for (PackageNode& child : node->children) {
      if (EqualsIgnoringAsciiCase(child.name.c_str(), name.c_str())) {
        found = &child;
        break;
      }
    }
    node = found;
    if (end == path.size()) break;
    start = end + 1;
  }
  if (node && !node->directory) node->plain = true;
}

}  // namespace

bool BuildPackageFromFolder(const wchar_t* folder, std::vector<uint8_t>* package,
                            std::string* error, const PackageOptions& options,
                            uint64_t* productBytes, const std::vector<std::wstring>& startFiles) {
  PackageNode files;
  if (!LoadFolderTree(folder, "PackageFiles", kCodePageAnsi, &files, error)) return false;
  if (productBytes) *productBytes = TreeBytes(files);
  PackageNode root = PackageNode::Directory("", {std::move(files)});
  for (const std::wstring& path : startFiles) MarkPlain(&root, path);
  return PackageWriter::Build(root, options, package, error);
}

}  // namespace zelvane
