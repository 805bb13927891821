/*
 * Keeps entries packed back to back from offset 0 with no gaps, so used_ is both the bytes in use
 * and where the next entry goes. Find walks them in order by adding each header's length, Set
 * takes out an existing entry by sliding the later ones down and then appends the new one at the
 * end, and Get copies an entry out. Replacing an entry therefore moves it to the end.
 */
#include "engine/ParameterBag.h"

#include <cstring>

namespace zelvane {

ParameterBag::ParameterBag(uint32_t capacity) : buffer_(capacity, 0) {}

uint16_t ParameterBag::ReadU16(uint32_t at) const {
  // Little-endian: the byte at `at` is the low byte, so tag 0x0102 is stored as 02 01.
  return static_cast<uint16_t>(buffer_[at] | (buffer_[at + 1] << 8));
}

uint32_t ParameterBag::ReadU32(uint32_t at) const {
  return static_cast<uint32_t>(buffer_[at]) | (static_cast<uint32_t>(buffer_[at + 1]) << 8) |
         (static_cast<uint32_t>(buffer_[at + 2]) << 16) |
         (static_cast<uint32_t>(buffer_[at + 3]) << 24);
}

int64_t ParameterBag::Find(uint16_t tag, uint32_t* entryLength) const {
  uint32_t at = 0;
  // The walk stops at used_; the zeroed bytes past it are never read as entries.
  while (at + kEntryHeader <= used_) {
    const uint32_t length = ReadU32(at + 2);
    if (ReadU16(at) == tag) {
      *entryLength = length;
      return at;
    }
    at += kEntryHeader + length;
  }
  return -1;
}

SetupResult ParameterBag::Set(uint16_t tag, const void* data, uint32_t length) {
  const uint64_t freeRoom = capacity() - used_;
  uint32_t oldLength = 0;
  const int64_t old = Find(tag, &oldLength);
  if (old >= 0) {
    // Checked before anything moves, so a refused replacement leaves the old entry in place.
    if (data && freeRoom < static_cast<uint64_t>(oldLength) + length) return SETUP_E_OUT_OF_MEMORY;
    const uint32_t start = static_cast<uint32_t>(old);
    const uint32_t end = start + kEntryHeader + oldLength;
    // Example: an entry with tag 1 and 2 bytes (8 bytes) at 0, then an entry with tag 2 and 4
    // bytes (10 bytes), used 18. Setting tag 1 to 3 bytes moves those 10 bytes to 0, leaving used
    // 10, then appends 9 bytes, so used is 19 and tag 1 now comes second.
    std::memmove(&buffer_[start], buffer_.data() + end, used_ - end);
    used_ -= kEntryHeader + oldLength;
    std::memset(buffer_.data() + used_, 0, capacity() - used_);
  }
  // With null data, removing a missing tag reports SETUP_E_NOT_FOUND.
  if (!data) return old >= 0 ? SETUP_OK : SETUP_E_NOT_FOUND;
  if (static_cast<uint64_t>(length) + kEntryHeader > capacity() - used_) return SETUP_E_OUT_OF_MEMORY;
  uint8_t* at = buffer_.data() + used_;
  at[0] = static_cast<uint8_t>(tag);
  at[1] = static_cast<uint8_t>(tag >> 8);
  for (int i = 0; i < 4; ++i) at[2 + i] = static_cast<uint8_t>(length >> (8 * i));
  if (length) std::memcpy(at + kEntryHeader, data, length);
  used_ += kEntryHeader + length;
  return SETUP_OK;
}

SetupResult ParameterBag::Get(uint16_t tag, void* buffer, uint32_t* length) const {
  if (!length) return SETUP_E_INVALID_ARG;
  uint32_t entryLength = 0;
  const int64_t at = Find(tag, &entryLength);
  if (at < 0) return SETUP_E_NOT_FOUND;
  // A null buffer with a nonzero entry only asks for the size, which is written back through
  // *length.
  if (entryLength > *length || (!buffer && entryLength)) {
    *length = entryLength;
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  if (entryLength) std::memcpy(buffer, buffer_.data() + at + kEntryHeader, entryLength);
  *length = entryLength;
  // The result is the count copied, so an empty entry returns 0.
  return entryLength;
}

}  // namespace zelvane
