// SolidBlockReader: the decompressing side of a solid package. Consecutive files of the
// package are stored together in blocks, each one Zstandard frame (with its content size
// and content checksum); a file starts somewhere in a block and may run on into the blocks
// that follow. A file is read by decompressing from the start of its block and discarding
// what lies before it; the reader keeps its place, so files read in package order cost one
// pass over the blocks.
//
// Once a read needs more than a piece, decompression moves to a thread of its own and runs
// a few pieces ahead of the caller, on into the next block, so that an install writes one
// piece while the next is decompressed; small reads stay on the caller's thread. Memory
// stays bounded: the frame's window (at most kSolidMaxWindowLog), kSolidInputBytes of input
// and kSolidPieces pieces of output of kSolidPieceBytes, whatever the file's size.
//
// Byte level: reads through a PackageSource (from that thread too, so the source must allow
// reads from two threads) and hands decompressed pieces to a sink on the caller's thread; no
// system calls but the threads' own (ThreadSync). Every file's bytes are checked against
// their DataChecksum before the read reports success, and every frame that is read to its
// end against its declared sizes, so damage is reported, never delivered as data the caller
// keeps. (A frame's own checksum covers the same bytes as its files' and is not checked.)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "package/DataChecksum.h"
#include "package/PackageSource.h"
#include "platform/ThreadSync.h"

struct ZSTD_DCtx_s;

namespace zelvane {

// Largest window a block's frame may ask for: 32 MiB.
constexpr int kSolidMaxWindowLog = 25;
// Decompressed bytes handed on at a time: large enough that a file is written in few calls,
// small enough that the pieces add little to the release levels' 32 MiB window.
constexpr uint32_t kSolidPieceBytes = 1u << 19;
// Compressed bytes read from the package at a time: half a piece, which still reads in few
// calls and keeps the release levels' 32 MiB window within the memory the setup allows.
constexpr uint32_t kSolidInputBytes = 1u << 18;
// Decompressed pieces in flight between the decompressing thread and the caller.
constexpr uint32_t kSolidPieces = 3;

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

// The window block's frame asks for, from its header; 0 when the header cannot be read or
// is damaged.
uint64_t SolidFrameWindow(const PackageSource* source, const SolidBlock& block);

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
  // that follow as far as needed, and checks them against `checksum` (DataChecksum).
  PackageReadResult Read(uint32_t block, uint32_t offset, uint64_t size, uint32_t checksum,
                         const Sink& sink);

  const std::vector<SolidBlock>& blocks() const { return blocks_; }

 private:
  // Decompressed bytes of one block, [start, start + length) of its data; or, with a result
  // other than kOk, where the decompression failed (and the last piece of the stream).
  struct Piece {
    std::vector<uint8_t> bytes;
    size_t length = 0;
    uint32_t block = 0;
    uint64_t start = 0;
    PackageReadResult result = PackageReadResult::kOk;
  };

  // The caller's side.
  PackageReadResult StartStream(uint32_t block);
  // Hands the stream, where it stands, to the decompressing thread.
  PackageReadResult ContinueInBackground();
  void StopStream();
  bool ContinuesTo(uint32_t block, uint32_t offset) const;
  // Makes the current piece one with unread bytes, or one that reports a failure.
  PackageReadResult NextBytes();
  void Recycle();

  // The producing side: the caller's thread, or the decompressing thread while it runs.
  void Work();
  void BeginBlock(uint32_t block);
  // Fills piece with the stream's next bytes; true when it ends the stream instead (a
  // failure, or the end of the last block).
  bool Produce(Piece* piece);
  PackageReadResult FillPiece(Piece* piece);
  PackageReadResult FinishFrame();
  PackageReadResult NextInput();

  const PackageSource* source_;
  std::vector<SolidBlock> blocks_;
  std::vector<Piece> pieces_;

  // Shared by both threads, under mutex_.
  ThreadLock mutex_;
  ThreadCondition changed_;
  std::deque<Piece*> ready_;
  std::vector<Piece*> free_;
  bool stop_ = false;     // the stream is to end
  bool quit_ = false;     // the thread is to end
  bool pending_ = false;  // the thread is to take over the stream
  bool running_ = false;  // the thread is producing

  // Only the caller's thread. The decompressing thread lives as long as the reader and
  // waits between streams.
  std::thread worker_;
  bool streaming_ = false;
  bool background_ = false;    // the thread produces this stream
  uint64_t producedHere_ = 0;  // bytes of this stream produced on the caller's thread
  Piece* current_ = nullptr;   // the piece being handed on
  size_t currentPos_ = 0;
  uint32_t positionBlock_ = 0;  // the stream's position: the next byte's block and offset
  uint64_t positionOffset_ = 0;
  DataChecksum check_;  // made with the reader, so that a read allocates nothing

  // Only whichever side produces.
  ZSTD_DCtx_s* context_ = nullptr;
  std::vector<uint8_t> in_;
  uint32_t block_ = 0;       // the block being decompressed
  bool frameEnded_ = false;  // the frame reported its end
  uint64_t consumed_ = 0;    // compressed bytes of the frame read from the source
  uint64_t produced_ = 0;    // decompressed bytes of the frame so far
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
};

}  // namespace zelvane
