// Damaged packages, many of them, from a fixed seed: the reader must answer false or a
// list whose every record lies within the container, never touch a byte outside it, and
// never run away. Each buffer sits flush against an inaccessible page, once at its end and
// once at its start, so a stray read faults instead of passing unnoticed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"

namespace zelvane {
namespace {

class GuardedBuffer {
 public:
  static constexpr size_t kCapacity = 1 << 20;

  GuardedBuffer() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    // guard | capacity | guard
    total_ = page_ + kCapacity + page_;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT,
                                               PAGE_READWRITE));
    DWORD old = 0;
    if (base_) {
      VirtualProtect(base_, page_, PAGE_NOACCESS, &old);
      VirtualProtect(base_ + page_ + kCapacity, page_, PAGE_NOACCESS, &old);
    }
  }
  ~GuardedBuffer() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  bool ok() const { return base_ != nullptr; }

  // The bytes placed so that the byte after the last one is inaccessible.
  const uint8_t* AgainstEnd(const std::vector<uint8_t>& bytes) {
    uint8_t* p = base_ + page_ + kCapacity - bytes.size();
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  // The bytes placed so that the byte before the first one is inaccessible.
  const uint8_t* AgainstStart(const std::vector<uint8_t>& bytes) {
    uint8_t* p = base_ + page_;
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
  size_t total_ = 0;
};

void CheckOne(GuardedBuffer* guard, const std::vector<uint8_t>& bytes, int* accepted) {
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  for (int placement = 0; placement < 2; ++placement) {
    const uint8_t* data = placement ? guard->AgainstStart(bytes) : guard->AgainstEnd(bytes);
    FileListPackage package(data, length);
    PackageEntryList entries;
    if (!package.ListEntries(&entries)) continue;
    if (placement == 0) ++*accepted;
    for (const PackageEntry& e : entries) {
      // A file in a solid package's blocks is checked when its data are read.
      if (!e.solid) {
        ASSERT_LE(static_cast<uint64_t>(e.offset) + e.size, length);
      }
      if (!e.IsDirectory()) {
        uint64_t handed = 0;
        const PackageReadResult result =
            package.StreamEntryData(e, [&](const uint8_t*, size_t count) {
              handed += count;
              return true;
            });
        if (result == PackageReadResult::kOk) {
          ASSERT_EQ(e.size, handed);
        } else {
          ASSERT_EQ(PackageReadResult::kDamaged, result);
          if (e.size) {
            ASSERT_LT(handed, e.size);
          }
        }
      }
      ASSERT_EQ(std::wstring::npos, e.name.find_first_of(L"\\/"));
      ASSERT_NE(L"..", e.name);
      ASSERT_NE(L".", e.name);
      if (e.IsDirectory() && e.path != e.name) {
        ASSERT_EQ(L'\\', e.path.back());
      }
    }
  }
}

std::vector<std::vector<uint8_t>> Seeds() {
  using N = PackageNode;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(testing::WorkedExample().bytes());
  seeds.push_back(testing::BuildPackage(N::Directory("")));
  seeds.push_back(testing::BuildPackage(N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::File("SetupScript.xml", "<Setup/>"), N::File("e", ""),
                         N::Directory("a", {N::Directory("b", {N::File("c.txt", "ccc")}),
                                            N::Directory("empty")}),
                         N::File("z", "zz")}),
           N::File("r", "root")})));
  PackageNode deep = N::File("leaf", "x");
  for (int i = 0; i < 20; ++i) deep = N::Directory("d", {deep, N::File("s", "s")});
  seeds.push_back(testing::BuildPackage(N::Directory("", {deep})));
  // Solid: files across several small blocks, one kept plain, one empty.
  std::string text;
  for (int i = 0; text.size() < 6000; ++i) text += "block " + std::to_string(i % 17) + "\n";
  std::string noise(70000, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = static_cast<char>(rng());
  seeds.push_back(testing::BuildSolidPackage(
      N::Directory("", {N::Directory("PackageFiles",
                                     {N::File("a.txt", text), N::File("e", ""),
                                      N::Directory("d", {N::File("b.txt", text.substr(100)),
                                                         N::File("m.bin", noise)}),
                                      N::File("c.txt", text.substr(7, 2000))})}),
      1024));
  return seeds;
}

uint32_t Interesting(std::mt19937* rng, uint32_t length) {
  const uint32_t values[] = {0,          1,          4,          8,          9,
                             13,         21,         0x80,       259,        260,
                             length - 1, length,     length + 1, length / 2, 0x7FFFFFFF,
                             0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
  return values[(*rng)() % (sizeof(values) / sizeof(values[0]))];
}

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937* rng) {
  std::vector<uint8_t> b = seed;
  const int edits = 1 + static_cast<int>((*rng)() % 4);
  for (int i = 0; i < edits && !b.empty(); ++i) {
    const size_t at = (*rng)() % b.size();
    switch ((*rng)() % 6) {
      case 0:
        b[at] ^= static_cast<uint8_t>(1u << ((*rng)() % 8));
        break;
      case 1:
        b[at] = static_cast<uint8_t>((*rng)());
        break;
      case 2:
      case 3: {
        if (b.size() < 4) break;
        const size_t pos = at % (b.size() - 3);
        const uint32_t v = (*rng)() % 2 ? Interesting(rng, static_cast<uint32_t>(b.size()))
                                        : static_cast<uint32_t>((*rng)() % (b.size() + 16));
        for (int k = 0; k < 4; ++k) b[pos + k] = static_cast<uint8_t>(v >> (8 * k));
        break;
      }
      case 4:
        b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>((*rng)() % (at + 1)));
        break;
      default:
        b.resize(at);
        break;
    }
  }
  return b;
}

TEST(FileListPackageFuzzTest, DamagedPackagesAreRefusedOrListedSafely) {
  GuardedBuffer guard;
  ASSERT_TRUE(guard.ok());
  std::mt19937 rng(0x5eed1234);
  const std::vector<std::vector<uint8_t>> seeds = Seeds();
  for (const auto& seed : seeds) ASSERT_FALSE(seed.empty());

  const auto start = std::chrono::steady_clock::now();
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::vector<uint8_t> bytes = Mutate(seeds[i % seeds.size()], &rng);
    CheckOne(&guard, bytes, &accepted);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "case " << i;
      return;
    }
  }
  // Damage away from the index leaves packages readable; the run proves both paths.
  EXPECT_GT(accepted, 100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(FileListPackageFuzzTest, RandomBytesBehindAValidTrailerAreRefusedOrListedSafely) {
  GuardedBuffer guard;
  ASSERT_TRUE(guard.ok());
  std::mt19937 rng(77);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> bytes((rng)() % 200);
    // Small values so that counts, lengths and ranges often look plausible.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 40);
    testing::PackageBytes p(bytes);
    if (rng() % 2) p.Listing(static_cast<uint32_t>(rng() % 8), static_cast<uint32_t>(rng() % 4));
    p.Trailer();
    CheckOne(&guard, p.bytes(), &accepted);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zelvane
