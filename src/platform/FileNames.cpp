// What a file's name says by itself, judged the same by the setup and the builder: no system
// calls (FileNames.h).
#include "platform/FileNames.h"

#include <cstddef>

namespace zelvane {

bool HasExeExtension(const wchar_t* path) {
  if (!path) return false;
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  }
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p == L'.') dot = p;
  }
  if (!dot) return false;
  static const wchar_t kExe[] = L".exe";
  for (size_t i = 0; i < 4; ++i) {
    wchar_t c = dot[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kExe[i]) return false;
  }
  return dot[4] == L'\0';
}

}  // namespace zelvane
