// What the package stage's files share among themselves (PackageStage.cpp, PackageFileWrite.cpp,
// PackageTree.cpp): the lookup key of a path in the package, and small path and log helpers.
// Not for use outside the stage.
#pragma once

#include <cstdint>
#include <string>

#include "package/PackageEntry.h"

namespace zelvane::stage_parts {

// The lookup form of a path inside the package: resolved as Windows resolves it, no leading
// or trailing backslash, upper case as the file system compares names. The reader refuses
// names that end in a dot or space, so two records of one key are one file to the system.
std::wstring FoldedKey(const std::wstring& path);

// Whether key (a FoldedKey) lies below folderKey; everything lies below the root ("").
bool StartsWithFolder(const std::wstring& key, const std::wstring& folderKey);

// The folder of path, ending in a backslash; empty without one.
std::wstring ParentFolder(const std::wstring& path);

// Hands result on; a record whose data fail their check is named in the log first, since an
// action's failure alone does not tell which of a tree's files it was.
uint32_t NamedIfDamaged(const PackageEntry& entry, uint32_t result);

}  // namespace zelvane::stage_parts
