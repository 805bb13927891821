#include "package/PackageStage.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "package/PackagePath.h"
#include "platform/FileServices.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/SecureTemp.h"
#include "platform/SetupLog.h"
#include "platform/ThreadSync.h"

namespace zelvane {
namespace {

// The lookup form of a path inside the package: separators folded, no leading or trailing
// backslash, upper case as the file system compares names.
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

// A path in the form in which the file system matches names: folded as FoldedKey does,
// without the dots and spaces that Windows drops from the end of each name.
std::wstring SameFileKey(const std::wstring& path) {
  const std::wstring folded = FoldedKey(path);
  std::wstring key;
  size_t start = 0;
  while (start <= folded.size()) {
    size_t end = folded.find(L'\\', start);
    if (end == std::wstring::npos) end = folded.size();
    size_t last = end;
    while (last > start && (folded[last - 1] == L'.' || folded[last - 1] == L' ')) --last;
    if (!key.empty()) key += L'\\';
    key.append(folded, start, last - start);
    start = end + 1;
  }
  return key;
}

std::wstring ParentFolder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A record whose data fail their check is named in the log: an action's failure alone does
// not tell which of a tree's files it was.
uint32_t NamedIfDamaged(const PackageEntry& entry, uint32_t result) {
  if (result == ERROR_INVALID_DATA) Log(LogMessage::kPackageDamaged, {Utf8FromWide(entry.path.c_str())});
  return result;
}

// Removes a file this run wrote and could not finish; its error stays the one reported.
void DiscardWritten(const std::wstring& path) {
  const DWORD error = GetLastError();
  DeleteFileW(LongPath(path).c_str());
  SetLastError(error);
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
  if (folder_.empty()) return false;
  const std::wstring full = NormalizePathText(path);
  const std::wstring root = NormalizePathText(folder_);
  if (full.size() < root.size() ||
      CompareStringOrdinal(full.c_str(), static_cast<int>(root.size()), root.c_str(),
                           static_cast<int>(root.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  if (full.size() == root.size()) {
    if (relative) relative->clear();
    return true;
  }
  if (full[root.size()] != L'\\') return false;
  if (relative) *relative = full.substr(root.size() + 1);
  return true;
}

bool PackageStage::MentionedIn(const std::wstring& text) const {
  if (folder_.empty()) return false;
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

uint32_t PackageStage::WriteNewOrReplace(const PackageEntry& entry,
                                         const std::wstring& destination, bool compareVersions,
                                         const std::function<void(uint64_t)>& wrote,
                                         unsigned lane) {
  ScopedHandle file(CreateFileW(LongPath(destination).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.valid()) {
    // A new file is written in place: a run that stops half-way leaves it to the next run.
    uint32_t result = package_->WriteEntryData(entry, file.get(), wrote, lane);
    if (!CloseHandle(file.Release()) && result == 0) result = LastErrorCode();
    if (result) DiscardWritten(destination);
    return result;
  }
  const uint32_t openError = LastErrorCode();
  if (IsDirectoryPath(destination.c_str())) return SETUP_E_INVALID_ARG;
  if (openError != ERROR_FILE_EXISTS && openError != ERROR_ALREADY_EXISTS) return openError;

  // An existing file is replaced whole or not at all: the new one is written beside it.
  const std::wstring written = destination + kReplacementSuffix;
  const LongPath writtenPath(written);
  SetFileAttributesW(writtenPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(writtenPath.c_str());
  file.Reset(CreateFileW(writtenPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return LastErrorCode();
  uint32_t result = package_->WriteEntryData(entry, file.get(), wrote, lane);
  if (!CloseHandle(file.Release()) && result == 0) result = LastErrorCode();
  if (result) {
    DiscardWritten(written);
    return result;
  }
  std::lock_guard<ThreadLock> replacing(replaceLock_);
  if (compareVersions) {
    FileVersion newVersion;
    FileVersion installedVersion;
    if (ReadFileVersion(written.c_str(), &newVersion) == 0 &&
        ReadFileVersion(destination.c_str(), &installedVersion) == 0 &&
        CompareVersions(newVersion, installedVersion) < 0) {
      DeleteFileW(writtenPath.c_str());
      return 0;
    }
  }
  // On failure the written file is removed there unless it is the only copy left.
  return ReplaceWithWrittenFile(written.c_str(), destination.c_str());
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

uint32_t PackageStage::InstallTree(const std::wstring& relative, const std::wstring& destination,
                                   const InstallProgress& progress) {
  if (!package_ || destination.empty()) return SETUP_E_INVALID_ARG;
  const std::wstring folderKey = FoldedKey(relative);
  std::wstring target = NormalizePathText(destination);
  if (target.empty() || target.back() != L'\\') target += L'\\';

  // Which records lie below, and how many bytes they bring.
  std::vector<const PackageEntry*> below;
  std::vector<std::wstring> rest;
  uint64_t total = 0;
  bool folderFound = false;
  for (const PackageEntry& entry : entries_) {
    std::wstring path = NormalizePathText(entry.path);
    while (!path.empty() && path.front() == L'\\') path.erase(0, 1);
    const std::wstring key = FoldedKey(path);
    if (key == folderKey && !folderKey.empty()) {
      if (!entry.IsDirectory()) return SETUP_E_INVALID_ARG;
      folderFound = true;  // an empty folder: nothing to copy
      continue;
    }
    if (!StartsWithFolder(key, folderKey)) continue;
    folderFound = true;
    below.push_back(&entry);
    rest.push_back(folderKey.empty() ? path : path.substr(folderKey.size() + 1));
    if (!entry.IsDirectory()) total += entry.size;
  }
  if (!folderFound) return ERROR_FILE_NOT_FOUND;

  if (progress) progress(0, total);

  // The files in runs of whole blocks, written side by side, each run in package order by a
  // lane of its own: the first on this thread, which also reports the progress of all.
  std::vector<size_t> starts = LaneStarts(below, package_->blocks(), package_->ReadLanes());
  if (starts.size() > 1) {
    // Two records for one file (names the system takes for the same) stay in one lane, so
    // that the later one replaces the earlier as it would one after the other.
    std::unordered_set<std::wstring> files;
    for (size_t i = 0; i < below.size(); ++i) {
      if (!below[i]->IsDirectory() && !files.insert(SameFileKey(rest[i])).second) {
        starts.resize(1);
        break;
      }
    }
  }
  const size_t lanes = starts.size();
  starts.push_back(below.size());
  std::atomic<uint64_t> written[kPackageReadLanes] = {};
  // The first lane that failed: the lanes after it hold later files, and stop.
  std::atomic<size_t> failedLane(lanes);
  auto report = [&]() {
    uint64_t done = 0;
    for (size_t lane = 0; lane < lanes; ++lane) done += written[lane].load();
    if (progress) progress(done, total);
  };
  auto install = [&](unsigned lane) -> uint32_t {
    std::wstring lastFolder;  // the first file checks the destination folder too
    for (size_t i = starts[lane]; i < starts[lane + 1]; ++i) {
      if (failedLane.load() < lane) return 0;
      const PackageEntry& entry = *below[i];
      const std::wstring path = target + rest[i];
      uint32_t result = 0;
      if (entry.IsDirectory()) {
        // The trailing backslash has the chain make the folder itself, '.' or not.
        result = CreateDirectoryChain((path + L"\\").c_str());
      } else {
        const std::wstring parent = ParentFolder(path);
        if (parent != lastFolder) {
          result = CreateDirectoryChain(parent.c_str());
          lastFolder = parent;
        }
        if (!result) {
          const uint64_t before = written[lane].load();
          result = WriteNewOrReplace(entry, path, false, [&](uint64_t done) {
            written[lane].store(before + done);
            if (lane == 0) report();
          }, lane);
          if (!result) written[lane].store(before + entry.size);
          NamedIfDamaged(entry, result);
        }
      }
      if (result) return result;
    }
    return 0;
  };
  auto runLane = [&](unsigned lane) -> uint32_t {
    uint32_t result = 0;
    try {
      result = install(lane);
    } catch (const std::bad_alloc&) {
      result = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (result) {
      size_t failed = failedLane.load();
      while (lane < failed && !failedLane.compare_exchange_weak(failed, lane)) {
      }
    }
    return result;
  };
  if (lanes == 1) return runLane(0);

  uint32_t results[kPackageReadLanes] = {};
  ThreadLock lock;
  ThreadCondition finished;
  size_t running = 0;
  std::vector<std::thread> threads;
  unsigned started = 1;
  try {
    for (; started < lanes; ++started) {
      {
        std::lock_guard<ThreadLock> hold(lock);
        ++running;
      }
      const unsigned lane = started;
      threads.emplace_back([&, lane]() {
        results[lane] = runLane(lane);
        std::lock_guard<ThreadLock> hold(lock);
        --running;
        finished.notify_all();
      });
    }
  } catch (const std::exception&) {
    // No thread for this lane and the rest: this thread writes them after its own.
    std::lock_guard<ThreadLock> hold(lock);
    --running;
  }
  results[0] = runLane(0);
  for (unsigned lane = started; lane < lanes; ++lane) results[lane] = runLane(lane);
  {
    std::unique_lock<ThreadLock> wait(lock);
    while (running) {
      wait.unlock();
      report();
      wait.lock();
      if (running) finished.wait_for(wait, std::chrono::milliseconds(50));
    }
  }
  for (std::thread& thread : threads) thread.join();
  report();
  // The lanes hold the files in package order, so the first failing lane's failure is the
  // first failure.
  for (size_t lane = 0; lane < lanes; ++lane) {
    if (results[lane]) return results[lane];
  }
  return 0;
}

std::vector<size_t> LaneStarts(const std::vector<const PackageEntry*>& files,
                               const std::vector<SolidBlock>& blocks, unsigned lanes) {
  std::vector<size_t> starts{0};
  uint32_t first = UINT32_MAX;
  uint32_t last = 0;
  for (const PackageEntry* entry : files) {
    if (!entry->solid || entry->block >= blocks.size()) continue;
    if (first == UINT32_MAX) first = entry->block;
    last = entry->block;
  }
  if (first == UINT32_MAX || last <= first || lanes < 2) return starts;
  uint64_t all = 0;
  for (uint32_t b = first; b <= last; ++b) all += blocks[b].size;
  // Each boundary is the block start nearest to its share of the bytes.
  std::vector<uint32_t> boundaries;
  uint64_t ahead = 0;
  uint32_t b = first + 1;
  for (unsigned lane = 1; lane < lanes && b <= last; ++lane) {
    const uint64_t target = all * lane / lanes;
    uint64_t best = UINT64_MAX;
    uint32_t at = b;
    uint64_t sum = ahead;
    for (uint32_t c = b; c <= last; ++c) {
      sum += blocks[c - 1].size;
      const uint64_t gap = sum > target ? sum - target : target - sum;
      if (gap >= best) break;
      best = gap;
      at = c;
    }
    for (uint32_t c = b; c <= at; ++c) ahead += blocks[c - 1].size;
    boundaries.push_back(at);
    b = at + 1;
  }
  for (uint32_t boundary : boundaries) {
    for (size_t i = starts.back() + 1; i < files.size(); ++i) {
      if (files[i]->solid && files[i]->block >= boundary) {
        starts.push_back(i);
        break;
      }
    }
  }
  return starts;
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

bool RunPackageStage(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly,
                     DualString* packageDir) {
  if (!packageDir) return false;
  if (scriptOnly == 1 && (!scriptPath || !*scriptPath)) return false;
  PackageStage stage;
  if (!stage.Open(resourceId, packageDir)) return false;
  if (scriptOnly == 1) return stage.ExtractOne(scriptPath) == 0;
  return stage.ExtractAll() == 0;
}

}  // namespace zelvane
