// Folder trees on disk as data: a snapshot maps each relative path to its contents (folders
// end in a backslash and map to nothing), so a whole tree is checked with one comparison.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zelvane::testing {

using DiskTree = std::map<std::wstring, std::string>;

inline void SnapshotInto(const std::wstring& folder, const std::wstring& relative, DiskTree* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\" + relative + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[relative + name + L"\\"] = "";
      SnapshotInto(folder, relative + name + L"\\", out);
    } else {
      std::string bytes;
      ReadBytes(folder + L"\\" + relative + name, &bytes);
      (*out)[relative + name] = bytes;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Everything below folder (given without a trailing backslash).
inline DiskTree Snapshot(const std::wstring& folder) {
  DiskTree tree;
  SnapshotInto(folder, L"", &tree);
  return tree;
}

// The paths below folder alone, sorted; folders end in a backslash.
inline std::vector<std::wstring> TreeListing(const std::wstring& folder) {
  std::vector<std::wstring> paths;
  for (const auto& entry : Snapshot(folder)) paths.push_back(entry.first);
  return paths;
}

}  // namespace zelvane::testing
