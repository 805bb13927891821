// Installing straight from a package into place, on the real file system: trees and single
// files written once each, existing files replaced whole through a file beside them, the
// rules of the copy kept (versions, attributes), and a full volume leaving the old file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "InstallFixture.h"
#include "PackageBytes.h"
#include "PackageDisk.h"
#include "package/PackagePath.h"
#include "package/PackageStage.h"
#include "platform/EngineCodes.h"
#include "platform/FileServices.h"
#include "platform/LinkGuard.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

// "App 2.0" has a space and "bin.x64" has a dot. big.bin is three write chunks plus 17 bytes, so
// it needs four bounded reads. plugins is an empty folder deep inside the tree.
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

TEST_F(InstallFixture, TreeLeavesExactlyThePackagesTreeAndWritesNothingElsewhere) {
  Attach(ProductTree());
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  // Installs only the App 2.0 subtree. Its contents land directly in the target, without the
  // PackageFiles or App 2.0 levels.
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles\\App 2.0", target_.path() + L"\\",
                                   [&](uint64_t done, uint64_t total) {
                                     reports.emplace_back(done, total);
                                   }));
  // children[0] is PackageFiles and its children[1] is App 2.0, so Expected yields the paths
  // relative to the install target.
  testing::ExpectTree(testing::Expected(ProductTree().children[0].children[1]),
                      testing::Snapshot(target_.path()));
  // Installing goes straight from the package; the extraction folder must stay empty.
  EXPECT_TRUE(testing::Snapshot(extraction_.path()).empty());

  // Progress by bytes: from 0 to the tree's total, never backwards.
  const uint64_t total = 5 + 0 + 3 * kPackageWriteChunk + 17 + 7 + 1;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(0u, reports.front().first);
  EXPECT_EQ(total, reports.back().first);
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_LE(reports[i - 1].first, reports[i].first);
    // Every report carries the same total, and done never goes down.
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
  // The input has a lower-case folder, '/', '.', a doubled separator and "bin.x64\\..". They fold
  // to the relative path shown below, which keeps the lower case as written.
  ASSERT_TRUE(stage_.InPackage(Root() + L"\\packagefiles/./App 2.0\\\\bin.x64\\..\\LICENSE",
                               &relative));
  EXPECT_EQ(L"packagefiles\\App 2.0\\LICENSE", relative);
  // A folder whose name only starts with the extraction folder's text, followed by "x", is not
  // inside the package.
  EXPECT_FALSE(stage_.InPackage(extraction_.path() + L"x\\PackageFiles\\a", &relative));
  EXPECT_FALSE(stage_.InPackage(L"C:\\windows\\system32\\cmd.exe", &relative));

  // The lower-case relative path still finds the record.
  ASSERT_EQ(0u, stage_.InstallFile(relative, target_ / L"LICENSE", false, nullptr));
  EXPECT_EQ("terms", testing::Bytes(target_ / L"LICENSE"));
  // The root itself is in the package, and its relative path installs the whole tree.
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
  // Each result is computed while the array is initialised, in order, after "taken" exists. The
  // loop then only compares the codes.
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
  // Read-only, hidden and system must not stop the replacement.
  SetFileAttributesW(destination.c_str(),
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // A file left beside it by a run that was ended half-way is written over.
  ASSERT_TRUE(testing::WriteBytes(destination + L"~zlvnew", "torn"));

  ASSERT_EQ(0u, stage_.InstallFile(L"PackageFiles\\Other\\other.txt", destination, false, nullptr));
  EXPECT_EQ("other", testing::Bytes(destination));
  // The replaced file does not keep those three attributes.
  EXPECT_EQ(0u, GetFileAttributesW(destination.c_str()) &
                    (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
}

TEST_F(InstallFixture, VersionComparisonReadsTheWrittenFile) {
  // HelperBytes gives "<unreadable>" when a helper file cannot be read, so the asserts stop the
  // test before it compares anything.
  const std::string v2000 = testing::HelperBytes(L"zl_ver_2000.dll");
  const std::string v2001 = testing::HelperBytes(L"zl_ver_2001.dll");
  ASSERT_NE("<unreadable>", v2000);
  ASSERT_NE("<unreadable>", v2001);
  Attach(N::Directory("", {N::Directory("PackageFiles", {N::File("lib.dll", v2000)})}));
  const std::wstring destination = target_ / L"lib.dll";

  // Older than what is installed: the installed file stays, and so does nothing else.
  ASSERT_TRUE(testing::WriteBytes(destination, v2001));
  // With the comparison on and an older packaged file, the call still returns 0 but writes
  // nothing, not even the file beside.
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, true, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2001);
  EXPECT_FALSE(testing::FileExists(destination + L"~zlvnew"));
  // Without the comparison, or over an older file, it is replaced.
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, false, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2000);
  // A file with no version is replaced even with the comparison on.
  ASSERT_TRUE(testing::WriteBytes(destination, "no version at all"));
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\lib.dll", destination, true, nullptr));
  EXPECT_TRUE(testing::Bytes(destination) == v2000);
}

TEST_F(InstallFixture, WholeExtractionWritesEveryRecordOnce) {
  Attach(ProductTree());
  // The path matches case-insensitively and writes only that record and its folder into the
  // extraction folder.
  ASSERT_EQ(0u, stage_.ExtractOne(L"\\PACKAGEFILES\\setupscript.xml"));
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "<?xml version=\"1.0\"?><Config/>"}},
                      testing::Snapshot(extraction_.path()));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), stage_.ExtractOne(L"\\PackageFiles\\Missing.xml"));
  // A single extraction, or a failed one, does not count as having extracted everything.
  EXPECT_FALSE(stage_.extractedAll());
  ASSERT_EQ(0u, stage_.ExtractAll());
  EXPECT_TRUE(stage_.extractedAll());
  testing::ExpectTree(testing::Expected(ProductTree()), testing::Snapshot(extraction_.path()));
  // The extraction folder is still recognised inside a quoted command line with a doubled
  // backslash. A PackageFiles path under another folder is not.
  EXPECT_TRUE(stage_.MentionedIn(L"/x \"" + extraction_.path() + L"\\\\PackageFiles\\a.reg\""));
  EXPECT_FALSE(stage_.MentionedIn(L"C:\\Other\\PackageFiles\\a.reg"));
}

// A volume of 1 MiB (a tmpfs the test run mounts, seen through Wine's drive Z:).
std::wstring SmallVolume() {
  // An unset or empty variable means no small volume, and the test that uses it skips.
  const char* unixPath = std::getenv("ZELVANE_SMALL_VOLUME");
  if (!unixPath || !*unixPath) return L"";
  // Maps a Unix path onto Wine's Z: drive. For example, "/mnt/small" becomes "Z:\\mnt\\small".
  std::wstring path = L"Z:" + testing::FromUtf8(unixPath);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return testing::DirectoryExists(path) ? path : L"";
}

TEST_F(InstallFixture, AFullVolumeFailsWithTheSystemsErrorAndKeepsTheOldFile) {
  const std::wstring volume = SmallVolume();
  if (volume.empty()) GTEST_SKIP() << "no small volume mounted for this run";
  // Runs once with a plain package and once with a solid one; Attach replaces the fixture's
  // package each time.
  for (bool solid : {false, true}) {
  SCOPED_TRACE(solid ? "solid package" : "plain package");
  // 3 << 20 is 3 MiB, three times the volume, so writing it must fail partway.
  Attach(N::Directory("", {N::Directory("PackageFiles", {N::File("huge.bin", Pattern(3 << 20, 2)),
                                                         N::File("small.txt", "new")})}),
         solid);
  // A folder named after the process id, so separate runs on the shared volume do not collide.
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
  // Removes the folder so the second pass starts with the volume's space free again.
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
  // The empty file adds nothing, so the last report equals the subtree's 3*chunk + 30 bytes.
  EXPECT_EQ(5u + 3 * kPackageWriteChunk + 17 + 7 + 1, last);
  // Single files, the last in the package first: each found from its block's start.
  for (const wchar_t* file : {L"Other\\other.txt", L"App 2.0\\big.bin", L"SetupScript.xml",
                              L"App 2.0\\LICENSE"}) {
    const std::wstring destination = target_ / L"single.bin";
    ASSERT_EQ(0u, stage_.InstallFile(std::wstring(L"PackageFiles\\") + file, destination, false,
                                     nullptr));
    testing::DiskTree all = testing::Expected(ProductTree());
    // Expected of the whole tree is keyed by package path, so the packaged bytes are looked up by
    // the same relative name.
    EXPECT_EQ(all[std::wstring(L"PackageFiles\\") + file], testing::Bytes(destination)) << file;
  }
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
  // The last matching entry in the stage's list wins, so later holds the data of whichever of the
  // two it lists second.
  for (const PackageEntry& entry : stage_.entries()) {
    if (entry.name == L"SAME.txt" || entry.name == L"same.TXT") {
      later = testing::Expected(tree)[L"PackageFiles\\" + entry.name];
    }
  }
  ASSERT_EQ(0u, stage_.InstallTree(L"PackageFiles", target_.path() + L"\\", nullptr));
  // The file on disk matches that later record, and no file beside it is left.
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
         // Flips one bit in the middle of each block's compressed data.
         for (const SolidBlock& b : listed.blocks()) (*bytes)[b.offset + b.compressedSize / 2] ^= 1;
       }},
      {"every frame cut short",
       [](std::vector<uint8_t>* bytes, const FileListPackage& listed) {
         // Start of the block table: the package size minus 8 bytes, the marker, and one record
         // per block. The field at +4 in each record receives half the compressed size.
         const uint32_t table = static_cast<uint32_t>(bytes->size()) - 8 - kSolidPackageMarkerLength -
                                static_cast<uint32_t>(listed.blocks().size()) * kSolidBlockRecordBytes;
         for (size_t i = 0; i < listed.blocks().size(); ++i) {
           // Edits a copy and writes it back, so each record is halved on top of the previous
           // edits.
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
      // The listing only supplies block positions for the damage. Its scope ends before the
      // damaged bytes are streamed.
      FileListPackage listed(bytes.data(), static_cast<uint32_t>(bytes.size()));
      PackageEntryList entries;
      ASSERT_TRUE(listed.ListEntries(&entries));
      damage.apply(&bytes, listed);
    }
    testing::StreamedPackageSource source(bytes);
    PackageStage stage;
    // A stage of its own over the damaged bytes, separate from the fixture's stage_.
    ASSERT_TRUE(stage.Attach(&source, extraction_.path() + L"\\"));
    for (const wchar_t* name : {L"big.bin", L"a.txt"}) {
      const std::wstring destination = target_ / name;
      ASSERT_TRUE(testing::WriteBytes(destination, "old and whole"));
      // Damage in a file's own data gives ERROR_INVALID_DATA and leaves the old file unchanged,
      // with no file beside it.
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
    // Installing the whole tree fails with the same code.
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA),
              stage.InstallTree(L"PackageFiles", target_ / L"tree\\", nullptr));
  }
}

// Wine's only links are Unix symbolic links (support/UnixLinks.h); one planted where others
// may write stands for a junction a user put in place of the product's folder.
TEST_F(InstallFixture, TreeIsNotWrittenThroughALinkThatOthersCouldHavePlanted) {
  // An empty Unix path means the test is not running under Wine, where its links can be planted.
  if (testing::UnixPath(target_.path()).empty()) GTEST_SKIP() << "not under Wine";
  Attach(ProductTree());
  const std::wstring victim = target_ / L"victim";
  const std::wstring data = target_ / L"data";
  ASSERT_TRUE(CreateDirectoryW(victim.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
  ASSERT_TRUE(testing::LetOthersWrite(data));
  // The link product, inside a folder others may write, points at victim.
  ASSERT_TRUE(testing::PlantLink(data + L"\\product", victim));
  // The destination exists (through the link): the first file's folder is checked all the same.
  EXPECT_EQ(kRefusedLinkError,
            stage_.InstallTree(L"PackageFiles\\App 2.0", data + L"\\product\\", nullptr));
  EXPECT_TRUE(testing::Snapshot(victim).empty());
  testing::RemoveAsUnixSeesIt(target_.path());
}

TEST(PackagePathTest, FoldsAsWindowsResolves) {
  // Doubled separators collapse and '/' becomes '\\'. "." drops out and a trailing separator is
  // removed. ".." removes a level but never goes above the drive root. The leading pair of a UNC
  // path stays, and empty text stays empty.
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
