// DataChecksum: the check of a compressed file's bytes in a solid package (DataChecksum.h).
#include "package/DataChecksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zelvane {

struct DataChecksum::State {
  XXH64_state_t xxh;
};

DataChecksum::DataChecksum() : state_(new State) { Reset(); }

DataChecksum::~DataChecksum() = default;

void DataChecksum::Reset() { XXH64_reset(&state_->xxh, 0); }

void DataChecksum::Add(const void* bytes, size_t count) {
  if (count) XXH64_update(&state_->xxh, bytes, count);
}

uint32_t DataChecksum::Value() const { return static_cast<uint32_t>(XXH64_digest(&state_->xxh)); }

uint32_t DataChecksum::Of(const void* bytes, size_t count) {
  return static_cast<uint32_t>(XXH64(bytes, count, 0));
}

}  // namespace zelvane
