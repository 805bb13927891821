// The package stage as the setup runs it: a copy of zl_package_probe.exe carries a package in
// its own resources (type 256, id 170, embedded with the system's resource updater), runs
// the stage and reports the extraction folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackageDisk.h"
#include "package/PackageResource.h"
#include "package/PackageStage.h"
#include "package/StageRun.h"
#include "platform/ScopedHandle.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using N = PackageNode;
using testing::TempDir;

// Returns the system temporary folder with the trailing backslash GetTempPathW gives it, so
// ExpectChosenFolder can compare it directly as a prefix; the buffer starts zeroed, so a failed
// call yields an empty string.
std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

// A copy of the probe, with the package embedded unless there is none.
class Probe {
 public:
  // Each probe gets its own copy of the helper in its own TempDir, so embedding a resource never
  // touches the shared helper; ok_ is true only when the copy succeeded and, if a package was
  // given, the embed did too. Passing nullptr leaves a copy that carries no package resource.
  explicit Probe(const std::vector<uint8_t>* package) {
    exe_ = dir_ / L"probe.exe";
    ok_ = CopyFileW(testing::HelperPath(L"zl_package_probe.exe").c_str(), exe_.c_str(), FALSE) != 0;
    if (ok_ && package) ok_ = Embed(*package);
  }
  bool ok() const { return ok_; }

  // Runs the stage; folder L"-" lets it choose. Returns the exit code (or -1) and the
  // reported extraction folder.
  int Run(const std::wstring& folder, int scriptOnly, const std::wstring& scriptPath,
          std::wstring* reported) {
    // The result file sits beside the copied executable, so each probe's report is kept apart from
    // other probes'.
    const std::wstring result = dir_ / L"result.txt";
    // The executable path is repeated as the first token because the probe reads its arguments
    // from argv[1] onward; every path is quoted so spaces in temporary folder names survive the
    // command line.
    std::wstring command = Quote(exe_) + L" " + Quote(folder) + L" " +
                           std::to_wstring(scriptOnly) + L" " + Quote(scriptPath) + L" " +
                           Quote(result);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // The command is passed as a writable buffer because the wide CreateProcessW may change the
    // command-line string in place.
    if (!CreateProcessW(exe_.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return -1;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    // A stage that hangs is killed after 60 seconds and reported as -1, so the test fails instead
    // of blocking.
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 99);
      return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    std::string folderText;
    // The result file is read whatever the exit code, because a failed stage (exit 1) still
    // reports its folder, as ScriptOnlyWithoutAMatchWritesNothingAndFails checks.
    testing::ReadBytes(result, &folderText);
    if (reported) *reported = testing::FromUtf8(folderText);
    return static_cast<int>(code);
  }

 private:
  // Backslashes before the closing quote are doubled, or the quote would be escaped.
  static std::wstring Quote(const std::wstring& arg) {
    std::wstring text = L"\"" + arg;
    for (size_t i = arg.size(); i > 0 && arg[i - 1] == L'\\'; --i) text += L'\\';
    return text + L"\"";
  }

  bool Embed(const std::vector<uint8_t>& package) {
    // FALSE keeps the copy's existing resources and adds the package to them.
    HANDLE update = BeginUpdateResourceW(exe_.c_str(), FALSE);
    if (!update) return false;
    const BOOL added = UpdateResourceW(update, MAKEINTRESOURCEW(kPackageResourceType),
                                       MAKEINTRESOURCEW(kPackageResourceId), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                       const_cast<uint8_t*>(package.data()),
                                       static_cast<DWORD>(package.size()));
    // When UpdateResourceW failed, the pending update is discarded rather than written.
    // EndUpdateResourceW is called in every case so the update handle is released, and the result
    // is true only when both the add and the commit succeeded.
    return EndUpdateResourceW(update, !added) && added;
  }

  TempDir dir_;
  std::wstring exe_;
  bool ok_ = false;
};

N SampleTree() {
  // The two files differ in length by one byte around 16384, and exact is plus1 without its first
  // byte. Together with an empty file and empty folders at two depths, the tree covers boundary
  // and empty cases.
  std::string exact(16384, '\0');
  std::string plus1(16385, '\0');
  for (size_t i = 0; i < plus1.size(); ++i) plus1[i] = static_cast<char>(i * 31 + 7);
  exact.assign(plus1.begin() + 1, plus1.end());
  return N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::File("SetupScript.xml", "<?xml version=\"1.0\"?><Setup/>"),
                         N::File("empty.txt", ""), N::File("exact16384.bin", exact),
                         N::File("plus16385.bin", plus1), N::Directory("EmptyFolder"),
                         N::Directory("app", {N::File("app.exe", "MZ app"),
                                              N::Directory("data", {N::File("one.dat", "1"),
                                                                    N::Directory("none")})})})});
}

// A fresh folder chosen by the stage: <temp>ZelvanePackage_XXXXXXXX\ .
void ExpectChosenFolder(const std::wstring& folder) {
  const std::wstring temp = TempFolder();
  // 24 is 15 characters of ZelvanePackage_, plus 8 hex digits, plus the trailing backslash. This
  // check is an ASSERT so the substr calls below never run on a shorter string.
  ASSERT_EQ(temp.size() + 24, folder.size()) << testing::ToUtf8(folder);
  EXPECT_EQ(temp, folder.substr(0, temp.size()));
  EXPECT_EQ(L"ZelvanePackage_", folder.substr(temp.size(), 15));
  // Only the 8 characters between the prefix and the final backslash are checked, and only digits
  // and upper-case A to F pass.
  for (size_t i = temp.size() + 15; i < folder.size() - 1; ++i) {
    EXPECT_TRUE(iswdigit(folder[i]) || (folder[i] >= L'A' && folder[i] <= L'F'))
        << testing::ToUtf8(folder);
  }
  EXPECT_EQ(L'\\', folder.back());
}

// Removes a folder the stage chose, whatever the test's outcome.
class ChosenFolder {
 public:
  // The destructor runs even when an ASSERT ends the test early, so a folder the stage chose below
  // temp is always removed.
  ~ChosenFolder() {
    if (!path.empty()) testing::RemoveTree(path);
  }
  std::wstring path;
};

// Script paths begin with a backslash and are relative to the package root, the same form as the
// listed entry paths.
const wchar_t kScript[] = L"\\PackageFiles\\SetupScript.xml";

TEST(PackageStageTest, WholePackageIsExtractedFromTheExecutablesOwnResources) {
  const std::vector<uint8_t> package = testing::BuildPackage(SampleTree());
  Probe probe(&package);
  ASSERT_TRUE(probe.ok());
  TempDir target;
  std::wstring reported;
  ASSERT_EQ(0, probe.Run(target.path() + L"\\", 0, kScript, &reported));
  EXPECT_EQ(target.path() + L"\\", reported);
  testing::ExpectTree(testing::Expected(SampleTree()), testing::Snapshot(target.path()));
}

TEST(PackageStageTest, WorkedExampleGoesIntoAFreshFolderBelowTemp) {
  const std::vector<uint8_t> package = testing::WorkedExample().bytes();
  Probe probe(&package);
  ASSERT_TRUE(probe.ok());
  ChosenFolder chosen;
  // The reported folder goes straight into chosen.path, so a folder the stage created is cleaned
  // up even if the checks below fail.
  ASSERT_EQ(0, probe.Run(L"-", 0, kScript, &chosen.path));
  ExpectChosenFolder(chosen.path);
  // Snapshot is given the folder without its trailing backslash.
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\Empty\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "0123456789"}},
                      testing::Snapshot(chosen.path.substr(0, chosen.path.size() - 1)));
}

TEST(PackageStageTest, FolderThatNoLongerExistsIsReplacedByAFreshOne) {
  const std::vector<uint8_t> package = testing::WorkedExample().bytes();
  Probe probe(&package);
  ASSERT_TRUE(probe.ok());
  TempDir gone;
  // The parent exists but missing does not; the stage picks a fresh folder rather than creating
  // the one it was given.
  const std::wstring missing = gone / L"missing\\";
  ChosenFolder chosen;
  ASSERT_EQ(0, probe.Run(missing, 0, kScript, &chosen.path));
  ExpectChosenFolder(chosen.path);
  EXPECT_FALSE(testing::DirectoryExists(missing));
}

TEST(PackageStageTest, ScriptOnlyWritesJustTheScript) {
  const std::vector<uint8_t> package = testing::BuildPackage(SampleTree());
  Probe probe(&package);
  ASSERT_TRUE(probe.ok());
  TempDir target;
  // The requested name differs only in case from the packaged script, so the match ignores case.
  // Only the script and its parent folder appear on disk.
  ASSERT_EQ(0, probe.Run(target.path() + L"\\", 1, L"\\packagefiles\\SETUPSCRIPT.XML", nullptr));
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "<?xml version=\"1.0\"?><Setup/>"}},
                      testing::Snapshot(target.path()));
}

TEST(PackageStageTest, ScriptOnlyWithoutAMatchWritesNothingAndFails) {
  const std::vector<uint8_t> package = testing::BuildPackage(SampleTree());
  Probe probe(&package);
  ASSERT_TRUE(probe.ok());
  TempDir target;
  std::wstring reported;
  // Exit code 1 with the folder still reported and left empty.
  EXPECT_EQ(1, probe.Run(target.path() + L"\\", 1, L"\\PackageFiles\\Other.xml", &reported));
  EXPECT_EQ(target.path() + L"\\", reported);
  EXPECT_TRUE(testing::Snapshot(target.path()).empty());
}

TEST(PackageStageTest, MissingResourceFailsAfterCreatingAnEmptyFolder) {
  Probe probe(nullptr);
  ASSERT_TRUE(probe.ok());
  ChosenFolder chosen;
  EXPECT_EQ(1, probe.Run(L"-", 0, kScript, &chosen.path));
  ExpectChosenFolder(chosen.path);
  EXPECT_TRUE(testing::DirectoryExists(chosen.path));
  EXPECT_TRUE(testing::Snapshot(chosen.path.substr(0, chosen.path.size() - 1)).empty());
}

TEST(PackageStageTest, DamagedPackagesAreRefusedWithNothingWritten) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  testing::PackageBytes fileTooLong = testing::WorkedExample();
  // Each case changes one field of the worked example, at the place the inline comment names;
  // every case must fail with exit code 1 and write nothing.
  fileTooLong.PutU32(22, 1000);  // SetupScript.xml's size
  testing::PackageBytes dirPastEnd = testing::WorkedExample();
  dirPastEnd.PutU32(76, 5000);  // PackageFiles' size
  testing::PackageBytes cycle = testing::WorkedExample();
  cycle.PutU32(50, 62);  // Empty's range ends at its parent's listing
  testing::PackageBytes badMarker = testing::WorkedExample();
  badMarker.bytes()[105] = 't';
  const std::vector<Case> cases = {{"file range past the end", fileTooLong.bytes()},
                                   {"directory range past the end", dirPastEnd.bytes()},
                                   {"directory pointing at its parent's listing", cycle.bytes()},
                                   {"marker in lower case", badMarker.bytes()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The package is embedded into the executable copy, so each case needs a new probe.
    Probe probe(&c.bytes);
    ASSERT_TRUE(probe.ok());
    TempDir target;
    EXPECT_EQ(1, probe.Run(target.path() + L"\\", 0, kScript, nullptr));
    EXPECT_TRUE(testing::Snapshot(target.path()).empty());
  }
}

// In process: the test executable itself carries no package resource.
TEST(PackageStageInProcessTest, NoResourceHere) {
  uint8_t* copy = nullptr;
  uint32_t length = 0;
  // The lookup fails both for the missing resource and when either output pointer is null.
  EXPECT_FALSE(LoadPackageResource(kPackageResourceId, &copy, &length));
  EXPECT_FALSE(LoadPackageResource(kPackageResourceId, nullptr, &length));
  EXPECT_FALSE(LoadPackageResource(kPackageResourceId, &copy, nullptr));

  DualString packageDir;
  ChosenFolder chosen;
  // The stage fails for lack of a resource, yet it has already set packageDir to a fresh folder
  // and created it.
  EXPECT_FALSE(testing::RunPackageStage(kPackageResourceId, kScript, 0, &packageDir));
  chosen.path = packageDir.Wide();
  ExpectChosenFolder(chosen.path);
  EXPECT_TRUE(testing::DirectoryExists(chosen.path));

  // Run again in the same process: the folder is reused, not replaced.
  const std::wstring first = chosen.path;
  // packageDir now names a folder that exists, so it is kept. Contrast
  // FolderThatNoLongerExistsIsReplacedByAFreshOne, where a missing folder is replaced.
  EXPECT_FALSE(testing::RunPackageStage(kPackageResourceId, kScript, 0, &packageDir));
  EXPECT_EQ(first, packageDir.Wide());

  // A null folder, and script-only runs with an empty or null script path, also return false.
  EXPECT_FALSE(testing::RunPackageStage(kPackageResourceId, kScript, 0, nullptr));
  EXPECT_FALSE(testing::RunPackageStage(kPackageResourceId, L"", 1, &packageDir));
  EXPECT_FALSE(testing::RunPackageStage(kPackageResourceId, nullptr, 1, &packageDir));
}

}  // namespace
}  // namespace zelvane
