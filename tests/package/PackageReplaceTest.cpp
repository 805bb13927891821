// Installing a package file over one that another program holds open with delete sharing:
// the new file goes in, the old one goes when its holder lets go, and a new file that cannot
// go in is never thrown away once the old one has left its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PackageBytes.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "package/PackageStage.h"
#include "platform/FileServices.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using N = PackageNode;
using testing::Bytes;
using testing::FileExists;
using testing::FileHolder;
using testing::PendingRenameScope;
using testing::TempDir;

class PackageReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = testing::BuildPackage(
        N::Directory("", {N::Directory("PackageFiles", {N::File("data.bin", "new")})}));
    ASSERT_FALSE(bytes_.empty());
    source_ = std::make_unique<testing::StreamedPackageSource>(bytes_);
    ASSERT_TRUE(stage_.Attach(source_.get(), extraction_.path() + L"\\"));
  }

  std::vector<uint8_t> bytes_;
  std::unique_ptr<testing::StreamedPackageSource> source_;
  PackageStage stage_;
  TempDir extraction_;
  TempDir target_;
  TempDir markers_;
};

TEST_F(PackageReplace, AFileHeldWithDeleteSharingIsReplacedAndTheOldOneGoesWithItsHolder) {
  PendingRenameScope pending({target_.path()});
  const std::wstring destination = target_ / L"data.bin";
  ASSERT_TRUE(testing::WriteBytes(destination, "old"));
  FileHolder holder(destination, markers_ / L"holder");
  ASSERT_TRUE(holder.started());

  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\data.bin", destination, false, nullptr));
  EXPECT_EQ("new", Bytes(destination));
  EXPECT_EQ("old", holder.Release());
  EXPECT_FALSE(FileExists(destination + L"_Discard_1"));
  EXPECT_FALSE(FileExists(destination + kReplacementSuffix));
  EXPECT_TRUE(testing::PendingRenamesTouching({target_.path()}).empty());
}

// Wine frees the name once the held file is renamed aside, so the seam refuses the moves
// into the destination as Windows can (the name of a file whose deletion is pending stays
// taken); every other step is the system's.
std::wstring g_destination;
unsigned long RefuseMovesIntoTheDestination(const wchar_t*, const wchar_t* to) {
  return _wcsicmp(to, g_destination.c_str()) == 0 ? ERROR_ACCESS_DENIED : 0;
}

TEST_F(PackageReplace, ANewFileThatCannotGoInIsKeptOnceTheOldOneHasLeft) {
  PendingRenameScope pending({target_.path()});
  const std::wstring destination = target_ / L"data.bin";
  ASSERT_TRUE(testing::WriteBytes(destination, "old"));
  FileHolder holder(destination, markers_ / L"holder");
  ASSERT_TRUE(holder.started());

  g_destination = destination;
  SetMoveRefusalForTesting(&RefuseMovesIntoTheDestination);
  const uint32_t result = stage_.InstallFile(L"PackageFiles\\data.bin", destination, false, nullptr);
  SetMoveRefusalForTesting(nullptr);

  EXPECT_EQ(static_cast<uint32_t>(ERROR_ACCESS_DENIED), result);
  EXPECT_EQ("old", holder.Release());
  EXPECT_EQ("old", Bytes(destination + L"_Discard_1"));
  EXPECT_EQ("new", Bytes(destination + kReplacementSuffix));
  // A second run puts the new file in place.
  EXPECT_EQ(0u, stage_.InstallFile(L"PackageFiles\\data.bin", destination, false, nullptr));
  EXPECT_EQ("new", Bytes(destination));
}

}  // namespace
}  // namespace zelvane
