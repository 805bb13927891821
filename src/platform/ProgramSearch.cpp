// Where a program named without a folder is looked for (ProgramSearch.h).
#include "platform/ProgramSearch.h"

namespace zelvane {

namespace {

// The folder in the form in which two spellings compare: without a closing backslash,
// ASCII letters in upper case.
std::wstring FolderKey(std::wstring folder) {
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  for (wchar_t& c : folder) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  }
  return folder;
}

bool IsAbsoluteFolder(const std::wstring& folder) {
  const bool drive = folder.size() >= 3 &&
                     ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
                     folder[1] == L':' && folder[2] == L'\\';
  const bool share = folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
  return drive || share;
}

std::wstring Unquoted(const std::wstring& entry) {
  std::wstring out;
  for (wchar_t c : entry) {
    if (c != L'"') out += c;
  }
  const size_t first = out.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = out.find_last_not_of(L' ');
  return out.substr(first, last - first + 1);
}

}  // namespace

bool IsBareProgramName(const std::wstring& name) {
  return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring ProgramSearchPath(const std::wstring& systemFolder, const std::wstring& windowsFolder,
                               const std::wstring& pathVariable,
                               const std::vector<std::wstring>& excluded) {
  std::vector<std::wstring> taken;
  for (const std::wstring& folder : excluded) {
    if (!folder.empty()) taken.push_back(FolderKey(folder));
  }
  std::wstring out;
  auto add = [&](const std::wstring& folder) {
    // A ';' inside a folder would split it in two for the search.
    if (!IsAbsoluteFolder(folder) || folder.find(L';') != std::wstring::npos) return;
    const std::wstring key = FolderKey(folder);
    for (const std::wstring& other : taken) {
      if (other == key) return;
    }
    taken.push_back(key);
    if (!out.empty()) out += L';';
    out += folder;
  };
  add(systemFolder);
  add(windowsFolder);
  // PATH's entries end at ';' outside quotes.
  std::wstring entry;
  bool quoted = false;
  for (size_t i = 0; i <= pathVariable.size(); ++i) {
    const wchar_t c = i < pathVariable.size() ? pathVariable[i] : L';';
    if (c == L'"') quoted = !quoted;
    if (c == L';' && !quoted) {
      add(Unquoted(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  return out;
}

}  // namespace zelvane
