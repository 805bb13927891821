// Reading back the package that an installer carries (resource type 256, identifier 170),
// without running the installer: on Windows the file is mapped as a resource-only image and
// read with the system's resource functions. Changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::build {

// The bytes of the executable's package resource. False when the file cannot be mapped or
// holds no such resource.
bool ReadEmbeddedPackage(const std::wstring& executablePath, std::vector<uint8_t>* package);

}  // namespace zelvane::build
