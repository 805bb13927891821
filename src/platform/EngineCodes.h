// Result codes of the engine. Operations return 0 for success, otherwise a Win32 error or
// COM result passed on unchanged, or one of these. Values never change meaning.
#pragma once

#include <cstdint>

namespace zelvane {

using SetupResult = uint32_t;

constexpr SetupResult SETUP_OK = 0;
constexpr SetupResult SETUP_E_OUT_OF_MEMORY = 0xE0600002;
constexpr SetupResult SETUP_E_NO_DATA = 0xE0600003;
constexpr SetupResult SETUP_E_BUFFER_TOO_SMALL = 0xE0600005;
constexpr SetupResult SETUP_E_INVALID_ARG = 0xE0600007;
constexpr SetupResult SETUP_E_NOT_FOUND = 0xE0600008;
constexpr SetupResult SETUP_E_CANCELLED = 0xE0603007;
constexpr SetupResult SETUP_E_NO_ATTRIBUTE = 0xE0607003;
constexpr SetupResult SETUP_E_XML_PARSE = 0xE0609000;
constexpr SetupResult SETUP_E_NO_DESCRIPTION = 0xE0609001;
constexpr SetupResult SETUP_E_FAILED = 0xE0FFFFFF;

}  // namespace zelvane
