// Expansion of $(name) references over the whole script text, and the XML escaping of the
// values substituted. Pure byte-level logic: no system calls, so it can be tested and
// fuzzed alone. Texts are bytes in the script's encoding ('$', '(', ')', '&', '<', '>' and
// quotes never occur inside a GBK double-byte character).
#pragma once

#include <cstddef>
#include <string>

#include "platform/EngineCodes.h"
#include "script/ValueStore.h"

namespace zelvane {

// Names longer than this are never defined: the lookup fails with SETUP_E_NO_DATA.
constexpr size_t kMaxReferenceName = 127;

// Passes beyond this are taken as a reference cycle that does not grow the text
// (e.g. a value "$(a)" for the name a): SETUP_E_BUFFER_TOO_SMALL.
constexpr int kMaxExpandPasses = 1000;

// Escapes ", ', <, > and & (an & that already starts &amp; &lt; &gt; &quot; &apos; is kept).
// False when text or escaped is null.
bool EscapeXml(const char* text, std::string* escaped);

// Replaces every $(name) in text by the escaped value of name in values, pass after pass
// until a pass finds no "$(". Each pass's text and its terminating NUL must fit into
// capacity bytes (SETUP_E_BUFFER_TOO_SMALL). An undefined name or a "$(" without ")":
// SETUP_E_NO_DATA. *expanded is set only on success.
SetupResult ExpandReferences(const char* text, size_t length, size_t capacity,
                             const ValueStore& values, std::string* expanded);

}  // namespace zelvane
