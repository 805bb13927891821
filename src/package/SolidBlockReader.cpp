#include "package/SolidBlockReader.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <new>

namespace zelvane {

SolidBlockReader::SolidBlockReader(const PackageSource* source, std::vector<SolidBlock> blocks)
    : source_(source), blocks_(std::move(blocks)) {}

SolidBlockReader::~SolidBlockReader() { ZSTD_freeDCtx(context_); }

PackageReadResult SolidBlockReader::Start(uint32_t block) {
  started_ = false;
  if (block >= blocks_.size()) return PackageReadResult::kDamaged;
  if (!context_) {
    context_ = ZSTD_createDCtx();
    if (!context_) return PackageReadResult::kNoMemory;
    // A frame asking for a larger window is damage, not a reason to allocate.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kSolidMaxWindowLog))) {
      return PackageReadResult::kNoMemory;
    }
  }
  try {
    // Pieces no larger than the largest frame and block need.
    if (in_.empty()) {
      uint32_t largestFrame = 1;
      uint32_t largestBlock = 1;
      for (const SolidBlock& b : blocks_) {
        largestFrame = std::max(largestFrame, b.compressedSize);
        largestBlock = std::max(largestBlock, b.size);
      }
      in_.resize(std::min(kSolidPieceBytes, largestFrame));
      out_.resize(std::min(kSolidPieceBytes, largestBlock));
    }
  } catch (const std::bad_alloc&) {
    return PackageReadResult::kNoMemory;
  }
  ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
  block_ = block;
  consumed_ = produced_ = 0;
  inPos_ = inEnd_ = outPos_ = outEnd_ = 0;
  frameEnded_ = false;
  started_ = true;
  return PackageReadResult::kOk;
}

PackageReadResult SolidBlockReader::NextInput() {
  const SolidBlock& block = blocks_[block_];
  if (consumed_ >= block.compressedSize) return PackageReadResult::kDamaged;  // cut short
  const size_t piece = static_cast<size_t>(
      std::min<uint64_t>(in_.size(), block.compressedSize - consumed_));
  if (!source_->Read(block.offset + consumed_, in_.data(), piece)) {
    return PackageReadResult::kReadFailed;
  }
  consumed_ += piece;
  inPos_ = 0;
  inEnd_ = piece;
  return PackageReadResult::kOk;
}

// Decompresses the next piece of the current frame into out_, never past the block's
// declared size.
PackageReadResult SolidBlockReader::Fill() {
  const SolidBlock& block = blocks_[block_];
  outPos_ = outEnd_ = 0;
  if (frameEnded_ || produced_ >= block.size) return PackageReadResult::kDamaged;
  ZSTD_outBuffer out = {out_.data(),
                        static_cast<size_t>(std::min<uint64_t>(out_.size(), block.size - produced_)),
                        0};
  while (out.pos == 0) {
    if (inPos_ == inEnd_) {
      const PackageReadResult read = NextInput();
      if (read != PackageReadResult::kOk) return read;
    }
    ZSTD_inBuffer in = {in_.data(), inEnd_, inPos_};
    const size_t result = ZSTD_decompressStream(context_, &out, &in);
    inPos_ = in.pos;
    if (ZSTD_isError(result)) return PackageReadResult::kDamaged;
    if (result == 0) {
      // The frame ended (its checksum matched): it must end exactly where the table says.
      frameEnded_ = true;
      if (produced_ + out.pos != block.size || inPos_ != inEnd_ ||
          consumed_ != block.compressedSize) {
        return PackageReadResult::kDamaged;
      }
      break;
    }
  }
  produced_ += out.pos;
  outEnd_ = out.pos;
  return PackageReadResult::kOk;
}

// Reads the rest of a frame whose data have all been produced: its checksum, and nothing
// more.
PackageReadResult SolidBlockReader::FinishFrame() {
  const SolidBlock& block = blocks_[block_];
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
  return inPos_ == inEnd_ && consumed_ == block.compressedSize ? PackageReadResult::kOk
                                                               : PackageReadResult::kDamaged;
}

PackageReadResult SolidBlockReader::Read(uint32_t block, uint32_t offset, uint64_t size,
                                       uint32_t crc32, const Sink& sink) {
  if (!source_ || block >= blocks_.size()) return PackageReadResult::kDamaged;
  PackageReadResult result = PackageReadResult::kOk;
  // Onwards from where the last read stopped when it can; else from the block's start.
  if (!started_ || block_ != block || position() > offset) result = Start(block);
  while (result == PackageReadResult::kOk && position() < offset) {
    if (outPos_ == outEnd_) {
      result = Fill();
    } else {
      outPos_ += static_cast<size_t>(std::min<uint64_t>(outEnd_ - outPos_, offset - position()));
    }
  }

  uLong crc = ::crc32(0L, Z_NULL, 0);
  uint64_t remaining = size;
  while (result == PackageReadResult::kOk && remaining > 0) {
    if (outPos_ == outEnd_) {
      if (produced_ == blocks_[block_].size) {
        result = FinishFrame();
        if (result == PackageReadResult::kOk) result = Start(block_ + 1);
      } else {
        result = Fill();
      }
      continue;
    }
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(outEnd_ - outPos_, remaining));
    crc = ::crc32(crc, out_.data() + outPos_, static_cast<uInt>(piece));
    // The last piece is handed on only once the data are known whole.
    if (piece == remaining && crc != crc32) {
      result = PackageReadResult::kDamaged;
      break;
    }
    if (!sink(out_.data() + outPos_, piece)) {
      result = PackageReadResult::kStopped;
      break;
    }
    outPos_ += piece;
    remaining -= piece;
  }
  if (result == PackageReadResult::kOk && size == 0 && crc32 != static_cast<uint32_t>(crc)) {
    result = PackageReadResult::kDamaged;
  }
  // A file that ends with its block has the frame's own checksum read too. Its data have
  // passed their CRC already, so a frame damaged past them only makes the next read start
  // afresh (and fail there, if it needs the damaged part).
  if (result == PackageReadResult::kOk && outPos_ == outEnd_ &&
      produced_ == blocks_[block_].size && FinishFrame() != PackageReadResult::kOk) {
    started_ = false;
  }
  // After any failure the next read starts its block afresh.
  if (result != PackageReadResult::kOk) started_ = false;
  return result;
}

}  // namespace zelvane
