// ParameterBag: a fixed-capacity buffer of tagged entries (16-bit tag, 32-bit length, bytes;
// little-endian, unaligned) that the user interface hands to its progress callback.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/EngineCodes.h"
#include "script/RefCounted.h"

namespace zelvane {

class ParameterBag : public RefCounted {
 public:
  static constexpr uint32_t kEntryHeader = 6;

  explicit ParameterBag(uint32_t capacity);

  // Replaces the entry with this tag by the data (null data only removes it).
  // SETUP_E_OUT_OF_MEMORY when it does not fit; nothing changes then.
  SetupResult Set(uint16_t tag, const void* data, uint32_t length);

  // Copies the entry's bytes. *length: in the room given, out the bytes copied or needed.
  // Returns the count copied, SETUP_E_NOT_FOUND or SETUP_E_BUFFER_TOO_SMALL.
  SetupResult Get(uint16_t tag, void* buffer, uint32_t* length) const;

  uint32_t capacity() const { return static_cast<uint32_t>(buffer_.size()); }
  uint32_t used() const { return used_; }

 private:
  // Position of the entry with this tag, or -1.
  int64_t Find(uint16_t tag, uint32_t* entryLength) const;
  uint32_t ReadU32(uint32_t at) const;
  uint16_t ReadU16(uint32_t at) const;

  std::vector<uint8_t> buffer_;
  uint32_t used_ = 0;
};

}  // namespace zelvane
