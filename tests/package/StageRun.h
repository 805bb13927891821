// The package stage run as a whole on the executable's own resources, the way the setup
// starts it: Open, then the script alone or every record. For the stage's tests and the
// probe executable that they embed packages in.
#pragma once

#include <cstdint>

#include "package/PackageStage.h"
#include "script/DualString.h"

namespace zelvane::testing {

// Open, then the script alone (scriptOnly == 1, scriptPath as listed) or every record. True
// when everything asked for was written.
inline bool RunPackageStage(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly,
                            DualString* packageDir) {
  if (!packageDir) return false;
  if (scriptOnly == 1 && (!scriptPath || !*scriptPath)) return false;
  PackageStage stage;
  if (!stage.Open(resourceId, packageDir)) return false;
  if (scriptOnly == 1) return stage.ExtractOne(scriptPath) == 0;
  return stage.ExtractAll() == 0;
}

}  // namespace zelvane::testing
