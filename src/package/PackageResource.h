// Taking the package out of the executable's own resources: custom type 256, looked up by
// identifier (the language of the resource entry is not consulted). Changes nothing.
#pragma once

#include <cstdint>

namespace zelvane {

constexpr uint32_t kPackageResourceType = 256;

// Copies the resource of type 256 and the given identifier from the running executable
// into a new block (free it with std::free). False when either out-parameter is null, the
// resource is missing or empty, or the block cannot be allocated.
bool LoadPackageResource(uint32_t resourceId, uint8_t** copy, uint32_t* length);

}  // namespace zelvane
