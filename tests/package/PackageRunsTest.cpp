// A tree installed in several runs side by side, on the real file system: where the runs
// split, the tree they leave, and, with the runs put in order by the test seam, that the runs
// after a failed one stop and that the first failure in package order is the one reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "PackageBytes.h"
#include "PackageDisk.h"
#include "package/PackageRuns.h"
#include "package/PackageStage.h"
#include "platform/EngineCodes.h"
#include "platform/FileServices.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

TEST(LaneStartsTest, RunsStartAtTheBlocksThatShareTheBytes) {
  const PackageEntry dir = [] {
    PackageEntry e;
    e.flags = kPackageDirectoryFlag;
    return e;
  }();
  const PackageEntry plain;
  auto in = [](uint32_t block) {
    PackageEntry e;
    e.solid = true;
    e.block = block;
    return e;
  };
  const PackageEntry b0 = in(0), b1 = in(1), b2 = in(2), b3 = in(3);
  auto blocks = [](std::vector<uint32_t> sizes) {
    std::vector<SolidBlock> out;
    for (uint32_t size : sizes) out.push_back({0, size / 4, size});
    return out;
  };
  struct Case {
    const char* what;
    std::vector<const PackageEntry*> files;
    std::vector<SolidBlock> blocks;
    unsigned lanes;
    std::vector<size_t> starts;
  };
  const Case cases[] = {
      {"one block", {&b0, &b0, &b0}, blocks({64, 64}), 3, {0}},
      {"no compressed files", {&plain, &dir, &plain}, blocks({64, 64}), 3, {0}},
      {"one lane allowed", {&b0, &b1, &b2}, blocks({64, 64, 33}), 1, {0}},
      {"a lane per block", {&b0, &b0, &b1, &b2}, blocks({64, 64, 33}), 3, {0, 2, 3}},
      {"two lanes: the even split", {&b0, &b0, &b1, &b2}, blocks({64, 64, 33}), 2, {0, 2}},
      {"folders and plain files go with the files before them",
       {&dir, &b0, &plain, &dir, &b1, &plain}, blocks({64, 64}), 2, {0, 4}},
      {"a file running on through a block", {&b0, &b2, &b3}, blocks({10, 10, 10, 10}), 3, {0, 1, 2}},
      {"a large first block", {&b0, &b1, &b2, &b3}, blocks({100, 1, 1, 1}), 2, {0, 1}},
      {"only the blocks the files lie in count", {&b2, &b3}, blocks({100, 100, 5, 5}), 2, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.starts, LaneStarts(c.files, c.blocks, c.lanes)) << c.what;
  }
}

// Files in blocks of 1 MiB: each of the three fills two blocks, so each gets a lane.
N LaneTree() {
  return N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::File("c.bin", Pattern(2 << 20, 7)), N::File("b.bin", Pattern(2 << 20, 6)),
                         N::Directory("sub", {N::File("a.bin", Pattern(2 << 20, 5))})})});
}

TEST_F(InstallFixture, FilesOfSeveralBlocksAreWrittenSideBySideAsOneAfterTheOther) {
  Attach(LaneTree(), true);
  {
    FileListPackage listed(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    PackageEntryList entries;
    ASSERT_TRUE(listed.ListEntries(&entries));
    ASSERT_EQ(3u, listed.ReadLanes());
    std::vector<const PackageEntry*> files;
    for (const PackageEntry& entry : entries) files.push_back(&entry);
    ASSERT_EQ(3u, LaneStarts(files, listed.blocks(), 3).size());
  }
  const testing::DiskTree expected = testing::Expected(LaneTree().children[0]);
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles", target_.path() + L"\\", nullptr));
  testing::ExpectTree(expected, testing::Snapshot(target_.path()));

  // Again over the installed files, some of them changed, one read-only: replaced whole.
  ASSERT_TRUE(testing::WriteBytes(target_ / L"sub\\a.bin", "changed"));
  ASSERT_TRUE(testing::WriteBytes(target_ / L"c.bin", "changed too"));
  SetFileAttributesW((target_ / L"c.bin").c_str(), FILE_ATTRIBUTE_READONLY);
  uint64_t last = 0;
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles", target_.path() + L"\\",
                                   [&](uint64_t done, uint64_t total) {
                                     EXPECT_LE(last, done);
                                     EXPECT_EQ(6u << 20, total);
                                     last = done;
                                   }));
  EXPECT_EQ(6u << 20, last);
  testing::ExpectTree(expected, testing::Snapshot(target_.path()));
}

TEST_F(InstallFixture, SideBySideTheFirstFailureInPackageOrderIsReported) {
  std::vector<uint8_t> bytes = testing::BuildSolidPackage(LaneTree(), 1u << 20);
  PackageEntryList entries;
  {
    FileListPackage listed(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(listed.ListEntries(&entries));
    // Damage in the last block: the last lane's file.
    const SolidBlock& last = listed.blocks().back();
    bytes[last.offset + last.compressedSize / 2] ^= 1;
  }
  std::wstring firstFile, lastFile;
  for (const PackageEntry& entry : entries) {
    if (entry.IsDirectory()) continue;
    if (firstFile.empty()) firstFile = entry.path.substr(entry.path.find(L'\\', 1) + 1);
    lastFile = entry.path.substr(entry.path.find(L'\\', 1) + 1);
  }
  testing::StreamedPackageSource source(bytes);
  PackageStage stage;
  ASSERT_TRUE(stage.Attach(&source, extraction_.path() + L"\\"));

  // Alone, the damage fails the tree; the files before it are written whole all the same.
  ASSERT_TRUE(CreateDirectoryW((target_ / L"one").c_str(), nullptr));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
            stage.InstallTree(L"PackageFiles", target_ / L"one\\", nullptr));
  EXPECT_EQ(testing::Expected(LaneTree())[L"PackageFiles\\" + firstFile],
            testing::Bytes(target_ / (L"one\\" + firstFile)));
  EXPECT_FALSE(testing::FileExists(target_ / (L"one\\" + lastFile)));

  // With the first file's place taken by a folder, that failure comes first.
  ASSERT_TRUE(CreateDirectoryW((target_ / L"two").c_str(), nullptr));
  ASSERT_EQ(0u, CreateDirectoryChain((target_ / (L"two\\" + firstFile + L"\\")).c_str()));
  EXPECT_EQ(static_cast<uint32_t>(SETUP_E_INVALID_ARG),
            stage.InstallTree(L"PackageFiles", target_ / L"two\\", nullptr));
}

// The runs of a tree put in an order by the test seam: the held runs wait, before they read
// their first block, until the awaited run has ended. Without the hold the runs race, and a
// failure may come first or last by chance.
class HeldRuns {
 public:
  HeldRuns(std::initializer_list<unsigned> held, unsigned awaited) : held_(held), awaited_(awaited) {
    ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    current_ = this;
    SetTreeRunHookForTesting(&HeldRuns::Hook);
  }
  ~HeldRuns() {
    SetTreeRunHookForTesting(nullptr);
    current_ = nullptr;
    CloseHandle(ended_);
  }
  HeldRuns(const HeldRuns&) = delete;
  HeldRuns& operator=(const HeldRuns&) = delete;
  // Whether every held run waited for the awaited one, and none gave up waiting.
  bool keptOrder() const { return waited_ == held_.size() && !timedOut_; }

 private:
  static void Hook(unsigned run, bool finished) {
    HeldRuns* self = current_;
    if (!self) return;
    if (finished) {
      if (run == self->awaited_) SetEvent(self->ended_);
      return;
    }
    if (std::find(self->held_.begin(), self->held_.end(), run) == self->held_.end()) return;
    if (WaitForSingleObject(self->ended_, 30000) == WAIT_OBJECT_0) {
      ++self->waited_;
    } else {
      self->timedOut_ = true;
    }
  }

  static inline HeldRuns* current_ = nullptr;
  std::vector<unsigned> held_;
  unsigned awaited_;
  HANDLE ended_ = nullptr;
  std::atomic<size_t> waited_{0};
  std::atomic<bool> timedOut_{false};
};

// LaneTree's package with the first file's place taken by a folder, and its last block
// damaged when asked: the first run fails at once, the last one at its file.
struct FailingRuns {
  std::vector<uint8_t> bytes;
  std::vector<std::wstring> files;  // below PackageFiles, in package order: one per run
};
FailingRuns LaneTreeFailing(bool damageLastBlock) {
  FailingRuns out;
  out.bytes = testing::BuildSolidPackage(LaneTree(), 1u << 20);
  FileListPackage listed(out.bytes.data(), static_cast<uint32_t>(out.bytes.size()));
  PackageEntryList entries;
  EXPECT_TRUE(listed.ListEntries(&entries));
  EXPECT_EQ(3u, listed.ReadLanes());
  for (const PackageEntry& entry : entries) {
    if (!entry.IsDirectory()) out.files.push_back(entry.path.substr(entry.path.find(L'\\', 1) + 1));
  }
  if (damageLastBlock) {
    const SolidBlock& last = listed.blocks().back();
    out.bytes[last.offset + last.compressedSize / 2] ^= 1;
  }
  return out;
}

TEST_F(InstallFixture, RunsAfterAFailedOneWriteNothingOnceItHasFailed) {
  const FailingRuns failing = LaneTreeFailing(false);
  ASSERT_EQ(3u, failing.files.size());
  testing::StreamedPackageSource source(failing.bytes);
  PackageStage stage;
  ASSERT_TRUE(stage.Attach(&source, extraction_.path() + L"\\"));
  ASSERT_EQ(0u, CreateDirectoryChain((target_ / (failing.files[0] + L"\\")).c_str()));

  HeldRuns order({1, 2}, 0);
  EXPECT_EQ(static_cast<uint32_t>(SETUP_E_INVALID_ARG),
            stage.InstallTree(L"PackageFiles", target_.path() + L"\\", nullptr));
  EXPECT_TRUE(order.keptOrder());
  EXPECT_TRUE(testing::DirectoryExists(target_ / failing.files[0]));
  for (size_t i = 1; i < failing.files.size(); ++i) {
    EXPECT_FALSE(testing::FileExists(target_ / failing.files[i])) << testing::ToUtf8(failing.files[i]);
  }
}

TEST_F(InstallFixture, TheFirstRunsFailureIsReportedThoughALaterRunFailedBefore) {
  const FailingRuns failing = LaneTreeFailing(true);
  ASSERT_EQ(3u, failing.files.size());
  testing::StreamedPackageSource source(failing.bytes);
  PackageStage stage;
  ASSERT_TRUE(stage.Attach(&source, extraction_.path() + L"\\"));

  // Alone, the damage in the last run is what fails the tree.
  {
    ASSERT_TRUE(CreateDirectoryW((target_ / L"alone").c_str(), nullptr));
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
              stage.InstallTree(L"PackageFiles", target_ / L"alone\\", nullptr));
  }
  // The first run fails too, but only after the last one has: its failure comes first in
  // package order all the same.
  ASSERT_TRUE(CreateDirectoryW((target_ / L"both").c_str(), nullptr));
  ASSERT_EQ(0u, CreateDirectoryChain((target_ / (L"both\\" + failing.files[0] + L"\\")).c_str()));
  HeldRuns order({0}, 2);
  EXPECT_EQ(static_cast<uint32_t>(SETUP_E_INVALID_ARG),
            stage.InstallTree(L"PackageFiles", target_ / L"both\\", nullptr));
  EXPECT_TRUE(order.keptOrder());
  EXPECT_FALSE(testing::FileExists(target_ / (L"both\\" + failing.files[2])));
}

}  // namespace
}  // namespace zelvane
