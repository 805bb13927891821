// Test helper: embeds a package into a copy of the setup executable, where the setup looks
// for it (kPackageResourceType, kPackageResourceId), with the system's resource updater.
// The product's installers get theirs from the builder (InstallerImage); the tests that
// start a setup of their own make it this way. Changes the given executable file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "package/PackageLayout.h"

namespace zelvane {

// Writes the package into the executable's resources, replacing an earlier one.
// 0, or the system's error.
inline uint32_t EmbedPackageResource(const wchar_t* executablePath,
                                     const std::vector<uint8_t>& package) {
  if (!executablePath || package.empty()) return ERROR_INVALID_PARAMETER;
  HANDLE update = BeginUpdateResourceW(executablePath, FALSE);
  if (!update) return GetLastError();
  // The package's own language entry is neutral; the setup looks it up by type and id only.
  const BOOL added = UpdateResourceW(update, MAKEINTRESOURCEW(kPackageResourceType),
                                     MAKEINTRESOURCEW(kPackageResourceId),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                     const_cast<uint8_t*>(package.data()),
                                     static_cast<DWORD>(package.size()));
  const DWORD addError = added ? 0 : GetLastError();
  if (!EndUpdateResourceW(update, added ? FALSE : TRUE)) return added ? GetLastError() : addError;
  return addError;
}

}  // namespace zelvane
