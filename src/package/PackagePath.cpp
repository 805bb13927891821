#include "package/PackagePath.h"

#include <vector>

namespace zelvane {

std::wstring NormalizePathText(const std::wstring& path) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  std::wstring lead;
  size_t i = 0;
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    lead = L"\\\\";
    i = 2;
  } else if (!path.empty() && separator(path[0])) {
    lead = L"\\";
    i = 1;
  }
  std::vector<std::wstring> parts;
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !separator(path[end])) ++end;
    const std::wstring part = path.substr(i, end - i);
    if (part == L"..") {
      if (parts.size() > 1) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::wstring out = lead;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += L'\\';
    out += parts[k];
  }
  return out;
}

}  // namespace zelvane
