// Finding an installed copy of the product by its uninstall entry (32-bit registry view)
// and reading its "DisplayVersion".
#pragma once

#include <cstdint>

#include "engine/SetupContext.h"
#include "platform/EngineCodes.h"

namespace zelvane {

constexpr const wchar_t* kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Longest "DisplayVersion" text that is read.
constexpr uint32_t kDisplayVersionMaxChars = 127;

// 0 with the installed version (0.0.0.0 when the text does not parse), 2 when the key or
// value is absent, SETUP_E_BUFFER_TOO_SMALL for a text of 128 characters or more.
SetupResult ReadInstalledVersion(const wchar_t* productCode, ProductVersion* version);

}  // namespace zelvane
