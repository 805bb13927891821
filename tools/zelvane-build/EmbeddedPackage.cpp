// Reading back the package an installer carries (EmbeddedPackage.h).
#include "zelvane-build/EmbeddedPackage.h"

#ifdef _WIN32
#include <windows.h>

#include "package/PackageLayout.h"
#include "zelvane-build/InstallerImage.h"
#else
#include <string>

#include "platform/HostSystem.h"
#include "zelvane-build/InstallerImage.h"
#endif

namespace zelvane::build {

#ifdef _WIN32
namespace {

// Owns a module mapped for resource reading only and frees it once when destroyed; copying is
// deleted so that no two objects free one handle.
class ResourceImage {
 public:
  // On failure the handle is null, and callers test it through get().
  explicit ResourceImage(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceImage() {
    if (module_) FreeLibrary(module_);
  }
  ResourceImage(const ResourceImage&) = delete;
  ResourceImage& operator=(const ResourceImage&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

// Finds the package by its numeric identifier and type, then copies the bytes out while the image
// is still mapped, because the locked pointer belongs to the module that is freed when image goes
// out of scope.
bool ReadEmbeddedPackage(const std::wstring& executablePath, std::vector<uint8_t>* package) {
  if (!package) return false;
  ResourceImage image(executablePath);
  if (!image.get()) return false;
  HRSRC resource = FindResourceW(image.get(), MAKEINTRESOURCEW(kPackageResourceId),
                                 MAKEINTRESOURCEW(kPackageResourceType));
  if (!resource) return false;
  const DWORD size = SizeofResource(image.get(), resource);
  HGLOBAL loaded = LoadResource(image.get(), resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  // A resource that cannot be loaded or locked counts as absent.
  if (!bytes) return false;
  const auto* first = static_cast<const uint8_t*>(bytes);
  package->assign(first, first + size);
  return true;
}

#else
// No system loader here: the image's resource tree is read as the loader reads it.
bool ReadEmbeddedPackage(const std::wstring& executablePath, std::vector<uint8_t>* package) {
  std::string bytes;
  // The whole file is read into memory and ReadPackageResource walks its resource tree, the same
  // reader the template fuzzer checks.
  if (!package || !HostReadFile(executablePath, &bytes)) return false;
  return ReadPackageResource(std::vector<uint8_t>(bytes.begin(), bytes.end()), package);
}
#endif

}  // namespace zelvane::build
