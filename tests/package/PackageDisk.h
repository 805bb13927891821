// Folder trees on disk as data, for the extraction tests: what a package tree must leave on
// disk, compared with a snapshot (support/DiskTree.h) of what it did leave, in one go.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/PackageNode.h"
#include "support/DiskTree.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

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
