// SetupContext: the record of run mode, silent flag, run identifier, product values and
// extraction folder that the runner hands to every action.
#pragma once

#include <cstdint>

#include "controller/SetupMode.h"
#include "script/DualString.h"
#include "script/RefCounted.h"

namespace zelvane {

struct ProductVersion {
  uint32_t fields[4] = {0, 0, 0, 0};  // first (most significant) to fourth, each 0..65535
};

class SetupContext : public RefCounted {
 public:
  SetupMode mode = Install;
  int32_t silent = 0;
  DualString runId;
  DualString productCode;
  DualString productName;
  DualString publisher;
  ProductVersion version;
  DualString installDir;
  DualString packageDir;  // the extraction folder, ending in a backslash; empty until it exists
};

}  // namespace zelvane
