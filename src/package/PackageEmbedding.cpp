#include "package/PackageEmbedding.h"

#include <windows.h>

namespace zelvane {

uint32_t EmbedPackageResource(const wchar_t* executablePath, const std::vector<uint8_t>& package) {
  if (!executablePath || package.empty()) return ERROR_INVALID_PARAMETER;
  HANDLE update = BeginUpdateResourceW(executablePath, FALSE);
  if (!update) return GetLastError();
  // The package's own language entry is neutral; the setup looks it up by type and id only.
  const BOOL added = UpdateResourceW(update, MAKEINTRESOURCEW(kPackageResourceType),
                                     MAKEINTRESOURCEW(kPackageResourceIdentifier),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                     const_cast<uint8_t*>(package.data()),
                                     static_cast<DWORD>(package.size()));
  const DWORD addError = added ? 0 : GetLastError();
  if (!EndUpdateResourceW(update, added ? FALSE : TRUE)) return added ? GetLastError() : addError;
  return addError;
}

}  // namespace zelvane
