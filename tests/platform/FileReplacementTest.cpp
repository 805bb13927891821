// Replacing an existing file must never lose it: a copy that does not fit on the volume, a
// file another program holds open with delete sharing, a new file that cannot go in. Run
// against the real file system of the Wine prefix and a small volume (a 1 MiB tmpfs that
// the test run mounts, seen through drive Z:).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "file_services/FileServicesTestSupport.h"
#include "platform/FileServices.h"

namespace zelvane {
namespace {

using testing::Bytes;
using testing::FileHolder;
using testing::FileExists;
using testing::PendingRenameScope;
using testing::PendingRenamesTouching;
using testing::TempDir;
using testing::WriteBytes;

// A folder of this process on the small volume, removed at the end; empty when the run has
// no small volume.
class SmallVolumeFolder {
 public:
  SmallVolumeFolder() {
    const std::wstring volume = testing::PathFromEnvironment(L"ZELVANE_SMALL_VOLUME");
    if (volume.empty() || !testing::DirectoryExists(volume)) return;
    path_ = volume + L"\\replace-" + std::to_wstring(GetCurrentProcessId());
    testing::RemoveTree(path_);
    if (!CreateDirectoryW(path_.c_str(), nullptr)) path_.clear();
  }
  ~SmallVolumeFolder() {
    if (!path_.empty()) testing::RemoveTree(path_);
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
  return bytes;
}

// The two ways a file gets replaced: copied over from elsewhere, or a written file beside it
// put in its place.
struct Way {
  const char* name;
  std::function<uint32_t(const std::wstring& folder, const std::wstring& source,
                         const std::wstring& destination)>
      replace;
};

const Way kWays[] = {
    {"CopyFileReplacing",
     [](const std::wstring&, const std::wstring& source, const std::wstring& destination) {
       return CopyFileReplacing(source.c_str(), destination.c_str(), false);
     }},
    {"CopyTree",
     [](const std::wstring& folder, const std::wstring& source, const std::wstring&) {
       const std::wstring from = source.substr(0, source.rfind(L'\\'));
       return CopyTree(from.c_str(), folder.c_str());
     }},
    {"ReplaceWithWrittenFile",
     [](const std::wstring&, const std::wstring& source, const std::wstring& destination) {
       const std::wstring written = destination + kReplacementSuffix;
       if (!CopyFileW(source.c_str(), written.c_str(), TRUE)) return static_cast<uint32_t>(GetLastError());
       return ReplaceWithWrittenFile(written.c_str(), destination.c_str());
     }},
};

TEST(FileReplacementTest, ACopyThatDoesNotFitLeavesTheOldFileWhole) {
  SmallVolumeFolder volume;
  if (volume.path().empty()) GTEST_SKIP() << "no small volume mounted for this run";
  TempDir sources;
  const std::wstring source = sources / L"payload.bin";
  ASSERT_TRUE(WriteBytes(source, Pattern(3 << 20)));
  for (const Way& way : {kWays[0], kWays[1]}) {
    SCOPED_TRACE(way.name);
    const std::wstring destination = volume.path() + L"\\payload.bin";
    ASSERT_TRUE(WriteBytes(destination, "old and whole"));

    EXPECT_EQ(static_cast<uint32_t>(ERROR_DISK_FULL),
              way.replace(volume.path(), source, destination));
    const std::string kept = Bytes(destination);
    EXPECT_TRUE(kept == "old and whole") << kept.size() << " bytes in place of the old file";
    // Nothing half-copied is left taking the room.
    EXPECT_EQ(std::vector<std::wstring>{L"payload.bin"}, testing::ListFolder(volume.path()));
    ASSERT_TRUE(WriteBytes(sources / L"small.bin", "new and small"));
    EXPECT_EQ(0u, CopyFileReplacing((sources / L"small.bin").c_str(), destination.c_str(), false));
    EXPECT_EQ("new and small", Bytes(destination));
    DeleteFileW((sources / L"small.bin").c_str());
    DeleteFileW(destination.c_str());
  }
}

TEST(FileReplacementTest, AFileHeldOpenWithDeleteSharingIsReplacedAndTheOldOneGoesWithItsHolder) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    TempDir sources;
    TempDir markers;
    PendingRenameScope pending({dir.path()});
    const std::wstring source = sources / L"data.bin";
    const std::wstring destination = dir / L"data.bin";
    ASSERT_TRUE(WriteBytes(source, "new"));
    ASSERT_TRUE(WriteBytes(destination, "old"));
    FileHolder holder(destination, markers / L"holder");
    ASSERT_TRUE(holder.started());
    ASSERT_EQ("old", holder.ReadFirst());

    EXPECT_EQ(0u, way.replace(dir.path(), source, destination));
    EXPECT_EQ("new", Bytes(destination));
    // The holder still reads the old file through its handle; when it lets go, the old file
    // goes with it, and nothing waits for a restart.
    EXPECT_EQ("old", holder.Release());
    EXPECT_EQ(std::vector<std::wstring>{L"data.bin"}, testing::ListFolder(dir.path()));
    EXPECT_TRUE(PendingRenamesTouching({dir.path()}).empty());
  }
}

// Wine keeps a name free once a file held with delete sharing has been renamed aside, so
// the new file always gets in there. Windows can refuse that move (the name of a file whose
// deletion is pending stays taken until its last handle closes): the seam refuses it, the
// moves themselves stay the system's.
std::wstring g_refusedTarget;
bool g_refuseOnlyTheWrittenFile = false;
unsigned long RefuseMovesIntoTheTarget(const wchar_t* from, const wchar_t* to) {
  if (_wcsicmp(to, g_refusedTarget.c_str()) != 0) return 0;
  const std::wstring source = from;
  const std::wstring suffix = kReplacementSuffix;
  const bool fromWritten = source.size() > suffix.size() &&
                           source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0;
  return !g_refuseOnlyTheWrittenFile || fromWritten ? ERROR_ACCESS_DENIED : 0;
}

TEST(FileReplacementTest, WhenTheNewFileCannotGoInTheOldOneIsPutBackOrBothAreKept) {
  const struct {
    const char* what;
    bool oldCanGoBack;
  } cases[] = {{"the old file goes back", true}, {"neither can go in", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempDir markers;
    PendingRenameScope pending({dir.path()});
    const std::wstring destination = dir / L"data.bin";
    const std::wstring written = destination + kReplacementSuffix;
    ASSERT_TRUE(WriteBytes(destination, "old"));
    ASSERT_TRUE(WriteBytes(written, "new"));
    FileHolder holder(destination, markers / L"holder");
    ASSERT_TRUE(holder.started());

    // Every move into the destination refused, or only those of the written file (the old
    // one may go back).
    g_refusedTarget = destination;
    g_refuseOnlyTheWrittenFile = c.oldCanGoBack;
    SetMoveRefusalForTesting(&RefuseMovesIntoTheTarget);
    const uint32_t result = ReplaceWithWrittenFile(written.c_str(), destination.c_str());
    SetMoveRefusalForTesting(nullptr);
    g_refusedTarget.clear();

    EXPECT_NE(0u, result);
    EXPECT_EQ("old", holder.Release());
    if (c.oldCanGoBack) {
      EXPECT_EQ("old", Bytes(destination));
      EXPECT_EQ(std::vector<std::wstring>{L"data.bin"}, testing::ListFolder(dir.path()));
    } else {
      // The new file is never given up once the old one has left its place.
      EXPECT_EQ("new", Bytes(written));
      EXPECT_EQ("old", Bytes(destination + L"_Discard_1"));
      EXPECT_FALSE(FileExists(destination));
    }
  }
}

}  // namespace
}  // namespace zelvane
