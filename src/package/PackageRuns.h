// The plan of a tree's runs: where the files of a tree, in package order, split into runs
// that can be installed side by side. No system calls; the native builder's core holds it.
#pragma once

#include <cstddef>
#include <vector>

#include "package/PackageEntry.h"
#include "package/SolidBlockReader.h"

namespace zelvane {

// Where a tree's files (in package order) split into runs that can be installed side by
// side, at most `lanes` of them: the index of each run's first file, the first run's (0)
// included. Runs start at block boundaries chosen to share the decompressed bytes of the
// blocks the files lie in evenly; files in one block (or none) make one run.
std::vector<size_t> LaneStarts(const std::vector<const PackageEntry*>& files,
                               const std::vector<SolidBlock>& blocks, unsigned lanes);

}  // namespace zelvane
