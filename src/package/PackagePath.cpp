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

const char* WindowsNameProblem(const std::wstring& name) {
  for (wchar_t c : name) {
    if (c < 0x20) return "holds a control character";
    if (c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' ||
        c == L'|' || c == L'?' || c == L'*') {
      return "holds one of < > : \" / \\ | ? *";
    }
  }
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
    return "ends in a dot or a space";
  }
  // The device is named by what comes before the first dot, spaces at its end aside.
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (base == device) return "is a device name";
  }
  // COM1 to COM9 and LPT1 to LPT9; Windows also counts the superscript digits 1, 2 and 3.
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    const wchar_t digit = base[3];
    if ((digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3) {
      return "is a device name";
    }
  }
  return nullptr;
}

}  // namespace zelvane
