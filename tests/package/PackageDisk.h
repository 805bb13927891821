// Folder trees on disk as data, for the extraction tests: a snapshot maps each relative
// path to its contents (folders end in a backslash and map to nothing), so a whole
// extraction is checked with one comparison.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "package/PackageNode.h"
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

// What extracting a tree of ASCII names must leave on disk.
inline void ExpectedInto(const PackageNode& directory, const std::wstring& relative,
                         DiskTree* out) {
  for (const PackageNode& child : directory.children) {
    const std::wstring name(child.name.begin(), child.name.end());
    if (child.directory) {
      (*out)[relative + name + L"\\"] = "";
      ExpectedInto(child, relative + name + L"\\", out);
    } else {
      (*out)[relative + name] = child.data;
    }
  }
}

inline DiskTree Expected(const PackageNode& root) {
  DiskTree tree;
  ExpectedInto(root, L"", &tree);
  return tree;
}

// Same paths, and the same bytes in every file; reports sizes rather than contents.
inline void ExpectTree(const DiskTree& expected, const DiskTree& actual) {
  std::vector<std::wstring> expectedPaths;
  std::vector<std::wstring> actualPaths;
  for (const auto& item : expected) expectedPaths.push_back(item.first);
  for (const auto& item : actual) actualPaths.push_back(item.first);
  ASSERT_EQ(expectedPaths, actualPaths);
  for (const auto& item : expected) {
    const std::string& got = actual.at(item.first);
    EXPECT_TRUE(item.second == got) << ToUtf8(item.first) << ": expected " << item.second.size()
                                    << " bytes, found " << got.size();
  }
}

}  // namespace zelvane::testing
