// Where an installer carries its package and what the package holds by name: the resource
// the builder writes it to and the setup reads it from, the one folder at the package's
// root, and the setup script's path in it. The builder and the setup both take these from
// here; no system headers, so that the builder on any system can.
#pragma once

#include <cstdint>

namespace zelvane {

// The package is the executable's resource of this custom type and identifier (its
// language entry is not consulted).
constexpr uint16_t kPackageResourceType = 256;
constexpr uint16_t kPackageResourceId = 170;

// The folder at the package's root, which holds everything the package carries; a product
// folder holds it too, and $(srcroot) names the extraction folder that receives it.
constexpr char kPackageFolderName[] = "PackageFiles";
constexpr wchar_t kPackageFolder[] = L"PackageFiles";

// The setup script, as the package lists it. Without its leading backslash it is also the
// script's path below a product folder (kScriptProductPath).
constexpr wchar_t kScriptPath[] = L"\\PackageFiles\\SetupScript.xml";
constexpr const wchar_t* kScriptProductPath = kScriptPath + 1;

namespace layout_check {
constexpr bool SameAscii(const char* narrow, const wchar_t* wide) {
  for (; *narrow || *wide; ++narrow, ++wide) {
    if (static_cast<wchar_t>(*narrow) != *wide) return false;
  }
  return true;
}
constexpr bool ScriptInFolder() {
  const wchar_t* path = kScriptPath + 1;
  for (const wchar_t* name = kPackageFolder; *name; ++name, ++path) {
    if (*path != *name) return false;
  }
  return *path == L'\\';
}
static_assert(SameAscii(kPackageFolderName, kPackageFolder), "one name for the package's folder");
static_assert(kScriptPath[0] == L'\\' && ScriptInFolder(), "the script lies in the package's folder");
}  // namespace layout_check

}  // namespace zelvane
