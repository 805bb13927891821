// Where the setup dialog finds its banner picture: a file of the package's payload, relative to
// the extraction folder (BannerPath.h).
#include "script/BannerPath.h"

#include <cwctype>

namespace zelvane {

std::wstring BannerFileFor(bool defined, const std::wstring& value,
                           const std::wstring& packageFolder) {
  if (!defined) return kBannerPath;
  std::wstring folder = packageFolder;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty() || value.size() <= folder.size()) return std::wstring();
  for (size_t i = 0; i < folder.size(); ++i) {
    wchar_t a = value[i], b = folder[i];
    if (a == L'/') a = L'\\';
    if (b == L'/') b = L'\\';
    if (std::towupper(a) != std::towupper(b)) return std::wstring();
  }
  size_t start = folder.size();
  if (value[start] != L'\\' && value[start] != L'/') return std::wstring();
  while (start < value.size() && (value[start] == L'\\' || value[start] == L'/')) ++start;
  std::wstring relative = value.substr(start);
  // Only what the package holds is shown: no way up and out of the extraction folder.
  size_t begin = 0;
  while (begin <= relative.size()) {
    size_t end = relative.find_first_of(L"\\/", begin);
    if (end == std::wstring::npos) end = relative.size();
    if (relative.compare(begin, end - begin, L"..") == 0) return std::wstring();
    begin = end + 1;
  }
  if (relative.empty() || relative.back() == L'\\' || relative.back() == L'/') return std::wstring();
  return relative;
}

}  // namespace zelvane
