// Embedding a package into a copy of the setup executable: the resource of type 256 and
// identifier 170 that the setup extracts at start. Changes the given executable file.
#pragma once

#include <cstdint>
#include <vector>

#include "package/PackageResource.h"

namespace zelvane {

constexpr uint32_t kPackageResourceIdentifier = 170;

// Writes the package into the executable's resources, replacing an earlier one.
// 0, or the system's error.
uint32_t EmbedPackageResource(const wchar_t* executablePath, const std::vector<uint8_t>& package);

}  // namespace zelvane
