#include "package/PackageResource.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace zelvane {

bool LoadPackageResource(uint32_t resourceId, uint8_t** copy, uint32_t* length) {
  if (!copy || !length) return false;
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId),
                             MAKEINTRESOURCEW(kPackageResourceType));
  if (!info) return false;
  HGLOBAL loaded = LoadResource(nullptr, info);
  if (!loaded) return false;
  const void* bytes = LockResource(loaded);
  if (!bytes) return false;
  const DWORD size = SizeofResource(nullptr, info);
  if (size == 0) return false;
  void* block = std::malloc(size);
  if (!block) return false;
  std::memcpy(block, bytes, size);
  *copy = static_cast<uint8_t*>(block);
  *length = size;
  return true;
}

}  // namespace zelvane
