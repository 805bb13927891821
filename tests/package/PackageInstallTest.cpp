// Installing straight from a package into place, on the real file system: trees and single
// files written once each, existing files replaced whole through a file beside them, the
// rules of the copy kept (versions, attributes), and a full volume leaving the old file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

#include "PackageBytes.h"
#include "PackageDisk.h"
#include "package/PackagePath.h"
#include "package/PackageRuns.h"
#include "package/PackageStage.h"
#include "platform/EngineCodes.h"
#include "platform/FileServices.h"
#include "platform/LinkGuard.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

using N = PackageNode;
using testing::TempDir;

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

N ProductTree() {
  return N::Directory(
      "", {N::Directory(
              "PackageFiles",
              {N::File("SetupScript.xml", "<?xml version=\"1.0\"?><Config/>"),
               N::Directory("App 2.0",
                            {N::File("LICENSE", "terms"), N::File("empty.txt", ""),
                             N::File("big.bin", Pattern(3 * kPackageWriteChunk + 17, 1)),
                             N::Directory("bin.x64", {N::File("tool.exe", "MZ tool"),
                                                      N::Directory("plugins")}),
                             N::Directory("data", {N::Directory("deep", {N::File("a.dat", "a")})})}),
               N::Directory("Other", {N::File("other.txt", "other")})})});
}

// A package in memory, attached to an extraction folder of the test's own.
class InstallFixture : public ::testing::Test {
 protected:
  // A solid package gets blocks of 1 MiB, so that big files cross block boundaries.
  void Attach(const N& root, bool solid = false) {
    bytes_ = solid ? testing::BuildSolidPackage(root, 1u << 20) : testing::BuildPackage(root);
    ASSERT_FALSE(bytes_.empty());
    source_.reset(new testing::StreamedPackageSource(bytes_));
    ASSERT_TRUE(stage_.Attach(source_.get(), extraction_.path() + L"\\"));
  }
  std::wstring Root() const { return extraction_.path() + L"\\"; }

  TempDir extraction_;
  TempDir target_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<testing::StreamedPackageSource> source_;
  PackageStage stage_;
};

TEST_F(InstallFixture, TreeLeavesExactlyThePackagesTreeAndWritesNothingElsewhere) {
  Attach(ProductTree());
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles\\App 2.0", target_.path() + L"\\",
                                   [&](uint64_t done, uint64_t total) {
                                     reports.emplace_back(done, total);
                                   }));
  testing::ExpectTree(testing::Expected(ProductTree().children[0].children[1]),
                      testing::Snapshot(target_.path()));
  EXPECT_TRUE(testing::Snapshot(extraction_.path()).empty());

  // Progress by bytes: from 0 to the tree's total, never backwards.
  const uint64_t total = 5 + 0 + 3 * kPackageWriteChunk + 17 + 7 + 1;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(0u, reports.front().first);
  EXPECT_EQ(total, reports.back().first);
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_LE(reports[i - 1].first, reports[i].first);
    EXPECT_EQ(total, reports[i].second);
  }
  EXPECT_GT(reports.size(), 4u);  // the large file moves the count inside itself
  // Read in bounded pieces, never as a whole.
  EXPECT_LE(source_->largestRead, static_cast<size_t>(kPackageWriteChunk));
}

TEST_F(InstallFixture, ThePackagesWholeRootAndPathsWrittenAsWindowsReadsThem) {
  Attach(ProductTree());
  // The script's usual form: $(srcroot) (ending in a backslash) then "\PackageFiles\...".
  std::wstring relative;
  ASSERT_TRUE(stage_.InPackage(Root() + L"\\packagefiles/./App 2.0\\\\bin.x64\\..\\LICENSE",
                               &relative));
  EXPECT_EQ(L"packagefiles\\App 2.0\\LICENSE", relative);
  EXPECT_FALSE(stage_.InPackage(extraction_.path() + L"x\\PackageFiles\\a", &relative));
  EXPECT_FALSE(stage_.InPackage(L"C:\\windows\\system32\\cmd.exe", &relative));

  ASSERT_EQ(0u, stage_.InstallFile(relative, target_ / L"LICENSE", false, nullptr));
  EXPECT_EQ("terms", testing::Bytes(target_ / L"LICENSE"));
  ASSERT_TRUE(stage_.InPackage(Root(), &relative));
  ASSERT_EQ(0u, stage_.InstallTree(relative, target_ / L"all\\", nullptr));
  testing::ExpectTree(testing::Expected(ProductTree()), testing::Snapshot(target_ / L"all"));
}

TEST_F(InstallFixture, MissingSourcesAndFolderMixUpsGiveTheCopysCodes) {
  Attach(ProductTree());
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t result;
  };
  CreateDirectoryW((target_ / L"taken").c_str(), nullptr);
  const Case cases[] = {
      {"file not in the package", ERROR_FILE_NOT_FOUND,
       stage_.InstallFile(L"PackageFiles\\nothing.txt", target_ / L"n.txt", false, nullptr)},
      {"file names a folder", SETUP_E_INVALID_ARG,
       stage_.InstallFile(L"PackageFiles\\App 2.0", target_ / L"f", false, nullptr)},
      {"destination is a folder", SETUP_E_INVALID_ARG,
       stage_.InstallFile(L"PackageFiles\\Other\\other.txt", target_ / L"taken", false, nullptr)},
      {"tree not in the package", ERROR_FILE_NOT_FOUND,
       stage_.InstallTree(L"PackageFiles\\Nowhere", target_.path() + L"\\", nullptr)},
      {"tree names a file", SETUP_E_INVALID_ARG,
       stage_.InstallTree(L"PackageFiles\\Other\\other.txt", target_.path() + L"\\", nullptr)},
      {"tree of an empty folder", 0,
       stage_.InstallTree(L"PackageFiles\\App 2.0\\bin.x64\\plugins", target_ / L"p\\", nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.result) << c.what;
}

TEST_F(InstallFixture, AnExistingFileIsReplacedWholeWhateverItsAttributes) {
  Attach(ProductTree());
  const std::wstring destination = target_ / L"other.txt";
  ASSERT_TRUE(testing::WriteBytes(destination, "the old file, longer than the new one"));
  SetFileAttributesW(destination.c_str(),
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // A file left beside it by a run that was ended half-way is written over.
  ASSERT_TRUE(testing::WriteBytes(destination + L"~zlvnew", "torn"));

  ASSERT_EQ(0u, stage_.InstallFile(L"PackageFiles\\Other\\other.txt", destination, false, nullptr));
  EXPECT_EQ("other", testing::Bytes(destination));
  EXPECT_EQ(0u, GetFileAttributesW(destination.c_str()) &
                    (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
}

TEST_F(InstallFixture, VersionComparisonReadsTheWrittenFile) {
  const std::string v2000 = testing::HelperBytes(L"zl_ver_2000.dll");
  const std::string v2001 = testing::HelperBytes(L"zl_ver_2001.dll");
  ASSERT_NE("<unreadable>", v2000);
  ASSERT_NE("<unreadable>", v2001);
  Attach(N::Directory("", {N::Directory("PackageFiles", {N::File("lib.dll", v2000)})}));
  const std::wstring destination = target_ / L"lib.dll";

  // Older than what is installed: the installed file stays, and so does nothing else.
  ASSERT_TRUE(testing::WriteBytes(destination, v2001));
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, true, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2001);
  EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
  // Without the comparison, or over an older file, it is replaced.
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, false, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2000);
  ASSERT_TRUE(testing::WriteBytes(destination, "no version at all"));
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, true, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2000);
}

TEST_F(InstallFixture, WholeExtractionWritesEveryRecordOnce) {
  Attach(ProductTree());
  ASSERT_EQ(0u, stage_.ExtractOne(L"\\PACKAGEFILES\\setupscript.xml"));
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "<?xml version=\"1.0\"?><Config/>"}},
                      testing::Snapshot(extraction_.path()));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), stage_.ExtractOne(L"\\PackageFiles\\Missing.xml"));
  EXPECT_FALSE(stage_.extractedAll());
  ASSERT_EQ(0u, stage_.ExtractAll());
  EXPECT_TRUE(stage_.extractedAll());
  testing::ExpectTree(testing::Expected(ProductTree()), testing::Snapshot(extraction_.path()));
  EXPECT_TRUE(stage_.MentionedIn(L"/x \"" + extraction_.path() + L"\\\\PackageFiles\\a.reg\""));
  EXPECT_FALSE(stage_.MentionedIn(L"C:\\Other\\PackageFiles\\a.reg"));
}

// A volume of 1 MiB (a tmpfs the test run mounts, seen through Wine's drive Z:).
std::wstring SmallVolume() {
  const char* unixPath = std::getenv("ZELVANE_SMALL_VOLUME");
  if (!unixPath || !*unixPath) return L"";
  std::wstring path = L"Z:" + testing::FromUtf8(unixPath);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return testing::DirectoryExists(path) ? path : L"";
}

TEST_F(InstallFixture, AFullVolumeFailsWithTheSystemsErrorAndKeepsTheOldFile) {
  const std::wstring volume = SmallVolume();
  if (volume.empty()) GTEST_SKIP() << "no small volume mounted for this run";
  for (bool solid : {false, true}) {
  SCOPED_TRACE(solid ? "solid package" : "plain package");
  Attach(N::Directory("", {N::Directory("PackageFiles", {N::File("huge.bin", Pattern(3 << 20, 2)),
                                                         N::File("small.txt", "new")})}),
         solid);
  const std::wstring folder = volume + L"\\" + testing::FromUtf8(std::to_string(GetCurrentProcessId()));
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring destination = folder + L"\\huge.bin";
  ASSERT_TRUE(testing::WriteBytes(destination, "old and whole"));

  EXPECT_EQ(static_cast<uint32_t>(ERROR_DISK_FULL),
            stage_.InstallFile(L"PackageFiles\\huge.bin", destination, false, nullptr));
  EXPECT_EQ("old and whole", testing::Bytes(destination));
  EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
  // A new file that does not fit is not left behind half-written either.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_DISK_FULL),
            stage_.InstallFile(L"PackageFiles\\huge.bin", folder + L"\\new.bin", false, nullptr));
  EXPECT_FALSE(testing::FileExists(folder + L"\\new.bin"));
  // What fits still goes in.
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\small.txt", folder + L"\\small.txt", false, nullptr));
  testing::RemoveTree(folder);
  }
}

TEST_F(InstallFixture, ASolidPackageInstallsTheSameTreeAndFilesInAnyOrder) {
  Attach(ProductTree(), true);
  uint64_t last = 0;
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles\\App 2.0", target_.path() + L"\\",
                                   [&](uint64_t done, uint64_t) {
                                     EXPECT_LE(last, done);
                                     last = done;
                                   }));
  testing::ExpectTree(testing::Expected(ProductTree().children[0].children[1]),
                      testing::Snapshot(target_.path()));
  EXPECT_EQ(5u + 3 * kPackageWriteChunk + 17 + 7 + 1, last);
  // Single files, the last in the package first: each found from its block's start.
  for (const wchar_t* file : {L"Other\\other.txt", L"App 2.0\\big.bin", L"SetupScript.xml",
                              L"App 2.0\\LICENSE"}) {
    const std::wstring destination = target_ / L"single.bin";
    ASSERT_EQ(0u, stage_.InstallFile(std::wstring(L"PackageFiles\\") + file, destination, false,
                                     nullptr));
    testing::DiskTree all = testing::Expected(ProductTree());
    EXPECT_EQ(all[std::wstring(L"PackageFiles\\") + file], testing::Bytes(destination)) << file;
  }
}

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

TEST_F(InstallFixture, TwoRecordsForOneFileEndAsTheLaterOne) {
  // Names that Windows takes for one file, in blocks far apart. (A name that differs by a
  // trailing dot or space, which Windows drops, is refused by the reader.)
  const N tree = N::Directory(
      "", {N::Directory("PackageFiles", {N::File("SAME.txt", Pattern(2 << 20, 2)),
                                         N::File("filler.bin", Pattern(2 << 20, 3)),
                                         N::File("same.TXT", Pattern(2 << 20, 1))})});
  Attach(tree, true);
  std::string later;
  for (const PackageEntry& entry : stage_.entries()) {
    if (entry.name == L"SAME.txt" || entry.name == L"same.TXT") {
      later = testing::Expected(tree)[L"PackageFiles\\" + entry.name];
    }
  }
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles", target_.path() + L"\\", nullptr));
  EXPECT_EQ(later, testing::Bytes(target_ / L"same.txt"));
  EXPECT_FALSE(testing::FileExists(target_ / L"same.txt~zlvnew"));
}

TEST_F(InstallFixture, DamagedCompressedDataFailsAsBadDataAndKeepsTheOldFile) {
  // In package order (the last child first) big.bin fills the first three frames and a.txt
  // the fourth, so that the damage in every frame lies in each file's own data. (A file
  // decoded and checked whole before the damage in its frame installs.)
  const N tree = N::Directory(
      "", {N::Directory("PackageFiles", {N::File("a.txt", Pattern(5000, 4)),
                                         N::File("big.bin", Pattern(3 * kPackageWriteChunk, 3))})});
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>*, const FileListPackage&)> apply;
  };
  const Damage damages[] = {
      {"a byte flipped in every frame",
       [](std::vector<uint8_t>* bytes, const FileListPackage& listed) {
         for (const SolidBlock& b : listed.blocks()) (*bytes)[b.offset + b.compressedSize / 2] ^= 1;
       }},
      {"every frame cut short",
       [](std::vector<uint8_t>* bytes, const FileListPackage& listed) {
         const uint32_t table = static_cast<uint32_t>(bytes->size()) - 8 - kSolidPackageMarkerLength -
                                static_cast<uint32_t>(listed.blocks().size()) * kSolidBlockRecordBytes;
         for (size_t i = 0; i < listed.blocks().size(); ++i) {
           testing::PackageBytes edit(*bytes);
           edit.PutU32(table + static_cast<uint32_t>(i) * kSolidBlockRecordBytes + 4,
                       listed.blocks()[i].compressedSize / 2);
           *bytes = edit.bytes();
         }
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> bytes = testing::BuildSolidPackage(tree, 1u << 20);
    {
      FileListPackage listed(bytes.data(), static_cast<uint32_t>(bytes.size()));
      PackageEntryList entries;
      ASSERT_TRUE(listed.ListEntries(&entries));
      damage.apply(&bytes, listed);
    }
    testing::StreamedPackageSource source(bytes);
    PackageStage stage;
    ASSERT_TRUE(stage.Attach(&source, extraction_.path() + L"\\"));
    for (const wchar_t* name : {L"big.bin", L"a.txt"}) {
      const std::wstring destination = target_ / name;
      ASSERT_TRUE(testing::WriteBytes(destination, "old and whole"));
      EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
                stage.InstallFile(std::wstring(L"PackageFiles\\") + name, destination, false,
                                  nullptr));
      EXPECT_EQ("old and whole", testing::Bytes(destination));
      EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
      // Nor is a new file left half-written.
      EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
                stage.InstallFile(std::wstring(L"PackageFiles\\") + name, target_ / L"new.bin",
                                  false, nullptr));
      EXPECT_FALSE(testing::FileExists(target_ / L"new.bin"));
    }
    CreateDirectoryW((target_ / L"tree").c_str(), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
              stage.InstallTree(L"PackageFiles", target_ / L"tree\\", nullptr));
  }
}

// Wine's only links are Unix symbolic links (support/UnixLinks.h); one planted where others
// may write stands for a junction a user put in place of the product's folder.
TEST_F(InstallFixture, TreeIsNotWrittenThroughALinkThatOthersCouldHavePlanted) {
  if (testing::UnixPath(target_.path()).empty()) GTEST_SKIP() << "not under Wine";
  Attach(ProductTree());
  const std::wstring victim = target_ / L"victim";
  const std::wstring data = target_ / L"data";
  ASSERT_TRUE(CreateDirectoryW(victim.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
  ASSERT_TRUE(testing::LetOthersWrite(data));
  ASSERT_TRUE(testing::PlantLink(data + L"\\product", victim));
  // The destination exists (through the link): the first file's folder is checked all the same.
  EXPECT_EQ(kRefusedLinkError,
            stage_.InstallTree(L"PackageFiles\\App 2.0", data + L"\\product\\", nullptr));
  EXPECT_TRUE(testing::Snapshot(victim).empty());
  testing::RemoveAsUnixSeesIt(target_.path());
}

TEST(PackagePathTest, FoldsAsWindowsResolves) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Temp\\Z_1\\\\PackageFiles\\a", L"C:\\Temp\\Z_1\\PackageFiles\\a"},
      {L"C:/Temp//Z_1/./PackageFiles/", L"C:\\Temp\\Z_1\\PackageFiles"},
      {L"C:\\Temp\\Z_1\\PackageFiles\\..\\..\\x", L"C:\\Temp\\x"},
      {L"C:\\..\\..\\x", L"C:\\x"},
      {L"\\\\server\\share\\\\a", L"\\\\server\\share\\a"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, NormalizePathText(c.first)) << testing::ToUtf8(c.first);
}

}  // namespace
}  // namespace zelvane
