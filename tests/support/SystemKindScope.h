// Makes IsSystem64Bit and IsProcessWow64 answer as another kind of system while it exists,
// so that the 32-bit and WOW64 paths can be run under 64-bit Wine; the real answers come back
// at destruction, also when a test fails early.
#pragma once

#include "platform/PlatformServices.h"

namespace zelvane::testing {

class SystemKindScope {
 public:
  explicit SystemKindScope(SystemKind kind) { SetSystemKindForTesting(kind); }
  ~SystemKindScope() { SetSystemKindForTesting(SystemKind::Real); }
  SystemKindScope(const SystemKindScope&) = delete;
  SystemKindScope& operator=(const SystemKindScope&) = delete;
};

}  // namespace zelvane::testing
