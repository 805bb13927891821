// SolidBlockReader: the decompressing side of a solid package. Consecutive files of the
// package are stored together in blocks, each one Zstandard frame (with its content size
// and content checksum); a file starts somewhere in a block and may run on into the blocks
// that follow. A file is read by decompressing from the start of its block and discarding
// what lies before it; the reader keeps its place, so files read in package order cost one
// pass over the blocks. Memory stays bounded: the frame's window (at most
// kSolidMaxWindowLog) and two pieces of kSolidPieceBytes, whatever the file's size.
//
// Byte level: reads through a PackageSource and hands decompressed pieces to a sink; no
// system calls. Every file's bytes are checked against their CRC-32 before the read
// reports success, and every frame that is read to its end against its own checksum and
// declared sizes, so damage is reported, never delivered as data the caller keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "package/PackageSource.h"

struct ZSTD_DCtx_s;

namespace zelvane {

// Largest window a block's frame may ask for: 32 MiB.
constexpr int kSolidMaxWindowLog = 25;
// Compressed bytes read from the package, and decompressed bytes handed on, at a time.
constexpr uint32_t kSolidPieceBytes = 1u << 20;

struct SolidBlock {
  uint32_t offset = 0;          // absolute position of the frame in the package
  uint32_t compressedSize = 0;  // bytes of the frame
  uint32_t size = 0;            // bytes the frame decompresses to
};

enum class PackageReadResult {
  kOk,
  kDamaged,     // malformed frame, sizes that disagree, wrong checksum, range outside
  kReadFailed,  // the package source could not be read
  kNoMemory,
  kStopped,     // the sink refused a piece
};

class SolidBlockReader {
 public:
  // Takes the block table as listed; source outlives the reader.
  SolidBlockReader(const PackageSource* source, std::vector<SolidBlock> blocks);
  ~SolidBlockReader();
  SolidBlockReader(const SolidBlockReader&) = delete;
  SolidBlockReader& operator=(const SolidBlockReader&) = delete;

  // Told each decompressed piece of the file, in order; false stops the read.
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

  // Reads `size` bytes that start at `offset` in block `block`'s data, through the blocks
  // that follow as far as needed, and checks them against `crc32`.
  PackageReadResult Read(uint32_t block, uint32_t offset, uint64_t size, uint32_t crc32,
                       const Sink& sink);

  const std::vector<SolidBlock>& blocks() const { return blocks_; }

 private:
  PackageReadResult Start(uint32_t block);
  PackageReadResult Fill();
  PackageReadResult FinishFrame();
  PackageReadResult NextInput();
  uint64_t position() const { return produced_ - (outEnd_ - outPos_); }

  const PackageSource* source_;
  std::vector<SolidBlock> blocks_;
  ZSTD_DCtx_s* context_ = nullptr;
  std::vector<uint8_t> in_;
  std::vector<uint8_t> out_;
  uint32_t block_ = 0;
  bool started_ = false;     // a frame is being read (block_ is valid)
  bool frameEnded_ = false;  // the frame reported its end, checksum checked
  uint64_t consumed_ = 0;    // compressed bytes of the frame read from the source
  uint64_t produced_ = 0;    // decompressed bytes of the frame so far
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  size_t outPos_ = 0;  // out_[outPos_, outEnd_) decompressed, not yet handed on
  size_t outEnd_ = 0;
};

}  // namespace zelvane
