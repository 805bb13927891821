// Coverage-guided fuzzing of the setup template's reader and writer (PeResourceWriter,
// ResourceTree, InstallerImage), built natively with libFuzzer (scripts/fuzz.sh template).
// Whatever the bytes, the builder must refuse the template or write an installer whose
// package reads back unchanged and that, built again from itself, gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelvane-build/InstallerImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvane::build;
  if (size > (1u << 21)) return 0;
  const std::vector<uint8_t> setupTemplate(data, data + size);
  std::vector<uint8_t> package(3000);
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  std::vector<IconImage> icon(2);
  for (IconImage& image : icon) {
    image.width = image.height = 16;
    image.planes = 1;
    image.bitCount = 32;
    image.bytes.assign(200, static_cast<uint8_t>(&image - icon.data() + 1));
  }
  InstallerContents contents;
  contents.package = &package;
  contents.versionFields[0] = 1;
  contents.versionTables.push_back({0x0409, u"Holbrenn", u"Notes Setup", u"Notes", u"1.0.0.0"});
  contents.icon = &icon;

  std::vector<uint8_t> installer;
  std::string error;
  if (!MakeInstallerImage(setupTemplate, contents, &installer, nullptr, &error)) return 0;
  std::vector<uint8_t> back;
  if (!ReadPackageResource(installer, &back) || back != package) std::abort();
  std::vector<uint8_t> again;
  if (!MakeInstallerImage(installer, contents, &again, nullptr, &error)) std::abort();
  if (again != installer) std::abort();
  return 0;
}
