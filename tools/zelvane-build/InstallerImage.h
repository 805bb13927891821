// InstallerImage: the installer's bytes from the setup executable's: the package as
// resource type 256 identifier 170, the product's version resource and, when given, its
// icon, every other resource of the template kept. Byte-level only (PeResourceWriter), so
// the builder gives the same bytes on every system it runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageLayout.h"
#include "zelvane-build/IconFile.h"
#include "zelvane-build/VersionResource.h"

namespace zelvane::build {

struct InstallerContents {
  const std::vector<uint8_t>* package = nullptr;  // required
  // The version resource; none is written (the template's stays) when versionTables is
  // empty.
  uint16_t versionFields[4] = {};
  std::vector<VersionStrings> versionTables;
  const std::vector<IconImage>* icon = nullptr;  // null: the template's icon stays
};

// False, with a reason, when the template cannot be used (see PeResourceWriter) or the icon
// does not fit into it (then *iconFault, when given, is set). warnings receives what the
// user should know though the build goes on (a removed signature).
bool MakeInstallerImage(const std::vector<uint8_t>& setupTemplate, const InstallerContents& contents,
                        std::vector<uint8_t>* installer, std::vector<std::string>* warnings,
                        std::string* error, bool* iconFault = nullptr);

// The package resource of an installer image, read the way MakeInstallerImage wrote it.
// False when the image is not a PE image or holds no package.
bool ReadPackageResource(const std::vector<uint8_t>& image, std::vector<uint8_t>* package);

}  // namespace zelvane::build
