// The plan of a tree's runs: where a tree's files split into runs of whole blocks that can
// be installed side by side. Arithmetic on the package's listing only, no system calls.
#include "package/PackageRuns.h"

#include <cstdint>

namespace zelvane {

std::vector<size_t> LaneStarts(const std::vector<const PackageEntry*>& files,
                               const std::vector<SolidBlock>& blocks, unsigned lanes) {
  std::vector<size_t> starts{0};
  uint32_t first = UINT32_MAX;
  uint32_t last = 0;
  for (const PackageEntry* entry : files) {
    if (!entry->solid || entry->block >= blocks.size()) continue;
    if (first == UINT32_MAX) first = entry->block;
    last = entry->block;
  }
  if (first == UINT32_MAX || last <= first || lanes < 2) return starts;
  uint64_t all = 0;
  for (uint32_t b = first; b <= last; ++b) all += blocks[b].size;
  // Each boundary is the block start nearest to its share of the bytes.
  std::vector<uint32_t> boundaries;
  uint64_t ahead = 0;
  uint32_t b = first + 1;
  for (unsigned lane = 1; lane < lanes && b <= last; ++lane) {
    const uint64_t target = all * lane / lanes;
    uint64_t best = UINT64_MAX;
    uint32_t at = b;
    uint64_t sum = ahead;
    for (uint32_t c = b; c <= last; ++c) {
      sum += blocks[c - 1].size;
      const uint64_t gap = sum > target ? sum - target : target - sum;
      if (gap >= best) break;
      best = gap;
      at = c;
    }
    for (uint32_t c = b; c <= at; ++c) ahead += blocks[c - 1].size;
    boundaries.push_back(at);
    b = at + 1;
  }
  for (uint32_t boundary : boundaries) {
    for (size_t i = starts.back() + 1; i < files.size(); ++i) {
      if (files[i]->solid && files[i]->block >= boundary) {
        starts.push_back(i);
        break;
      }
    }
  }
  return starts;
}

}  // namespace zelvane
