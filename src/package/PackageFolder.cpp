// A folder on disk read into a package tree for the builder (PackageFolder.h).
#include "package/PackageFolder.h"

#include <algorithm>

#include "package/PackageLayout.h"
#include "package/PackagePath.h"
#include "package/PackageWriter.h"
#include "platform/HostSystem.h"
#include "script/DualString.h"
#include "script/XmlAccess.h"

namespace zelvane {
namespace {

// Stores the reason only when error is non-null and always returns false, so callers can write
// `return Fail(...)` on any failure path.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Conversion must be exact: a name that would change when stored in codePage fails, and the
// message shows it in UTF-8 so any character can be reported.
bool EncodeName(const std::wstring& name, uint32_t codePage, std::string* out, std::string* error) {
  if (!HostToMultiByteExact(name.c_str(), codePage, out)) {
    return Fail(error, "the name \"" + Utf8FromWide(name) + "\" cannot be stored in code page " +
                           std::to_string(codePage));
  }
  return true;
}

// The walk below a folder that is packed: where it started, the folders it is in (their
// real paths), and the path shown in messages.
class FolderWalk {
 public:
  // root_ is the resolved real path; when resolution gives an empty path, the outside-the-root
  // check in Admit is skipped and the root is not put among the folders checked for cycles.
  FolderWalk(const std::wstring& root, const std::wstring& name, std::string* error)
      : root_(HostRealPath(root)), error_(error) {
    shown_.push_back(name);
    if (!root_.empty()) inside_.push_back(root_);
  }

  // Each shown component gets a trailing backslash; for example, shown_ {"PackageFiles", "bin"}
  // and "a.dll" give "PackageFiles\bin\a.dll".
  std::wstring Shown(const std::wstring& itemName) const {
    std::wstring path;
    for (const std::wstring& part : shown_) path += part + L"\\";
    return path + itemName;
  }

  // Whether the item may be packed: its name, and where a link (or a folder that is one
  // further up) leads.
  bool Admit(const std::wstring& folder, const HostFolderItem& item) {
    // The name is checked before anything is resolved, so a bad name fails even when its target is
    // fine.
    if (const char* problem = WindowsNameProblem(item.name)) {
      return Fail(error_, Utf8FromWide(Shown(item.name)) + ": Windows cannot create this name: it " + problem);
    }
    // Every item is resolved, not only those the listing calls links: Wine lists a Linux
    // link to a file as the file itself.
    const std::wstring real = HostRealPath(HostJoinPath(folder, item.name));
    if (real.empty()) {
      if (!item.link) return true;  // reading it will tell what is wrong
      return Fail(error_, Utf8FromWide(Shown(item.name)) + ": a link that leads nowhere or in a circle");
    }
    // Every resolved item, link or not, must lie at or below the root's real path.
    if (!root_.empty() && !Below(real, root_)) {
      return Fail(error_, Utf8FromWide(Shown(item.name)) + ": a link to " + Utf8FromWide(real) +
                              ", outside the folder that is packed");
    }
    // Only folders can close a loop: a folder whose real path equals the root or any folder now
    // entered would be walked again without end.
    if (item.folder) {
      for (const std::wstring& above : inside_) {
        if (HostSamePathText(real, above)) {
          return Fail(error_, Utf8FromWide(Shown(item.name)) + ": a link to " + Utf8FromWide(real) +
                                  ", a folder that holds it (the tree would never end)");
        }
      }
    }
    return true;
  }

  // Enter and Leave push and pop one entry on each stack; callers pair them around every recursive
  // call, even when that call fails, so the stacks always match the current depth.
  void Enter(const std::wstring& folder, const std::wstring& name) {
    shown_.push_back(name);
    inside_.push_back(HostRealPath(HostJoinPath(folder, name)));
  }
  void Leave() {
    shown_.pop_back();
    inside_.pop_back();
  }

 private:
  // For example, with folder "C:\a", "C:\a\b" is below it, but "C:\ab" is not, because the
  // character after the prefix must be a separator unless the folder already ends in one; a path
  // no longer than the folder counts only when it is the same path.
  static bool Below(const std::wstring& path, const std::wstring& folder) {
    if (path.size() <= folder.size()) return HostSamePathText(path, folder);
    const wchar_t next = path[folder.size()];
    return (next == L'/' || next == L'\\' || folder.back() == L'/' || folder.back() == L'\\') &&
           HostSamePathText(path.substr(0, folder.size()), folder);
  }

  std::wstring root_;
  std::string* error_;
  std::vector<std::wstring> shown_;
  std::vector<std::wstring> inside_;
};

// Items come out in HostListFolder's order (unsorted), each folder directly before its contents;
// total gains item.size for every item admitted.
bool ListBelow(const std::wstring& folder, const std::wstring& relative, FolderWalk* walk,
               std::vector<FolderTreeItem>* items, uint64_t* total, std::string* error) {
  std::vector<HostFolderItem> found;
  if (!HostListFolder(folder, &found)) return Fail(error, "cannot list " + Utf8FromWide(folder));
  for (const HostFolderItem& item : found) {
    if (!walk->Admit(folder, item)) return false;
    // The relative path starts empty at the top, so "a" holds "a\b", which holds "a\b\c".
    const std::wstring path = relative.empty() ? item.name : relative + L"\\" + item.name;
    items->push_back({path, item.folder, item.size});
    *total += item.size;
    if (item.folder) {
      walk->Enter(folder, item.name);
      const bool listed = ListBelow(HostJoinPath(folder, item.name), path, walk, items, total, error);
      walk->Leave();
      if (!listed) return false;
    }
  }
  return true;
}

// node is replaced by a directory named with the already-encoded name; on failure it may keep the
// children loaded so far.
bool LoadBelow(const wchar_t* folder, const std::string& name, uint32_t codePage, FolderWalk* walk,
               PackageNode* node, std::string* error) {
  *node = PackageNode::Directory(name);
  std::vector<HostFolderItem> items;
  if (!HostListFolder(folder, &items)) return Fail(error, "cannot list " + Utf8FromWide(folder));
  for (const HostFolderItem& item : items) {
    if (!walk->Admit(folder, item)) return false;
    std::string stored;
    if (!EncodeName(item.name, codePage, &stored, error)) return false;
    const std::wstring path = HostJoinPath(folder, item.name);
    PackageNode entry;
    if (item.folder) {
      walk->Enter(folder, item.name);
      const bool loaded = LoadBelow(path.c_str(), stored, codePage, walk, &entry, error);
      walk->Leave();
      if (!loaded) return false;
    } else {
      entry = PackageNode::File(stored, std::string());
      if (!HostReadFile(path, &entry.data)) return Fail(error, "cannot read " + Utf8FromWide(path));
    }
    node->children.push_back(std::move(entry));
  }

  // Children are compared as stored bytes (std::string order), so the result does not depend on
  // the listing order.
  std::sort(node->children.begin(), node->children.end(),
            [](const PackageNode& a, const PackageNode& b) { return a.name < b.name; });
  return true;
}

}  // namespace

// items is emptied first; totalBytes is written even on failure, holding what was counted before
// the stop.
bool ListFolderTree(const std::wstring& folder, const std::wstring& name,
                    std::vector<FolderTreeItem>* items, uint64_t* totalBytes, std::string* error) {
  items->clear();
  uint64_t total = 0;
  FolderWalk walk(folder, name, error);
  const bool listed = ListBelow(folder, std::wstring(), &walk, items, &total, error);
  if (totalBytes) *totalBytes = total;
  return listed;
}

bool LoadFolderTree(const wchar_t* folder, const std::string& name, uint32_t codePage,
                    PackageNode* node, std::string* error) {
  if (!folder || !*folder || !node) return Fail(error, "no folder given");
  std::wstring shown;
  // Messages show the folder's name decoded back from codePage.
  HostToWide(name.c_str(), codePage, &shown);
  FolderWalk walk(folder, shown, error);
  return LoadBelow(folder, name, codePage, &walk, node, error);
}

namespace {

// Adds up the data of every node at every depth.
uint64_t TreeBytes(const PackageNode& node) {
  uint64_t total = node.data.size();
  for (const PackageNode& child : node.children) total += TreeBytes(child);
  return total;
}

// Marks the file at `path` (components separated by backslashes) below `root` as plain.
void MarkPlain(PackageNode* root, const std::wstring& path) {
  // Tracing "PackageFiles\SetupScript.xml": the first pass takes "PackageFiles" and matches it
  // among root's children, ignoring ASCII case; the second takes the rest up to the end and stops.
  // A component that cannot be encoded or is not found leaves everything unchanged.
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
  // A path that ends at a directory marks nothing.
  if (node && !node->directory) node->plain = true;
}

}  // namespace

// productBytes counts the folder's files before they are wrapped in the unnamed root; start files
// are marked after the wrapping, so their paths begin with the package folder's name.
bool BuildPackageFromFolder(const wchar_t* folder, std::vector<uint8_t>* package,
                            std::string* error, const PackageOptions& options,
                            uint64_t* productBytes, const std::vector<std::wstring>& startFiles) {
  PackageNode files;
  if (!LoadFolderTree(folder, kPackageFolderName, kCodePageAnsi, &files, error)) return false;
  if (productBytes) *productBytes = TreeBytes(files);
  PackageNode root = PackageNode::Directory("", {std::move(files)});
  for (const std::wstring& path : startFiles) MarkPlain(&root, path);
  return PackageWriter::Build(root, options, package, error);
}

}  // namespace zelvane
