// Finding an installed copy of the product by its uninstall entry (32-bit registry view) and
// reading its "DisplayVersion" (InstalledProduct.h).
#include "controller/InstalledProduct.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "controller/SetupController.h"
#include "platform/FileVersion.h"
#include "platform/PlatformServices.h"
#include "platform/Registry.h"
#include "platform/SetupLog.h"

namespace zelvane {

// Reads "DisplayVersion" under HKEY_LOCAL_MACHINE at kUninstallKey\productCode, in the 32-bit
// view.
SetupResult ReadInstalledVersion(const wchar_t* productCode, ProductVersion* version) {
  if (!productCode || !*productCode || !version) return SETUP_E_INVALID_ARG;
  wchar_t subKey[MAX_PATH] = {};
  // Each copy is limited to the space that is left, so an overlong product code is cut to fit
  // MAX_PATH with its terminator.
  lstrcpynW(subKey, kUninstallKey, MAX_PATH);
  const size_t used = wcslen(subKey);
  lstrcpynW(subKey + used, L"\\", static_cast<int>(MAX_PATH - used));
  lstrcpynW(subKey + used + 1, productCode, static_cast<int>(MAX_PATH - used - 1));

  RegistryLocation location;
  location.root = HKEY_LOCAL_MACHINE;
  location.subKeyPath = subKey;
  location.valueName = L"DisplayVersion";
  location.key64 = false;
  // The registry stores a string with its terminator and the layer's count adds room for
  // one more, so a text of 127 characters needs 129; the limit is on the text itself.
  wchar_t text[kDisplayVersionMaxChars + 2] = {};
  uint32_t count = kDisplayVersionMaxChars + 2;
  const SetupResult result = ReadRegString(&location, text, &count);
  if (result != SETUP_OK) return result;
  // The length is bounded by the buffer, so a missing terminator cannot run past it. A text of 128
  // characters is rejected here.
  if (wcsnlen(text, kDisplayVersionMaxChars + 2) > kDisplayVersionMaxChars) {
    return SETUP_E_BUFFER_TOO_SMALL;
  }

  uint64_t packed = 0;
  if (!ParseVersionText(text, &packed)) packed = 0;
  for (int i = 0; i < 4; ++i) {
    version->fields[i] = static_cast<uint32_t>((packed >> (48 - 16 * i)) & 0xFFFF);
  }
  return SETUP_OK;
}

// True when the state is known, installed or not. False when the read fails or state is null,
// except that an absent entry returns true even then.
bool SetupController::CheckInstalledVersion(InstalledState* state) {
  ProductVersion installed;
  const SetupResult result = ReadInstalledVersion(context_.productCode.Wide(), &installed);
  // ERROR_FILE_NOT_FOUND (2) is ReadInstalledVersion's answer for an absent key or value.
  if (result == ERROR_FILE_NOT_FOUND) {
    Log(LogMessage::kNotInstalled);
    if (state) *state = NotInstalled;
    return true;
  }
  if (result != SETUP_OK) Log(LogMessage::kInstalledUnreadable, {HexCode(result), ResultText(result)});
  if (result != SETUP_OK || !state) return false;
  // Both versions are copied into FileVersion form so that CompareVersions can order them.
  FileVersion a, b;
  for (int i = 0; i < 4; ++i) {
    a.field[i] = installed.fields[i];
    b.field[i] = context_.version.fields[i];
  }
  LogMessage relation = LogMessage::kInstalledSame;
  // -1: the installed copy is older than this package. 1: it is newer. Any other result counts as
  // the same version.
  switch (CompareVersions(a, b)) {
    case -1: *state = OlderVersionInstalled; relation = LogMessage::kInstalledOlder; break;
    case 1: *state = NewerVersionInstalled; relation = LogMessage::kInstalledNewer; break;
    default: *state = SameVersionInstalled; break;
  }
  std::string shown;
  for (int i = 0; i < 4; ++i) shown += (i ? "." : "") + std::to_string(installed.fields[i]);
  Log(LogMessage::kInstalledVersion, {shown, LogWord(relation)});
  return true;
}

}  // namespace zelvane
