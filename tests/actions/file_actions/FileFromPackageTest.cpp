// The File action with its source in the extraction folder, run through the action runner
// with the run's package: files come straight from the package (nothing is written into
// the extraction folder), the progress moves inside the action by bytes, a folder with a
// full stop in its path is made for a single file, and the first other action that names
// the extraction folder finds the whole package extracted there.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "package/PackageStage.h"
#include "package/PackageWriter.h"
#include "support/ActionListRun.h"
#include "package/PackageDisk.h"
#include "support/DiskTree.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using N = PackageNode;
using testing::TempDir;

constexpr size_t kLargeBytes = 4 * kPackageWriteChunk + 5;

std::string Script(const std::string& lists) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n"
         "<SetupInfo><ProductCode>{0}</ProductCode><Version>1.0.0.0</Version></SetupInfo>\n"
         "<ActionDescString>"
         "<File><en_us>Copying $[src]</en_us><zh_cn>c</zh_cn><zh_tw>c</zh_tw></File>"
         "<DelFile><en_us>Deleting $[src]</en_us><zh_cn>d</zh_cn><zh_tw>d</zh_tw></DelFile>"
         "</ActionDescString>\n" + lists + "</Config>\n";
}

class FileFromPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const N root = N::Directory(
        "", {N::Directory("PackageFiles",
                          {N::File("SetupScript.xml", "<Config/>"),
                           N::File("large.bin", std::string(kLargeBytes, 'L')),
                           N::Directory("tree", {N::File("one.txt", "1"),
                                                 N::Directory("sub", {N::File("two.txt", "2")})}),
                           N::File("settings.txt", "settings")})});
    std::string error;
    ASSERT_TRUE(PackageWriter::Build(root, &bytes_, &error)) << error;
    source_.reset(new MemoryPackageSource(bytes_.data(), bytes_.size()));
    folder_ = extraction_.path() + L"\\";
    ASSERT_TRUE(stage_.Attach(source_.get(), folder_));
    run_.context().package = &stage_;
    run_.context().packageDir = folder_.c_str();
  }

  std::string Dest(const std::wstring& relative) const {
    return testing::ToUtf8(target_ / relative);
  }

  TempDir extraction_;
  TempDir target_;
  std::wstring folder_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<MemoryPackageSource> source_;
  PackageStage stage_;
  testing::ActionListRun run_;
};

TEST_F(FileFromPackage, FilesComeStraightFromThePackageWithProgressInsideTheAction) {
  const std::string lists =
      "<Action name=\"Insall\">"
      "<File Src=\"$(srcroot)\\PackageFiles\\large.bin\" Dest=\"" + Dest(L"App 2.0\\bin\\large.bin") + "\"/>"
      "<File Src=\"$(srcroot)\\PackageFiles\\tree\\*\" Dest=\"" + Dest(L"Tree\\*") + "\"/>"
      "</Action>\n";
  ASSERT_EQ(SETUP_OK, run_.LoadText(Script(lists), folder_));
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());

  // "App 2.0\bin" was made although its path holds a full stop.
  EXPECT_EQ(std::string(kLargeBytes, 'L'), testing::Bytes(target_ / L"App 2.0\\bin\\large.bin"));
  testing::ExpectTree({{L"one.txt", "1"}, {L"sub\\", ""}, {L"sub\\two.txt", "2"}},
                      testing::Snapshot(target_ / L"Tree"));
  // Nothing went through the extraction folder.
  EXPECT_TRUE(testing::Snapshot(extraction_.path()).empty());
  EXPECT_FALSE(stage_.extractedAll());

  // Inside the large file's action the bar moves: first 0, then up to the whole, in order.
  const auto& inside = run_.inside();
  ASSERT_GE(inside.size(), 5u);
  EXPECT_EQ(0u, inside.front().first);
  EXPECT_EQ(kLargeBytes, inside.front().second);
  uint64_t last = 0;
  size_t largeReports = 0;
  for (const auto& report : inside) {
    if (report.second != kLargeBytes) continue;
    EXPECT_GE(report.first, last);
    last = report.first;
    ++largeReports;
  }
  EXPECT_EQ(kLargeBytes, last);
  EXPECT_GE(largeReports, 5u);
}

TEST_F(FileFromPackage, AnotherActionNamingTheFolderFindsTheWholePackageThere) {
  const std::string lists =
      "<Action name=\"Insall\">"
      "<File Src=\"$(srcroot)\\PackageFiles\\settings.txt\" Dest=\"" + Dest(L"settings.txt") + "\"/>"
      "<DelFile Src=\"$(srcroot)PackageFiles\\tree\\one.txt\"/>"
      "<File Src=\"$(srcroot)\\PackageFiles\\tree\\*\" Dest=\"" + Dest(L"Tree\\*") + "\"/>"
      "</Action>\n";
  ASSERT_EQ(SETUP_OK, run_.LoadText(Script(lists), folder_));
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run_.Results());
  EXPECT_TRUE(stage_.extractedAll());
  // Extracted whole before DelFile ran, which then removed its file; the File action after
  // it copies what the folder holds now, as a script sees it.
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "<Config/>"},
                       {L"PackageFiles\\large.bin", std::string(kLargeBytes, 'L')},
                       {L"PackageFiles\\settings.txt", "settings"},
                       {L"PackageFiles\\tree\\", ""},
                       {L"PackageFiles\\tree\\sub\\", ""},
                       {L"PackageFiles\\tree\\sub\\two.txt", "2"}},
                      testing::Snapshot(extraction_.path()));
  testing::ExpectTree({{L"settings.txt", "settings"},
                       {L"Tree\\", ""},
                       {L"Tree\\sub\\", ""},
                       {L"Tree\\sub\\two.txt", "2"}},
                      testing::Snapshot(target_.path()));
}

TEST_F(FileFromPackage, ASourceMissingFromThePackageFailsAsAMissingFileDoes) {
  const std::string lists =
      "<Action name=\"Insall\">"
      "<File Src=\"$(srcroot)\\PackageFiles\\absent.txt\" Dest=\"" + Dest(L"absent.txt") + "\"/>"
      "</Action>\n";
  ASSERT_EQ(SETUP_OK, run_.LoadText(Script(lists), folder_));
  run_.Run("Insall");
  EXPECT_EQ((std::vector<SetupResult>{ERROR_FILE_NOT_FOUND}), run_.Results());
  EXPECT_FALSE(testing::FileExists(target_ / L"absent.txt"));
}

}  // namespace
}  // namespace zelvane
