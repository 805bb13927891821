// The few texts the setup shows in words of its own, not the script's: when the script
// cannot be trusted (a damaged package) or does not say (the line over an undo). In the
// three languages the setup speaks, chosen by language code; English for any other.
#pragma once

#include <cstdint>

namespace zelvane {

const wchar_t* SetupTitleText(int32_t languageCode);
const wchar_t* DamagedPackageText(int32_t languageCode);
const wchar_t* UndoingText(int32_t languageCode);

}  // namespace zelvane
