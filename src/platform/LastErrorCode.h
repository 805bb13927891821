// The result code of a system call that just failed, for the services that report Win32
// errors as their result.
#pragma once

#include <windows.h>

#include "platform/EngineCodes.h"

namespace zelvane {

// GetLastError, or SETUP_E_FAILED when the failing call left none: a failure the system did
// not explain must still not read as success.
inline SetupResult LastErrorCode() {
  const DWORD error = GetLastError();
  return error != 0 ? error : SETUP_E_FAILED;
}

}  // namespace zelvane
