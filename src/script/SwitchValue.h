// The on/off values of a script: "true", "yes", "1" and "false", "no", "0", in any letter
// case, spaces around ignored. One reading for the setup and for the builder's check.
#pragma once

#include <string>

namespace zelvane {

// True when text is one of the words; *on then says which.
bool ParseSwitchValue(const std::wstring& text, bool* on);

}  // namespace zelvane
