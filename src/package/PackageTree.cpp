// A folder of the package installed as a tree: the records below it, their folders made
// and their files written in package order, in several runs side by side when the package
// is compressed in several blocks (the runs planned by LaneStarts), each run on a thread of
// its own, progress reported on the caller's thread, the first failure in package order
// reported and the runs after it stopped.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "package/PackagePath.h"
#include "package/PackageRuns.h"
#include "package/PackageStage.h"
#include "package/PackageStageParts.h"
#include "platform/EngineCodes.h"
#include "platform/FileServices.h"
#include "platform/ThreadSync.h"

namespace zelvane {

using namespace stage_parts;

#ifdef ZELVANE_TEST_SEAM
namespace {
std::atomic<TreeRunHookForTesting> g_treeRunHookForTesting{nullptr};
}  // namespace

void SetTreeRunHookForTesting(TreeRunHookForTesting hook) { g_treeRunHookForTesting = hook; }
#endif

uint32_t PackageStage::InstallTree(const std::wstring& relative, const std::wstring& destination,
                                   const InstallProgress& progress,
                                   const TreeWriteNotice& notice) {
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
  if (notice) {
    for (size_t i = 0; i < below.size(); ++i) {
      if (const uint32_t refused = notice(rest[i], below[i]->IsDirectory())) return refused;
    }
    if (const uint32_t refused = notice(std::wstring(), false)) return refused;
  }

  if (progress) progress(0, total);

  // The files in runs of whole blocks, written side by side, each run in package order by a
  // lane of its own: the first on this thread, which also reports the progress of all.
  std::vector<size_t> starts = LaneStarts(below, package_->blocks(), package_->ReadLanes());
  if (starts.size() > 1) {
    // Two records for one file (names the system takes for the same) stay in one lane, so
    // that the later one replaces the earlier as it would one after the other.
    std::unordered_set<std::wstring> files;
    for (size_t i = 0; i < below.size(); ++i) {
      if (!below[i]->IsDirectory() && !files.insert(FoldedKey(rest[i])).second) {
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
#ifdef ZELVANE_TEST_SEAM
    if (g_treeRunHookForTesting && lanes > 1) g_treeRunHookForTesting(lane, false);
#endif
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
#ifdef ZELVANE_TEST_SEAM
    if (g_treeRunHookForTesting && lanes > 1) g_treeRunHookForTesting(lane, true);
#endif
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

}  // namespace zelvane
