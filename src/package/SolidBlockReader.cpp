// SolidBlockReader: the decompressing side of a solid package (SolidBlockReader.h).
#include "package/SolidBlockReader.h"

// For ZSTD_d_forceIgnoreChecksum, which the library has long had but still lists as
// experimental.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <exception>
#include <new>


namespace zelvane {

uint64_t SolidFrameWindow(const PackageSource* source, const SolidBlock& block) {
  uint8_t header[ZSTD_FRAMEHEADERSIZE_MAX];
  const size_t count = std::min<size_t>(sizeof(header), block.compressedSize);
  if (!source || !source->Read(block.offset, header, count)) return 0;
  ZSTD_frameHeader frame;
  if (ZSTD_getFrameHeader(&frame, header, count) != 0) return 0;
  return frame.windowSize;
}

SolidBlockReader::SolidBlockReader(const PackageSource* source, std::vector<SolidBlock> blocks)
    : source_(source), blocks_(std::move(blocks)) {}

SolidBlockReader::~SolidBlockReader() {
  StopStream();
  if (worker_.joinable()) {
    {
      std::lock_guard<ThreadLock> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  ZSTD_freeDCtx(context_);
}

// ---- The caller's side ----

PackageReadResult SolidBlockReader::StartStream(uint32_t block) {
  StopStream();
  if (block >= blocks_.size()) return PackageReadResult::kDamaged;
  if (!context_) {
    context_ = ZSTD_createDCtx();
    if (!context_) return PackageReadResult::kNoMemory;
    // A frame asking for a larger window is damage, not a reason to allocate.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kSolidMaxWindowLog))) {
      return PackageReadResult::kNoMemory;
    }
    // Every byte of a block belongs to a file whose own checksum (the same hash) is checked
    // before its last piece is handed on; checking the frame's as well would hash
    // everything twice, on the thread that sets the install's pace.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_forceIgnoreChecksum,
                                            ZSTD_d_ignoreChecksum))) {
      return PackageReadResult::kNoMemory;
    }
  }
  if (pieces_.empty()) {
    try {
      // Pieces no larger than the largest frame and block need.
      uint32_t largestFrame = 1;
      uint32_t largestBlock = 1;
      for (const SolidBlock& b : blocks_) {
        largestFrame = std::max(largestFrame, b.compressedSize);
        largestBlock = std::max(largestBlock, b.size);
      }
      in_.resize(std::min(kSolidInputBytes, largestFrame));
      std::vector<Piece> pieces(kSolidPieces);
      for (Piece& piece : pieces) piece.bytes.resize(std::min(kSolidPieceBytes, largestBlock));
      pieces_ = std::move(pieces);
    } catch (const std::bad_alloc&) {
      return PackageReadResult::kNoMemory;
    }
  }
  {
    std::lock_guard<ThreadLock> lock(mutex_);
    ready_.clear();
    free_.clear();
    for (Piece& piece : pieces_) free_.push_back(&piece);
  }
  BeginBlock(block);
  streaming_ = true;
  background_ = false;
  producedHere_ = 0;
  current_ = nullptr;
  currentPos_ = 0;
  positionBlock_ = block;
  positionOffset_ = 0;
  return PackageReadResult::kOk;
}

PackageReadResult SolidBlockReader::ContinueInBackground() {
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread(&SolidBlockReader::Work, this);
    } catch (const std::exception&) {
      // std::system_error when the system refuses a thread; the setup raises that as
      // std::bad_alloc.
      return PackageReadResult::kNoMemory;
    }
  }
  {
    std::lock_guard<ThreadLock> lock(mutex_);
    stop_ = false;
    pending_ = true;
  }
  changed_.notify_all();
  background_ = true;
  return PackageReadResult::kOk;
}

void SolidBlockReader::StopStream() {
  if (background_) {
    std::unique_lock<ThreadLock> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_ && !running_; });
  }
  background_ = false;
  streaming_ = false;
  current_ = nullptr;
}

// True when the stream's next byte lies at or before the file's start in the same block,
// or the stream stands at the very end of the block before it.
bool SolidBlockReader::ContinuesTo(uint32_t block, uint32_t offset) const {
  if (!streaming_ || (current_ && current_->result != PackageReadResult::kOk)) return false;
  if (positionBlock_ == block) return positionOffset_ <= offset;
  return positionBlock_ + 1 == block && positionOffset_ == blocks_[positionBlock_].size;
}

void SolidBlockReader::Recycle() {
  {
    std::lock_guard<ThreadLock> lock(mutex_);
    free_.push_back(current_);
  }
  current_ = nullptr;
  changed_.notify_all();
}

PackageReadResult SolidBlockReader::NextBytes() {
  while (!current_ ||
         (current_->result == PackageReadResult::kOk && currentPos_ == current_->length)) {
    if (current_) Recycle();
    // A stream that has gone on for a while is worth a thread.
    if (!background_ && producedHere_ >= kSolidPieceBytes) {
      const PackageReadResult moved = ContinueInBackground();
      if (moved != PackageReadResult::kOk) return moved;
    }
    if (background_) {
      std::unique_lock<ThreadLock> lock(mutex_);
      // The decompressing thread ends every stream with a piece that reports why.
      changed_.wait(lock, [this] { return !ready_.empty(); });
      current_ = ready_.front();
      ready_.pop_front();
    } else {
      {
        std::lock_guard<ThreadLock> lock(mutex_);
        current_ = free_.back();
        free_.pop_back();
      }
      Produce(current_);
      producedHere_ += current_->length;
    }
    currentPos_ = 0;
  }
  positionBlock_ = current_->block;
  positionOffset_ = current_->start + currentPos_;
  return current_->result;
}

PackageReadResult SolidBlockReader::Read(uint32_t block, uint32_t offset, uint64_t size,
                                         uint32_t checksum, const Sink& sink) {
  if (!source_ || block >= blocks_.size()) return PackageReadResult::kDamaged;
  if (size == 0) {
    return checksum == DataChecksum::Of(nullptr, 0) ? PackageReadResult::kOk
                                                    : PackageReadResult::kDamaged;
  }
  PackageReadResult result = PackageReadResult::kOk;
  // Onwards from where the last read stopped when it can; else from the block's start.
  bool fresh = !ContinuesTo(block, offset);
  if (fresh) result = StartStream(block);

  // Past what lies before the file.
  while (result == PackageReadResult::kOk) {
    result = NextBytes();
    if (result != PackageReadResult::kOk) {
      // Damage before the file (the end of an earlier frame, say) is not this file's: its
      // own block, read afresh, decides.
      if (!fresh) {
        fresh = true;
        result = StartStream(block);
      }
      continue;
    }
    if (positionBlock_ > block) {
      result = PackageReadResult::kDamaged;
      break;
    }
    const size_t available = current_->length - currentPos_;
    if (positionBlock_ == block && positionOffset_ + available > offset) {
      currentPos_ += static_cast<size_t>(offset - positionOffset_);
      positionOffset_ = offset;
      break;
    }
    currentPos_ += available;
    positionOffset_ += available;
  }

  check_.Reset();
  uint64_t remaining = size;
  while (result == PackageReadResult::kOk && remaining > 0) {
    result = NextBytes();
    if (result != PackageReadResult::kOk) break;
    const size_t piece =
        static_cast<size_t>(std::min<uint64_t>(current_->length - currentPos_, remaining));
    const uint8_t* bytes = current_->bytes.data() + currentPos_;
    check_.Add(bytes, piece);
    // The last piece is handed on only once the data are known whole.
    if (piece == remaining && check_.Value() != checksum) {
      result = PackageReadResult::kDamaged;
      break;
    }
    if (!sink(bytes, piece)) {
      result = PackageReadResult::kStopped;
      break;
    }
    currentPos_ += piece;
    positionOffset_ += piece;
    remaining -= piece;
  }
  // After any failure the next read starts its block afresh.
  if (result != PackageReadResult::kOk) StopStream();
  return result;
}

// ---- The producing side ----

void SolidBlockReader::Work() {
  std::unique_lock<ThreadLock> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) return;
    pending_ = false;
    running_ = true;
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
      if (stop_) break;
      Piece* piece = free_.back();
      free_.pop_back();
      lock.unlock();
      const bool ended = Produce(piece);
      lock.lock();
      ready_.push_back(piece);
      changed_.notify_all();
      if (ended) break;
    }
    running_ = false;
    changed_.notify_all();
  }
}

void SolidBlockReader::BeginBlock(uint32_t block) {
  ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
  block_ = block;
  consumed_ = produced_ = 0;
  inPos_ = inEnd_ = 0;
  frameEnded_ = false;
}

bool SolidBlockReader::Produce(Piece* piece) {
  PackageReadResult result = PackageReadResult::kOk;
  piece->length = 0;
  if (produced_ == blocks_[block_].size) {
    // The block's data are all out: its frame must end here, then the next one begins.
    result = FinishFrame();
    if (result == PackageReadResult::kOk) {
      if (block_ + 1 >= blocks_.size()) {
        // Past the last block, where no file lies.
        piece->block = static_cast<uint32_t>(blocks_.size());
        piece->start = 0;
        piece->result = PackageReadResult::kDamaged;
        return true;
      }
      BeginBlock(block_ + 1);
    }
  }
  piece->block = block_;
  piece->start = produced_;
  if (result == PackageReadResult::kOk) result = FillPiece(piece);
  piece->result = result;
  if (result != PackageReadResult::kOk) piece->length = 0;
  return result != PackageReadResult::kOk;
}

PackageReadResult SolidBlockReader::NextInput() {
  const SolidBlock& b = blocks_[block_];
  if (consumed_ >= b.compressedSize) return PackageReadResult::kDamaged;  // cut short
  const size_t piece =
      static_cast<size_t>(std::min<uint64_t>(in_.size(), b.compressedSize - consumed_));
  if (!source_->Read(b.offset + consumed_, in_.data(), piece)) {
    return PackageReadResult::kReadFailed;
  }
  consumed_ += piece;
  inPos_ = 0;
  inEnd_ = piece;
  return PackageReadResult::kOk;
}

// Decompresses the next piece of the block's frame, never past the block's declared size.
PackageReadResult SolidBlockReader::FillPiece(Piece* piece) {
  const SolidBlock& b = blocks_[block_];
  if (frameEnded_ || produced_ >= b.size) return PackageReadResult::kDamaged;
  ZSTD_outBuffer out = {
      piece->bytes.data(),
      static_cast<size_t>(std::min<uint64_t>(piece->bytes.size(), b.size - produced_)), 0};
  while (out.pos < out.size) {
    if (inPos_ == inEnd_) {
      const PackageReadResult read = NextInput();
      if (read != PackageReadResult::kOk) return read;
    }
    ZSTD_inBuffer in = {in_.data(), inEnd_, inPos_};
    const size_t result = ZSTD_decompressStream(context_, &out, &in);
    inPos_ = in.pos;
    if (ZSTD_isError(result)) return PackageReadResult::kDamaged;
    if (result == 0) {
      // The frame ended: it must end exactly where the table says.
      frameEnded_ = true;
      if (produced_ + out.pos != b.size || inPos_ != inEnd_ || consumed_ != b.compressedSize) {
        return PackageReadResult::kDamaged;
      }
      break;
    }
  }
  produced_ += out.pos;
  piece->length = out.pos;
  return PackageReadResult::kOk;
}

// Reads the rest of a frame whose data have all been produced: its checksum field, and nothing
// more.
PackageReadResult SolidBlockReader::FinishFrame() {
  const SolidBlock& b = blocks_[block_];
  uint8_t extra[16];
  while (!frameEnded_) {
    if (inPos_ == inEnd_) {
      const PackageReadResult read = NextInput();
      if (read != PackageReadResult::kOk) return read;
    }
    ZSTD_outBuffer out = {extra, sizeof(extra), 0};
    ZSTD_inBuffer in = {in_.data(), inEnd_, inPos_};
    const size_t result = ZSTD_decompressStream(context_, &out, &in);
    inPos_ = in.pos;
    if (ZSTD_isError(result) || out.pos != 0) return PackageReadResult::kDamaged;
    if (result == 0) frameEnded_ = true;
  }
  return inPos_ == inEnd_ && consumed_ == b.compressedSize ? PackageReadResult::kOk
                                                           : PackageReadResult::kDamaged;
}

}  // namespace zelvane
