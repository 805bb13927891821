// PackageWriter: lays a tree out as a conforming FileListPackage, depth first: each directory's
// children (a file's bytes and their DataChecksum, a compressed file's locator, or a
// subdirectory's whole range) one after another, then its listing (one entry per child in the
// same order, base, count); after the root's listing the marker text and its length
// (PackageWriter.h).
#include "package/PackageWriter.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "package/DataChecksum.h"
#include "package/FileListPackage.h"

namespace zelvane {
namespace {

constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFull;
// Files from this size on are sampled before they go into a block: data that do not
// shrink (media, archives) are stored plain, so reading them costs no decompression.
constexpr size_t kSampledFileBytes = 64 * 1024;
constexpr size_t kSampleBytes = 32 * 1024;
constexpr size_t kSamples = 8;
// Input handed to the compressor at a time; the progress is told after each.
constexpr size_t kProgressPieceBytes = 4u << 20;
// Kept plain when a fast compression of the sample saves less than this share.
constexpr double kWorthCompressing = 0.97;

struct Locator {
  uint32_t block = 0;
  uint32_t blockOffset = 0;
  uint32_t checksum = 0;
};
using LocatorMap = std::unordered_map<const PackageNode*, Locator>;

class Layout {
 public:
  Layout(std::vector<uint8_t>* out, std::string* error, const LocatorMap* locators = nullptr)
      : out_(out), error_(error), locators_(locators) {}

  bool Directory(const PackageNode& directory, uint32_t depth) {
    if (depth > kMaxPackageDepth) {
      if (error_) *error_ = "directories are nested more than 128 deep";
      return false;
    }
    const uint64_t start = out_->size();
    std::vector<uint64_t> starts;
    std::vector<uint64_t> sizes;
    for (const PackageNode& child : directory.children) {
      if (!PackageWriter::IsValidName(child, error_)) return false;
      starts.push_back(out_->size());
      const Locator* locator = Find(child);
      if (child.directory) {
        if (!Directory(child, depth + 1)) return false;
      } else if (locator) {
        if (!Uint32(locator->block) || !Uint32(locator->blockOffset) || !Uint32(locator->checksum)) {
          return false;
        }
      } else if (!Append(child.data.data(), child.data.size()) ||
                 !Uint32(DataChecksum::Of(child.data.data(), child.data.size()))) {
        return false;
      }
      // A file held in blocks keeps its own size; its range here is only the locator. A
      // plain file's checksum follows its data, outside its size.
      sizes.push_back(child.directory ? out_->size() - starts.back() : child.data.size());
    }
    for (size_t i = 0; i < directory.children.size(); ++i) {
      const PackageNode& child = directory.children[i];
      if (!Uint32(starts[i] - start) || !Uint32(sizes[i])) return false;
      const uint8_t flags = child.directory ? kPackageDirectoryFlag
                            : Find(child)  ? kPackageSolidFlag
                                           : kPackageCheckedFlag;
      if (!Append(&flags, 1) || !Append(child.name.data(), child.name.size()) ||
          !Uint32(child.name.size())) {
        return false;
      }
    }
    return Uint32(start) && Uint32(directory.children.size());
  }

  bool Append(const void* bytes, uint64_t count) {
    if (out_->size() + count > kMaxPackageBytes) {
      if (error_) *error_ = "the package would outgrow 32-bit positions";
      return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out_->insert(out_->end(), p, p + count);
    return true;
  }

  bool Uint32(uint64_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 24)};
    return Append(bytes, 4);
  }

 private:
  const Locator* Find(const PackageNode& node) const {
    if (!locators_ || node.directory) return nullptr;
    const auto found = locators_->find(&node);
    return found == locators_->end() ? nullptr : &found->second;
  }

  std::vector<uint8_t>* out_;
  std::string* error_;
  const LocatorMap* locators_;
};

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool CheckNames(const PackageNode& directory, uint32_t depth, std::string* error) {
  if (depth > kMaxPackageDepth) return Fail(error, "directories are nested more than 128 deep");
  for (const PackageNode& child : directory.children) {
    if (!PackageWriter::IsValidName(child, error)) return false;
    if (child.directory && !CheckNames(child, depth + 1, error)) return false;
  }
  return true;
}

// A piece of one file that belongs to a block.
struct Slice {
  const PackageNode* file;
  uint64_t from;
  uint64_t count;
};

class SolidPlan {
 public:
  SolidPlan(const PackageOptions& options, std::string* error)
      : options_(options),
        error_(error),
        block_(options.blockBytes                        ? options.blockBytes
               : options.level >= kSolidReleaseLevel ? kSolidReleaseBlockBytes
                                                     : kSolidBlockBytes) {}

  // Files in the order the reader lists them (depth first, each listing's last stored child
  // first), so that an install of the whole tree reads every block once, front to back.
  bool Collect(const PackageNode& directory) {
    for (auto it = directory.children.rbegin(); it != directory.children.rend(); ++it) {
      if (it->directory) {
        if (!Collect(*it)) return false;
      } else if (!it->data.empty() && !it->plain && WorthCompressing(it->data)) {
        if (it->data.size() > kMaxPackageBytes) {
          return Fail(error_, "the file \"" + it->name + "\" is 4 GiB or larger");
        }
        Locator& locator = locators_[&*it];
        locator.block = static_cast<uint32_t>(streamBytes_ / block_);
        locator.blockOffset = static_cast<uint32_t>(streamBytes_ % block_);
        locator.checksum = DataChecksum::Of(it->data.data(), it->data.size());
        files_.push_back(&*it);
        streamBytes_ += it->data.size();
      }
    }
    return true;
  }

  // Compresses every block, as many at once as there are threads.
  bool Compress() {
    const uint64_t blockCount = (streamBytes_ + block_ - 1) / block_;
    if (blockCount > 0xFFFFFFFFull) return Fail(error_, "the product is too large");
    PlanSlices(blockCount);
    frames_.assign(blockCount, std::vector<uint8_t>());
    progress_.filesTotal = files_.size();
    progress_.bytesInTotal = streamBytes_;
    const unsigned cores =
        std::max(1u, options_.threads ? options_.threads : std::thread::hardware_concurrency());
    const unsigned threads =
        std::max(1u, std::min<unsigned>(cores, static_cast<unsigned>(blockCount)));
    // The release levels compress each block with the library's workers: its frame comes
    // out the same whatever their number, from one on.
    const unsigned workers = options_.level >= kSolidReleaseLevel ? std::max(1u, cores / threads) : 0;
    std::atomic<uint64_t> next(0);
    std::atomic<bool> failed(false);
    auto work = [&] {
      for (uint64_t i = next++; i < blockCount && !failed; i = next++) {
        if (!CompressBlock(i, workers)) failed = true;
      }
    };
    std::vector<std::thread> pool;
    try {
      for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::exception&) {
      // Fewer threads than hoped: the ones started and this one do the work.
    }
    work();
    for (std::thread& thread : pool) thread.join();
    if (failed) return Fail(error_, failure_.empty() ? "out of memory" : failure_);
    return true;
  }

  const LocatorMap& locators() const { return locators_; }
  const std::vector<std::vector<uint8_t>>& frames() const { return frames_; }
  uint64_t BlockSize(size_t i) const {
    return std::min<uint64_t>(block_, streamBytes_ - i * uint64_t(block_));
  }

 private:
  // Samples spread over the file, so that a compressed header or a stretch of media in a
  // larger file does not decide for all of it.
  static bool WorthCompressing(const std::string& data) {
    if (data.size() < kSampledFileBytes) return true;
    const size_t count = std::min<size_t>(kSamples, data.size() / kSampleBytes + 1);
    const size_t step = (data.size() - kSampleBytes) / std::max<size_t>(count - 1, 1);
    std::vector<uint8_t> out(ZSTD_compressBound(kSampleBytes));
    size_t in = 0;
    size_t compressed = 0;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = std::min(i * step, data.size() - kSampleBytes);
      const size_t n = ZSTD_compress(out.data(), out.size(), data.data() + at, kSampleBytes, 1);
      if (ZSTD_isError(n)) return true;
      in += kSampleBytes;
      compressed += n;
    }
    return compressed < in * kWorthCompressing;
  }

  void PlanSlices(uint64_t blockCount) {
    slices_.assign(blockCount, std::vector<Slice>());
    filesEnding_.assign(blockCount, 0);
    uint64_t position = 0;
    for (const PackageNode* file : files_) {
      uint64_t from = 0;
      while (from < file->data.size()) {
        const uint64_t block = position / block_;
        const uint64_t room = block_ - position % block_;
        const uint64_t count = std::min<uint64_t>(room, file->data.size() - from);
        slices_[block].push_back({file, from, count});
        from += count;
        position += count;
        if (from == file->data.size()) ++filesEnding_[block];
      }
    }
  }

  bool CompressBlock(uint64_t index, unsigned workers) {
    try {
      std::vector<uint8_t> input;
      input.reserve(static_cast<size_t>(BlockSize(index)));
      for (const Slice& slice : slices_[index]) {
        const char* from = slice.file->data.data() + slice.from;
        input.insert(input.end(), from, from + slice.count);
      }
      ZSTD_CCtx* context = ZSTD_createCCtx();
      if (!context) return false;
      const int level = std::max(1, std::min(options_.level, ZSTD_maxCLevel()));
      ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
      ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
      ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
      // The release levels look back as far as the setup's largest window, which the ultra
      // levels (20 and up, larger windows of their own) are held to as well; the levels below
      // keep the library's own (at most 8 MiB).
      if (level >= kSolidReleaseLevel) {
        ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, kSolidMaxWindowLog);
        if (ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, static_cast<int>(workers)))) {
          ZSTD_freeCCtx(context);
          std::lock_guard<std::mutex> lock(mutex_);
          failure_ = "the compression library was built without its workers";
          return false;
        }
      }
      ZSTD_CCtx_setPledgedSrcSize(context, input.size());
      std::vector<uint8_t> frame(ZSTD_compressBound(input.size()));
      // In pieces, so that the progress moves while a large block is compressed.
      ZSTD_outBuffer out = {frame.data(), frame.size(), 0};
      size_t done = 0;
      bool finished = false;
      while (!finished) {
        const size_t piece = std::min(input.size() - done, kProgressPieceBytes);
        const bool last = done + piece == input.size();
        ZSTD_inBuffer in = {input.data() + done, piece, 0};
        const size_t before = out.pos;
        size_t left = 0;
        do {
          left = ZSTD_compressStream2(context, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
        } while (!ZSTD_isError(left) && (in.pos < in.size || (last && left != 0)));
        if (ZSTD_isError(left)) {
          ZSTD_freeCCtx(context);
          std::lock_guard<std::mutex> lock(mutex_);
          failure_ = std::string("compression failed: ") + ZSTD_getErrorName(left);
          return false;
        }
        done += piece;
        finished = last;
        std::lock_guard<std::mutex> lock(mutex_);
        if (last) progress_.filesDone += filesEnding_[index];
        progress_.bytesIn += piece;
        progress_.bytesOut += out.pos - before;
        if (options_.progress) options_.progress(progress_);
      }
      ZSTD_freeCCtx(context);
      frame.resize(out.pos);
      frame.shrink_to_fit();
      std::lock_guard<std::mutex> lock(mutex_);
      frames_[index] = std::move(frame);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  const PackageOptions& options_;
  std::string* error_;
  const uint64_t block_;
  LocatorMap locators_;
  std::vector<const PackageNode*> files_;
  uint64_t streamBytes_ = 0;
  std::vector<std::vector<Slice>> slices_;
  std::vector<uint64_t> filesEnding_;
  std::vector<std::vector<uint8_t>> frames_;
  std::mutex mutex_;
  CompressionProgress progress_;
  std::string failure_;
};

}  // namespace

bool PackageWriter::IsValidName(const PackageNode& node, std::string* error) {
  const std::string& name = node.name;
  const char* problem = nullptr;
  if (name.size() > kPackageMaxNameLength) {
    problem = "is longer than 259 bytes";
  } else if (!node.directory && name.empty()) {
    problem = "is empty (a file needs a name)";
  } else if (name.find_first_of(std::string("\\/\0", 3)) != std::string::npos) {
    problem = "holds a slash, backslash or zero byte";
  } else if (name == "." || name == "..") {
    problem = "is not a name";
  }
  if (!problem) return true;
  if (error) *error = "the name \"" + name + "\" " + problem;
  return false;
}

bool PackageWriter::Build(const PackageNode& root, std::vector<uint8_t>* package,
                          std::string* error) {
  return Build(root, PackageOptions(), package, error);
}

bool PackageWriter::Build(const PackageNode& root, const PackageOptions& options,
                          std::vector<uint8_t>* package, std::string* error) {
  if (!package) return false;
  if (options.compress) {
    package->clear();
    try {
      SolidPlan plan(options, error);
      // Names are checked before any time goes into compression.
      if (!CheckNames(root, 0, error) || !plan.Collect(root) || !plan.Compress()) {
        package->clear();
        return false;
      }
      Layout layout(package, error, &plan.locators());
      std::vector<uint32_t> offsets;
      for (const std::vector<uint8_t>& frame : plan.frames()) {
        offsets.push_back(static_cast<uint32_t>(package->size()));
        if (!layout.Append(frame.data(), frame.size())) {
          package->clear();
          return false;
        }
      }
      bool ok = layout.Directory(root, 0);
      for (size_t i = 0; ok && i < plan.frames().size(); ++i) {
        ok = layout.Uint32(offsets[i]) && layout.Uint32(plan.frames()[i].size()) &&
             layout.Uint32(plan.BlockSize(i));
      }
      ok = ok && layout.Uint32(plan.frames().size()) &&
           layout.Append(kSolidPackageMarker, kSolidPackageMarkerLength) &&
           layout.Uint32(kSolidPackageMarkerLength);
      if (ok) return true;
    } catch (const std::bad_alloc&) {
      if (error) *error = "out of memory";
    }
    package->clear();
    return false;
  }
  package->clear();
  Layout layout(package, error);
  try {
    if (layout.Directory(root, 0) && layout.Append(kPackageMarker, kPackageMarkerLength) &&
        layout.Uint32(kPackageMarkerLength)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  }
  package->clear();
  return false;
}

}  // namespace zelvane
