// Owns the one resolution of a path as Windows reads it, and the rule for names Windows
// cannot create (PackagePath.h).
#include "package/PackagePath.h"

namespace zelvane {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDrive(const std::wstring& component) {
  return component.size() == 2 && component[1] == L':' &&
         ((component[0] >= L'A' && component[0] <= L'Z') || (component[0] >= L'a' && component[0] <= L'z'));
}

}  // namespace

// Walks the text once, cutting it at every separator. Example: "C:\a\..\..\b" keeps "C:" as its
// root and drops "a". The second ".." finds only the root left, so it sets escapes, and the result
// is the components "C:" and "b".
ResolvedPath ResolvePath(const std::wstring& path) {
  ResolvedPath resolved;
  size_t i = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    resolved.lead = L"\\\\";
    i = 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    resolved.lead = L"\\";
    i = 1;
  }
  // Taken before the loop because the trimming of trailing dots and spaces below depends on it.
  const bool trailingSeparator = !path.empty() && IsSeparator(path.back());
  bool first = true;
  // Uses "<=" so that the part after the last separator is visited too. For an empty path or a
  // trailing separator that part is empty and is skipped.
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring part = path.substr(i, end - i);
    const bool last = end >= path.size();
    i = end + 1;
    // Windows drops the dots and spaces that end the last name, "." and ".." aside.
    if (last && !trailingSeparator && part != L"." && part != L"..") {
      while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
    }
    // Empty parts come from runs of separators or a trailing one, so skipping them folds each run
    // into one.
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (resolved.components.size() > resolved.rootComponents) {
        resolved.components.pop_back();
      } else {
        resolved.escapes = true;
      }
      continue;
    }
    resolved.components.push_back(part);
    // A drive is root only as the first component of a path without a lead, so "\C:" is an
    // ordinary name.
    if (first && resolved.lead.empty() && IsDrive(part)) resolved.rootComponents = 1;
    // For a UNC path the server and share both become root. So "\\srv\share\.." keeps both and
    // sets escapes.
    if (resolved.lead == L"\\\\" && resolved.components.size() <= 2) {
      resolved.rootComponents = resolved.components.size();
    }
    first = false;
  }
  return resolved;
}

std::wstring JoinedComponents(const ResolvedPath& resolved) {
  std::wstring out;
  for (size_t k = 0; k < resolved.components.size(); ++k) {
    if (k) out += L'\\';
    out += resolved.components[k];
  }
  return out;
}

std::wstring NormalizePathText(const std::wstring& path) {
  const ResolvedPath resolved = ResolvePath(path);
  return resolved.lead + JoinedComponents(resolved);
}
bool PathInFolder(const std::wstring& folder, const std::wstring& path, SameNameRule sameName,
                  std::wstring* relative) {
  const ResolvedPath root = ResolvePath(folder);
  const ResolvedPath full = ResolvePath(path);
  // Different leads never match: a UNC path never lies in a drive folder, nor a rooted one in a
  // relative one.
  if (root.lead != full.lead || full.components.size() < root.components.size()) return false;
  for (size_t k = 0; k < root.components.size(); ++k) {
    if (!sameName(root.components[k], full.components[k])) return false;
  }
  if (relative) {
    relative->clear();
    // Starts where the folder's components end, so a path equal to the folder gives "".
    for (size_t k = root.components.size(); k < full.components.size(); ++k) {
      if (!relative->empty()) *relative += L'\\';
      *relative += full.components[k];
    }
  }
  return true;
}

// Checks characters first, then the ending, then device names, and returns the first problem
// found.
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
  // Upper-cases ASCII letters only, so "Con .txt" gives the base "CON" and matches.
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
  // Null here means none of the checks above found a problem.
  return nullptr;
}

}  // namespace zelvane
