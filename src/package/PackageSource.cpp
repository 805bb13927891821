// Where a package's bytes are read from (PackageSource.h).
#include "package/PackageSource.h"

#include <cstring>

namespace zelvane {

bool MemoryPackageSource::Read(uint64_t offset, void* buffer, size_t size) const {
  if (offset > length_ || size > length_ - offset) return false;
  if (size) std::memcpy(buffer, data_ + offset, size);
  return true;
}

}  // namespace zelvane
