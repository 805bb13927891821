#include "package/PackageFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "package/PackageWriter.h"
#include "platform/ScopedHandle.h"
#include "script/DualString.h"

namespace zelvane {
namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool EncodeName(const std::wstring& name, uint32_t codePage, std::string* out, std::string* error) {
  // UTF-8 and UTF-7 take no default-character flag; every other code page reports loss.
  const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(codePage, utf ? 0 : WC_NO_BEST_FIT_CHARS, name.c_str(), -1,
                                    nullptr, 0, nullptr, utf ? nullptr : &lost);
  if (n <= 0 || lost) {
    return Fail(error, "the name \"" + Utf8Of(name) + "\" cannot be stored in code page " +
                           std::to_string(codePage));
  }
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, utf ? 0 : WC_NO_BEST_FIT_CHARS, name.c_str(), -1, &(*out)[0], n,
                      nullptr, nullptr);
  out->resize(static_cast<size_t>(n) - 1);
  return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* data, std::string* error) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return Fail(error, "cannot open " + Utf8Of(path));
  data->clear();
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data->append(buffer, n);
  const bool ok = !ferror(file);
  fclose(file);
  return ok || Fail(error, "cannot read " + Utf8Of(path));
}

}  // namespace

bool LoadFolderTree(const wchar_t* folder, const std::string& name, uint32_t codePage,
                    PackageNode* node, std::string* error) {
  if (!folder || !*folder || !node) return Fail(error, "no folder given");
  std::wstring base = folder;
  if (base.back() != L'\\' && base.back() != L'/') base += L'\\';

  *node = PackageNode::Directory(name);
  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW((base + L"*").c_str(), &data));
  if (!find.valid()) return Fail(error, "cannot list " + Utf8Of(base));
  do {
    const std::wstring child = data.cFileName;
    if (child == L"." || child == L"..") continue;
    std::string stored;
    if (!EncodeName(child, codePage, &stored, error)) return false;
    PackageNode entry;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!LoadFolderTree((base + child).c_str(), stored, codePage, &entry, error)) return false;
    } else {
      entry = PackageNode::File(stored, std::string());
      if (!ReadWholeFile(base + child, &entry.data, error)) return false;
    }
    node->children.push_back(std::move(entry));
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return Fail(error, "cannot list " + Utf8Of(base));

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
  if (!LoadFolderTree(folder, "PackageFiles", CP_ACP, &files, error)) return false;
  if (productBytes) *productBytes = TreeBytes(files);
  return PackageWriter::Build(PackageNode::Directory("", {std::move(files)}), options, package,
                              error);
}

}  // namespace zelvane
