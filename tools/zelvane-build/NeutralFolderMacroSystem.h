// The machine the builder pretends to be while it expands a setup script: a 64-bit Windows
// with the usual folders, the package extracted to a fixed folder and the setup started
// from a fixed path. The script's folder macros then get the same values on every build
// machine, so a check never depends on where the builder runs. Changes nothing.
#pragma once

#include "script/FolderMacros.h"

namespace zelvane::build {

// "srcroot" as the builder defines it: $(srcroot)PackageFiles\x names the product folder's
// PackageFiles\x.
constexpr char kNeutralSourceRoot[] = "C:\\ZelvanePackage_00000000\\";

class NeutralFolderMacroSystem : public FolderMacroSystem {
 public:
  bool IsSystem64Bit() override { return true; }
  void SwitchFsRedirection(bool) override {}
  // The folder a default Windows installation gives for csidl; E_INVALIDARG for others.
  SetupResult QueryFolder(int csidl, uint32_t codePage, DualString* path) override;
  bool ModulePath(DualString* path) override;
};

}  // namespace zelvane::build
