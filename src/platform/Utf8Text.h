// UTF-8 from the system's wide text: the one conversion the log, the messages of the setup and
// the builder all use. No system calls, so it is the same on every system the code builds for.
#pragma once

#include <string>

namespace zelvane {

// UTF-8 of wide text (UTF-16, or UTF-32 where wchar_t is 32 bits); an unpaired surrogate
// becomes U+FFFD. Null gives "".
std::string Utf8FromWide(const wchar_t* text);
inline std::string Utf8FromWide(const std::wstring& text) { return Utf8FromWide(text.c_str()); }

}  // namespace zelvane
