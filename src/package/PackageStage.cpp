// The package stage's lookup and extraction: opening the package (from the executable's
// resources or a source the caller keeps), finding records by path as Windows resolves it,
// writing records into the extraction folder, installing one file, and the helpers the
// stage's other files share (PackageStageParts.h). The write of one file is in
// PackageFileWrite.cpp, a tree's runs side by side in PackageTree.cpp.
#include "package/PackageStage.h"

#include <windows.h>

#include <string>
#include <vector>

#include "package/PackagePath.h"
#include "package/PackageStageParts.h"
#include "platform/FileServices.h"
#include "platform/SecureTemp.h"
#include "platform/SetupLog.h"

namespace zelvane {

namespace stage_parts {

std::wstring FoldedKey(const std::wstring& path) {
  std::wstring key = NormalizePathText(path);
  while (!key.empty() && key.front() == L'\\') key.erase(0, 1);
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

bool StartsWithFolder(const std::wstring& key, const std::wstring& folderKey) {
  if (folderKey.empty()) return true;
  return key.size() > folderKey.size() && key[folderKey.size()] == L'\\' &&
         key.compare(0, folderKey.size(), folderKey) == 0;
}

std::wstring ParentFolder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

uint32_t NamedIfDamaged(const PackageEntry& entry, uint32_t result) {
  if (result == ERROR_INVALID_DATA) Log(LogMessage::kPackageDamaged, {Utf8FromWide(entry.path.c_str())});
  return result;
}

}  // namespace stage_parts

namespace {

using namespace stage_parts;

// Names compared as the file system compares them.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

PackageStage::PackageStage() = default;
PackageStage::~PackageStage() = default;

bool FormatPackageFolder(const wchar_t* tempFolder, uint32_t number, std::wstring* folder) {
  if (!tempFolder || !folder) return false;
  std::wstring text = tempFolder;
  text += L"ZelvanePackage_" + Hex8(number) + L"\\";
  *folder = std::move(text);
  return true;
}

bool PackageStage::Open(uint32_t resourceId, DualString* packageDir) {
  if (!packageDir) return false;
  Close();
  if (!packageDir->IsEmpty() && IsDirectoryPath(packageDir->Wide())) {
    folder_ = packageDir->Wide();
  } else {
    std::wstring folder;
    const std::wstring temp = TempFolderPath();
    if (temp.empty() || !FormatPackageFolder(temp.c_str(), 0, &folder)) return false;
    if (CreateProtectedTempItem(L"ZelvanePackage_", L"\\", &folder, &folderHandle_) != 0) {
      return false;
    }
    folder_ = folder;
    *packageDir = folder_.c_str();
  }
  if (!image_.Open(resourceId)) return false;
  return List(&image_);
}

bool PackageStage::Attach(const PackageSource* source, const std::wstring& folder) {
  Close();
  if (folder.empty() || folder.back() != L'\\') return false;
  folder_ = folder;
  return List(source);
}

bool PackageStage::List(const PackageSource* source) {
  package_.reset(new FileListPackage(source));
  if (!package_->ListEntries(&entries_)) {
    entries_.clear();
    return false;
  }
  byKey_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) byKey_.emplace(FoldedKey(entries_[i].path), i);
  return true;
}

const PackageEntry* PackageStage::Find(const std::wstring& relative) const {
  const auto found = byKey_.find(FoldedKey(relative));
  return found == byKey_.end() ? nullptr : &entries_[found->second];
}

uint32_t PackageStage::ExtractOne(const std::wstring& path) {
  const PackageEntry* entry = package_ ? Find(path) : nullptr;
  if (!entry) return ERROR_FILE_NOT_FOUND;
  const std::wstring target = folder_ + entry->path;
  if (entry->IsDirectory()) return CreateDirectoryChain(target.c_str());
  if (const uint32_t result = CreateDirectoryChain(ParentFolder(target).c_str())) return result;
  return NamedIfDamaged(*entry, WriteNewOrReplace(*entry, target, false, nullptr));
}

uint32_t PackageStage::ExtractAll() {
  if (extractedAll_) return 0;
  if (!package_) return ERROR_INVALID_DATA;
  std::wstring lastFolder;
  for (const PackageEntry& entry : entries_) {
    const std::wstring target = folder_ + entry.path;
    if (entry.IsDirectory()) {
      if (const uint32_t result = CreateDirectoryChain(target.c_str())) return result;
      continue;
    }
    const std::wstring parent = ParentFolder(target);
    if (parent != lastFolder) {
      if (const uint32_t result = CreateDirectoryChain(parent.c_str())) return result;
      lastFolder = parent;
    }
    // Files written earlier in the run (the script) are written again: same bytes.
    if (const uint32_t result = WriteNewOrReplace(entry, target, false, nullptr)) {
      return NamedIfDamaged(entry, result);
    }
  }
  extractedAll_ = true;
  return 0;
}

bool PackageStage::InPackage(const std::wstring& path, std::wstring* relative) const {
  return !folder_.empty() && PathInFolder(folder_, path, SameName, relative);
}

bool PackageStage::MentionedIn(const std::wstring& text) const {
  if (folder_.empty()) return false;
  // Text, not a path: a command line may name the folder anywhere in it, so only separators
  // and letter case are folded before the folder is looked for.
  auto fold = [](const std::wstring& in) {
    std::wstring out;
    for (wchar_t c : in) {
      if (c == L'/') c = L'\\';
      if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
      out += c;
    }
    if (!out.empty()) CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
  };
  std::wstring root = fold(folder_);
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  return fold(text).find(root) != std::wstring::npos;
}

uint32_t PackageStage::InstallFile(const std::wstring& relative, const std::wstring& destination,
                                   bool compareVersions, const InstallProgress& progress) {
  if (!package_ || destination.empty()) return SETUP_E_INVALID_ARG;
  const PackageEntry* entry = Find(relative);
  if (!entry) {
    const std::wstring key = FoldedKey(relative);
    for (const auto& item : byKey_) {
      if (StartsWithFolder(item.first, key)) return SETUP_E_INVALID_ARG;
    }
    return ERROR_FILE_NOT_FOUND;
  }
  if (entry->IsDirectory()) return SETUP_E_INVALID_ARG;
  const uint64_t total = entry->size;
  if (progress) progress(0, total);
  return NamedIfDamaged(*entry, WriteNewOrReplace(*entry, destination, compareVersions, [&](uint64_t done) {
    if (progress) progress(done, total);
  }));
}

void PackageStage::Close() {
  // The package first: its reader may still be reading ahead from the image on a thread.
  package_.reset();
  image_.Close();
  entries_.clear();
  byKey_.clear();
  folderHandle_.Reset();
  extractedAll_ = false;
}

}  // namespace zelvane
