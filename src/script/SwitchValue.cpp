// The on/off values of a script (SwitchValue.h).
#include "script/SwitchValue.h"

#include <cwctype>

namespace zelvane {

bool ParseSwitchValue(const std::wstring& text, bool* on) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  // Text that is empty or holds only spaces, tabs and line breaks has no word: the result is
  // false, and *on is left as it was.
  if (first == std::wstring::npos) return false;
  const size_t last = text.find_last_not_of(L" \t\r\n");
  std::wstring word;
  // Each character in the trimmed span is lowered with towlower, so "YES" and " Yes\n" both become
  // "yes". White space inside the word stays, so "y es" matches nothing.
  for (size_t i = first; i <= last; ++i) word += static_cast<wchar_t>(std::towlower(text[i]));
  if (word == L"true" || word == L"yes" || word == L"1") {
    *on = true;
    return true;
  }
  if (word == L"false" || word == L"no" || word == L"0") {
    *on = false;
    return true;
  }
  return false;
}

}  // namespace zelvane
