// DataChecksum: the check of a compressed file's bytes in a solid package. It is the check a
// Zstandard frame carries for its own content (the low 32 bits of XXH64, seed 0), kept per
// file because a block's frame is checked only at its end, after files before that end have
// been put into place. xxHash runs many times faster than CRC-32, which set the pace of a
// compressed install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelvane {

class DataChecksum {
 public:
  DataChecksum();
  ~DataChecksum();
  DataChecksum(const DataChecksum&) = delete;
  DataChecksum& operator=(const DataChecksum&) = delete;

  void Reset();
  void Add(const void* bytes, size_t count);
  uint32_t Value() const;

  // The check of bytes in one piece.
  static uint32_t Of(const void* bytes, size_t count);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelvane
