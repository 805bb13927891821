// File services against the real file system of the Wine prefix: folder chains, tree copy
// and removal, replacement of files in use, restart-time registrations, versions, limits.
#include "platform/FileServices.h"
#include "platform/LongPath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_services/FileServicesTestSupport.h"
#include "platform/RestartState.h"
#include "platform/ScopedHandle.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::Bytes;
using testing::ChildProcess;
using testing::CopyHelper;
using testing::DirectoryExists;
using testing::FileExists;
using testing::HelperBytes;
using testing::HelperPath;
using testing::HoldOpen;
using testing::PendingRename;
using testing::PendingRenameScope;
using testing::PendingRenamesTouching;
using testing::TempDir;
using testing::WriteBytes;

// Builds the real Windows folder's TEMP path with a trailing backslash, so the tests can append
// "_@" and compare it as a prefix of the carrier paths the services register; it asks the system
// directly, so any override the services hold for testing does not change it.
std::wstring WindowsTempFolder() {
  wchar_t windows[MAX_PATH];
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\TEMP\\";
}

// A path of exactly `length` characters: folder + "\" + a name padded with 'n'.
std::wstring PathOfLength(const std::wstring& folder, size_t length, const std::wstring& tail = L"") {
  // Whatever is left after the folder, one separator and the tail becomes 'n' padding. For
  // example, a folder of 160 characters, length 320 and tail ".bin" give 320 - 160 - 1 - 4 = 155
  // n's. The length must be larger than folder + 1 + tail, because the subtraction is unsigned.
  const size_t padding = length - folder.size() - 1 - tail.size();
  return folder + L"\\" + std::wstring(padding, L'n') + tail;
}

// ---------------------------------------------------------------------------------------
// IsDirectoryPath, CreateDirectoryChain, NormalizeDirectoryPath

TEST(FileServicesTest, IsDirectoryPathAnswersOnlyForExistingFolders) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"file.txt", "x"));
  // Only an existing folder answers true. A file, a missing path, null and empty text all answer
  // false.
  EXPECT_TRUE(IsDirectoryPath(dir.path().c_str()));
  EXPECT_FALSE(IsDirectoryPath((dir / L"file.txt").c_str()));
  EXPECT_FALSE(IsDirectoryPath((dir / L"missing").c_str()));
  EXPECT_FALSE(IsDirectoryPath(nullptr));
  EXPECT_FALSE(IsDirectoryPath(L""));
}

// The rule these cases pin down: when the text holds a full stop anywhere and does not end in a
// backslash, the last component is taken for a file name and is not made. A trailing backslash, or
// no full stop at all, makes every component.
TEST(FileServicesTest, CreateDirectoryChainTakesAnyFullStopForAFileName) {
  struct Case {
    const wchar_t* path;                       // below the scratch folder
    std::vector<const wchar_t*> created;       // folders that must exist afterwards
    std::vector<const wchar_t*> notCreated;    // folders that must not
  };
  // Each case lists the folders that must exist afterwards and the last component that must stay
  // unmade. "App\bin" has no full stop, so both levels are made; "App 2.0\bin" has one, so "bin"
  // is left as a file name.
  const Case cases[] = {
      {L"App 2.0\\bin", {L"App 2.0"}, {L"App 2.0\\bin"}},
      {L"App 2.0\\bin\\", {L"App 2.0", L"App 2.0\\bin"}, {}},
      {L"App\\bin", {L"App", L"App\\bin"}, {}},
      {L"Plain\\deep\\er\\", {L"Plain\\deep\\er"}, {}},
      // The search is over the whole text, not the last component.
      {L"v1.2\\a\\b", {L"v1.2\\a"}, {L"v1.2\\a\\b"}},
      {L"Tool\\setup.exe", {L"Tool"}, {L"Tool\\setup.exe"}},
  };
  // A fresh scratch folder for each case, so folders made by an earlier case cannot satisfy a
  // later one's checks.
  for (const Case& c : cases) {
    TempDir dir;
    SCOPED_TRACE(testing::ToUtf8(c.path));
    EXPECT_EQ(0u, CreateDirectoryChain((dir / c.path).c_str()));
    for (const wchar_t* folder : c.created) EXPECT_TRUE(DirectoryExists(dir / folder)) << testing::ToUtf8(folder);
    for (const wchar_t* folder : c.notCreated) EXPECT_FALSE(DirectoryExists(dir / folder)) << testing::ToUtf8(folder);
  }
}

TEST(FileServicesTest, CreateDirectoryChainRejectsShortPathsAndReportsTheSystemsError) {
  // Null, empty text, a bare drive and a drive root are refused as invalid arguments before
  // anything is asked of the file system.
  EXPECT_EQ(SETUP_E_INVALID_ARG, CreateDirectoryChain(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CreateDirectoryChain(L""));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CreateDirectoryChain(L"C:\\"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CreateDirectoryChain(L"C:"));
  // Two leading backslashes: the first prefix is empty, and the system refuses it.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_PATH_NOT_FOUND),
            CreateDirectoryChain(L"\\\\zelvane-no-such-server\\share\\x"));

  // An existing prefix is not tested for being a folder; the next one then cannot be made.
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"blocker", "file"));
  // The chain runs through an existing file. The trailing backslash asks for every level, so "sub"
  // is the first one that cannot be made.
  const uint32_t result = CreateDirectoryChain((dir / L"blocker\\sub\\deeper\\").c_str());
  EXPECT_NE(0u, result);
  EXPECT_TRUE(FileExists(dir / L"blocker"));
  // The failed call leaves the scratch folder as it was: only the blocking file remains, and no
  // partial folder sits beside it.
  EXPECT_TRUE(testing::ListFolder(dir.path()) == std::vector<std::wstring>{L"blocker"});
}

// Both racing calls must report success, even when the other thread has already made some of the
// components first.
TEST(FileServicesTest, CreateDirectoryChainFromTwoThreadsAtOnceSucceedsOnBoth) {
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    // A new root each round, so every race starts from nothing. The trailing backslash makes all
    // six levels down to "e" count as folders.
    const std::wstring chain = dir / (L"r" + std::to_wstring(round) + L"\\a\\b\\c\\d\\e\\");
    std::atomic<int> ready(0);
    // Both results start as non-zero, so a slot the thread never filled in fails the check.
    uint32_t results[2] = {1, 1};
    auto make = [&](int which) {
      // A spin barrier: each side announces itself and waits until both have arrived, so the two
      // calls start as close together as the threads allow.
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      results[which] = CreateDirectoryChain(chain.c_str());
    };
    // One extra thread plus the test thread itself make the two callers.
    std::thread other(make, 1);
    make(0);
    other.join();
    EXPECT_EQ(0u, results[0]) << round;
    EXPECT_EQ(0u, results[1]) << round;
    EXPECT_TRUE(IsDirectoryPath(chain.c_str())) << round;
  }
}

TEST(FileServicesTest, CreateDirectoryChainMakesFoldersPastTheClassicLimit) {
  TempDir dir;
  const std::wstring base = dir / L"chain";
  // 259 is the longest path that fits the classic 260-character buffer with its terminator; 300
  // and 400 go past it.
  for (size_t length : {259u, 300u, 400u}) {
    // The last component is padded so that the path is exactly `length` long; 202 counts the 200
    // x's and the two separators. For example, a base of 60 characters and a length of 300 give
    // 300 - 60 - 202 = 38 y's.
    const std::wstring deep = base + L"\\" + std::wstring(200, L'x') + L"\\" +
                              std::wstring(length - base.size() - 202, L'y');
    ASSERT_EQ(length, deep.size());
    EXPECT_EQ(0u, CreateDirectoryChain((deep + L"\\").c_str())) << length;
    EXPECT_TRUE(IsDirectoryPath(deep.c_str())) << length;
    // Only the deepest folder is removed each round; the shared parents stay for the next length.
    EXPECT_EQ(0u, DeleteTree(deep.c_str()));
  }
  // The base holds children past the classic limit, so it is removed with the long-path helper.
  testing::RemoveTreeLong(base);
}

// Rules shown by the cases: a trailing backslash is added, forward slashes become backslashes, and
// doubled backslashes are folded into one.
TEST(FileServicesTest, NormalizeDirectoryPath) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\dir", L"C:\\dir\\"},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:/dir", L"C:\\dir\\"},
      {L"C:\\\\a\\\\b", L"C:\\a\\b\\"},
      // Pairs are folded left to right without looking back: three become two.
      {L"a\\\\\\b", L"a\\\\b\\"},
      // Slashes turn into backslashes only after the folding.
      {L"C:/dir/", L"C:\\dir\\\\"},
      {L"", L"\\"},
  };
  // In "C:/dir/" the trailing slash does not count as the closing separator, because it is
  // converted only after the check, so a second backslash is added. Empty text becomes a lone
  // backslash.
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(c.out), NormalizeDirectoryPath(c.in)) << testing::ToUtf8(c.in);
  }
  // Null input is answered the same way as empty text.
  EXPECT_EQ(std::wstring(L"\\"), NormalizeDirectoryPath(nullptr));
}

// ---------------------------------------------------------------------------------------
// CopyTree

TEST(FileServicesTest, CopyTreeCopiesEveryEntryIncludingHiddenSystemAndNestedOnes) {
  TempDir dir;
  const std::wstring src = dir / L"src";
  ASSERT_EQ(0u, CreateDirectoryChain((src + L"\\sub\\deeper\\").c_str()));
  ASSERT_TRUE(WriteBytes(src + L"\\a.txt", "a"));
  ASSERT_TRUE(WriteBytes(src + L"\\hidden.dat", "h"));
  // Hidden and system attributes must not cause a file to be skipped by the walk.
  SetFileAttributesW((src + L"\\hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(WriteBytes(src + L"\\sub\\b.txt", "b"));
  ASSERT_TRUE(WriteBytes(src + L"\\sub\\deeper\\c.txt", "c"));
  // A name outside ASCII checks that wide names go through the walk unchanged.
  ASSERT_TRUE(WriteBytes(src + L"\\sub\\\u6587\u4ef6.txt", "wide"));
  const std::wstring dst = dir / L"dst";
  ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
  // An existing read-only file at the destination must be overwritten, not cause a failure.
  ASSERT_TRUE(WriteBytes(dst + L"\\a.txt", "old and read-only"));
  SetFileAttributesW((dst + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  // Slashes in the source and a trailing one on the destination are normalised.
  std::wstring srcWithSlashes = src;
  // Every separator of the source is turned into a forward slash.
  for (wchar_t& c : srcWithSlashes) if (c == L'\\') c = L'/';
  EXPECT_EQ(0u, CopyTree(srcWithSlashes.c_str(), (dst + L"\\").c_str()));

  // "a" proves the read-only old file was replaced. The other checks show that hidden, nested and
  // wide-named files arrived.
  EXPECT_EQ("a", Bytes(dst + L"\\a.txt"));
  EXPECT_EQ("h", Bytes(dst + L"\\hidden.dat"));
  EXPECT_EQ("b", Bytes(dst + L"\\sub\\b.txt"));
  EXPECT_EQ("c", Bytes(dst + L"\\sub\\deeper\\c.txt"));
  EXPECT_EQ("wide", Bytes(dst + L"\\sub\\\u6587\u4ef6.txt"));
}

TEST(FileServicesTest, CopyTreeCreatesSubfoldersWhosePathHoldsAFullStop) {
  // The folder chain alone would take "App 2.0\sub" for a file in "App 2.0"; the tree copy
  // must still make the folder, or every tree into a versioned folder would fail.
  TempDir dir;
  const std::wstring src = dir / L"src";
  // The source has a subfolder whose own name holds a full stop ("x.d") as well.
  ASSERT_EQ(0u, CreateDirectoryChain((src + L"\\sub\\x.d\\").c_str()));
  ASSERT_TRUE(WriteBytes(src + L"\\sub\\f.txt", "f"));
  ASSERT_TRUE(WriteBytes(src + L"\\sub\\x.d\\g.txt", "g"));
  const std::wstring dst = dir / L"App 2.0";
  ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));

  // The destination root "App 2.0" holds a full stop, so every subfolder path under it holds one
  // too.
  EXPECT_EQ(0u, CopyTree(src.c_str(), dst.c_str()));
  EXPECT_EQ("f", Bytes(dst + L"\\sub\\f.txt"));
  EXPECT_EQ("g", Bytes(dst + L"\\sub\\x.d\\g.txt"));
}

TEST(FileServicesTest, CopyTreeArgumentsAndFirstFailureEndsTheWalk) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"file.txt", "x"));
  // Null and empty arguments are invalid. A missing source gives the system's own error, and a
  // file given as the source folder is again an invalid argument.
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree(nullptr, dir.path().c_str()));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree(dir.path().c_str(), L""));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
            CopyTree((dir / L"missing").c_str(), dir.path().c_str()));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree((dir / L"file.txt").c_str(), dir.path().c_str()));

  // The only entry cannot be copied: its destination is a folder.
  const std::wstring src = dir / L"src";
  const std::wstring dst = dir / L"dst";
  ASSERT_TRUE(CreateDirectoryW(src.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(src + L"\\entry", "e"));
  // The destination already has a folder named like the source's only file, so that file cannot be
  // copied there.
  ASSERT_EQ(0u, CreateDirectoryChain((dst + L"\\entry\\").c_str()));
  // The same invalid-argument code that CopyFileReplacing gives for a folder destination comes
  // back out of the walk unchanged.
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree(src.c_str(), dst.c_str()));

  // A missing destination folder: the first file fails with the system's error.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_PATH_NOT_FOUND),
            CopyTree(src.c_str(), (dir / L"nowhere").c_str()));
}

TEST(FileServicesTest, CopyTreeIntoItsOwnSubfolderIsRefused) {
  // Copying a folder into its own subfolder would grow the path on every level, without end.
  TempDir dir;
  const std::wstring src = dir / L"loop";
  ASSERT_EQ(0u, CreateDirectoryChain((src + L"\\inner\\").c_str()));
  ASSERT_TRUE(WriteBytes(src + L"\\inner\\f.txt", "f"));
  // Both a destination below the source and the source itself (written with a trailing slash) are
  // refused.
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree(src.c_str(), (src + L"\\inner").c_str()));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyTree(src.c_str(), (src + L"/").c_str()));
  // The refusal comes before any copying: no nested "inner" folder and no stray file appear.
  EXPECT_FALSE(DirectoryExists(src + L"\\inner\\inner"));
  EXPECT_FALSE(FileExists(src + L"\\f.txt"));
}

TEST(FileServicesTest, CopyTreeCopiesPathsPastTheClassicLimit) {
  TempDir dir;
  const std::wstring src = dir / L"src";
  // Two 150-character components joined by a separator make 301 characters below the root, past
  // the classic limit on their own.
  const std::wstring deep = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
  // The long helpers are needed because the plain wide calls cannot reach paths this long.
  ASSERT_TRUE(testing::CreateFolderLong(src));
  ASSERT_TRUE(testing::CreateFolderLong(src + L"\\" + deep.substr(0, 150)));
  ASSERT_TRUE(testing::CreateFolderLong(src + L"\\" + deep));
  ASSERT_TRUE(testing::WriteFileLong(src + L"\\" + deep + L"\\f.txt", "deep"));
  const std::wstring dst = dir / L"dst";
  ASSERT_TRUE(CreateDirectoryW(dst.c_str(), nullptr));
  EXPECT_EQ(0u, CopyTree(src.c_str(), dst.c_str()));
  const std::wstring copied = dst + L"\\" + deep + L"\\f.txt";
  ASSERT_GT(copied.size(), 300u);
  EXPECT_TRUE(testing::ExistsLong(copied));
  // And over an existing copy, through the replacing path.
  EXPECT_EQ(0u, CopyTree(src.c_str(), dst.c_str()));
  EXPECT_TRUE(testing::ExistsLong(copied));
  // DeleteTree must also reach both long trees, leaving neither root behind.
  EXPECT_EQ(0u, DeleteTree(src.c_str()));
  EXPECT_EQ(0u, DeleteTree(dst.c_str()));
  EXPECT_FALSE(DirectoryExists(src));
  EXPECT_FALSE(DirectoryExists(dst));
}

// ---------------------------------------------------------------------------------------
// CopyFileReplacing: versions, attributes, arguments

TEST(FileServicesTest, CopyFileReplacingComparesTheFileVersionStrings) {
  // `compare` asks for the version check; `replaced` says whether the source's bytes must end up
  // at the destination.
  struct Case {
    const wchar_t* source;
    const wchar_t* destination;
    bool compare;
    bool replaced;
  };
  // Replacement is refused only when both files have readable versions and the source's is lower.
  // Equal versions, a missing version on either side, unreadable version text, or no comparison
  // asked all let the copy go ahead.
  const Case cases[] = {
      {L"zl_ver_1000.dll", L"zl_ver_2000.dll", true, false},   // older over newer: left
      {L"zl_ver_2000.dll", L"zl_ver_2001.dll", true, false},
      {L"zl_ver_comma.dll", L"zl_ver_2000.dll", true, false},  // "1, 0, 0, 1" is 1.0.0.1
      {L"zl_ver_2000.dll", L"zl_ver_2000.dll", true, true},    // equal: replaced
      {L"zl_ver_2001.dll", L"zl_ver_2000.dll", true, true},    // newer: replaced
      {L"zl_ver_1000.dll", L"zl_ver_2000.dll", false, true},   // no comparison asked
      {L"zl_ver_none.dll", L"zl_ver_2000.dll", true, true},    // source has no version
      {L"zl_ver_1000.dll", L"zl_ver_none.dll", true, true},    // destination has none
      {L"zl_ver_word.dll", L"zl_ver_2000.dll", true, true},    // unreadable version text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::ToUtf8(std::wstring(c.source) + L" over " + c.destination));
    TempDir dir;
    const std::wstring dst = dir / L"target.dll";
    // The destination carries its version resource plus a tail, so that a replacement by
    // a file of the same version still shows.
    const std::string old = HelperBytes(c.destination) + "old copy";
    ASSERT_TRUE(WriteBytes(dst, old));
    // Every case succeeds: leaving a newer file in place is not an error.
    EXPECT_EQ(0u, CopyFileReplacing(HelperPath(c.source).c_str(), dst.c_str(), c.compare));
    EXPECT_EQ(c.replaced ? HelperBytes(c.source) : old, Bytes(dst));
    // Whether or not the file was replaced, no discard or temporary file is left beside the
    // target.
    EXPECT_TRUE(testing::ListFolder(dir.path()) == std::vector<std::wstring>{L"target.dll"});
  }
}

TEST(FileServicesTest, CopyFileReplacingReplacesReadOnlyHiddenAndSystemDestinations) {
  const DWORD attributeSets[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                                 FILE_ATTRIBUTE_SYSTEM,
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (DWORD attributes : attributeSets) {
    // The trace prints the attribute mask as a number, to tell the four runs apart.
    SCOPED_TRACE(attributes);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"new.txt", "new"));
    ASSERT_TRUE(WriteBytes(dir / L"dest.txt", "old"));
    // The destination's attributes are set after it is written, so a read-only file still receives
    // its content first.
    ASSERT_TRUE(SetFileAttributesW((dir / L"dest.txt").c_str(), attributes));
    EXPECT_EQ(0u, CopyFileReplacing((dir / L"new.txt").c_str(), (dir / L"dest.txt").c_str(), true));
    EXPECT_EQ("new", Bytes(dir / L"dest.txt"));
    // The copy has the source's attributes, not the old file's.
    EXPECT_EQ(0u, GetFileAttributesW((dir / L"dest.txt").c_str()) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }
}

TEST(FileServicesTest, CopyFileReplacingArguments) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"file.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"folder").c_str(), nullptr));
  const std::wstring file = dir / L"file.txt";
  const std::wstring folder = dir / L"folder";
  // Null and empty arguments are invalid. A missing source gives the system's error, and a folder
  // on either side is an invalid argument.
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyFileReplacing(nullptr, file.c_str(), false));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyFileReplacing(file.c_str(), L"", false));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
            CopyFileReplacing((dir / L"missing").c_str(), (dir / L"out").c_str(), false));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyFileReplacing(folder.c_str(), (dir / L"out").c_str(), false));
  EXPECT_EQ(SETUP_E_INVALID_ARG, CopyFileReplacing(file.c_str(), folder.c_str(), false));
  // None of the refused calls created the destination.
  EXPECT_FALSE(FileExists(dir / L"out"));
  // A new destination in a missing folder: the copy's own error.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_PATH_NOT_FOUND),
            CopyFileReplacing(file.c_str(), (dir / L"nowhere\\out").c_str(), false));
}

// ---------------------------------------------------------------------------------------
// CopyFileReplacing over files in use

TEST(FileServicesTest, CopyFileReplacingEndsTheProgramRunningFromTheDestination) {
  // Each run starts a program from the destination and one from elsewhere, once with a window and
  // once without.
  for (const bool withWindow : {true, false}) {
    SCOPED_TRACE(withWindow ? "with a window" : "without a window");
    TempDir dir;
    const std::wstring dest = dir / L"app\\tool.exe";
    const std::wstring other = dir / L"other\\tool.exe";
    // The same helper program in two folders shows that only the process running from the
    // destination path is ended, not every process with that name.
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", dest));
    ASSERT_TRUE(CopyHelper(L"zl_fs_victim.exe", other));
    ASSERT_TRUE(WriteBytes(dir / L"new.exe", "new program"));
    ChildProcess running;
    ChildProcess elsewhere;
    // The last argument is the marker base: the helper writes "<base>.closed" when it receives
    // WM_CLOSE.
    ASSERT_TRUE(running.Start(dest, withWindow ? L"--window" : L"", dir / L"running"));
    ASSERT_TRUE(elsewhere.Start(other, L"", dir / L"elsewhere"));

    // The destination's executable is in use by the running process, yet the call reports success
    // and the new bytes are in place.
    EXPECT_EQ(0u, CopyFileReplacing((dir / L"new.exe").c_str(), dest.c_str(), false));
    EXPECT_EQ("new program", Bytes(dest));
    // A window is asked to close first (the program notes WM_CLOSE); without one the
    // process is terminated with exit code 0.
    const DWORD exitCode = running.WaitExitCode(5000);
    EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), exitCode);
    EXPECT_EQ(withWindow, FileExists(dir / L"running.closed"));
    if (!withWindow) {
      EXPECT_EQ(0u, exitCode);
    }
    // The same program started from another folder is not touched.
    EXPECT_TRUE(elsewhere.Running());
    // The app folder holds only the new program: no discard file was needed, because the running
    // copy was ended and not worked around.
    EXPECT_TRUE(testing::ListFolder(dir / L"app") == std::vector<std::wstring>{L"tool.exe"});
  }
}

TEST(FileServicesTest, CopyFileReplacingMovesALoadedLibraryIntoTheWindowsTempFolder) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring dest = dir / L"lib\\inuse.dll";
  // Loading the library keeps its file in use, so it cannot simply be overwritten.
  ASSERT_TRUE(CopyHelper(L"zl_ver_1000.dll", dest));
  HMODULE module = LoadLibraryW(dest.c_str());
  ASSERT_NE(nullptr, module);

  // Version 2000 over 1000 with comparison on: newer, so the replacement goes ahead despite the
  // loaded copy.
  EXPECT_EQ(0u, CopyFileReplacing(HelperPath(L"zl_ver_2000.dll").c_str(), dest.c_str(), true));
  EXPECT_EQ(HelperBytes(L"zl_ver_2000.dll"), Bytes(dest));

  // The loaded file left its place at once: it waits as "_@*.tmp" in the Windows TEMP
  // folder, registered for deletion at the next restart.
  const std::vector<PendingRename> all = testing::ReadPendingRenames();
  std::wstring moved;
  // Among all registrations in the prefix, the moved library is the deletion whose source lies
  // under the Windows TEMP folder with an "_@" name and whose bytes are the old library's.
  for (const PendingRename& rename : all) {
    if (rename.target.empty() && testing::StartsWithNoCase(rename.source, WindowsTempFolder() + L"_@") &&
        Bytes(rename.source) == HelperBytes(L"zl_ver_1000.dll")) {
      moved = rename.source;
    }
  }
  ASSERT_FALSE(moved.empty()) << "no deferred deletion of the moved library";
  // A registration made for the next restart also makes RestartRequired answer true.
  EXPECT_TRUE(RestartRequired());
  FreeLibrary(module);
  // The moved file lies outside the scratch folder, so it is added to the paths the scope covers.
  pending.Add(moved);
}

TEST(FileServicesTest, CopyFileReplacingExchangesAFileHeldOpenAtTheNextRestart) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring dest = dir / L"held.txt";
  ASSERT_TRUE(WriteBytes(dest, "old"));
  ASSERT_TRUE(WriteBytes(dir / L"new.txt", "new"));
  // A discard name already taken: the next number is used.
  ASSERT_TRUE(WriteBytes(dest + L"_Discard_1", "someone else's"));
  // The destination is held open without delete sharing, so it can neither be replaced nor moved
  // now.
  ScopedHandle held(HoldOpen(dest));
  ASSERT_TRUE(held.valid());

  EXPECT_EQ(0u, CopyFileReplacing((dir / L"new.txt").c_str(), dest.c_str(), false));
  // Nothing changes before the restart: the old content stays, and the new file waits under its
  // discard name.
  EXPECT_EQ("old", Bytes(dest));
  EXPECT_EQ("new", Bytes(dest + L"_Discard_2"));
  EXPECT_EQ("someone else's", Bytes(dest + L"_Discard_1"));

  // Registered in order: the old file's way out (moved to an "_@" name, then deleted), its
  // deletion, and the new file moved into its place.
  const std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
  // Four registrations in order: old file to a carrier, carrier deleted, destination deleted,
  // discard file moved in.
  ASSERT_EQ(4u, ops.size());
  EXPECT_EQ(dest, ops[0].source);
  EXPECT_TRUE(testing::StartsWithNoCase(ops[0].target, WindowsTempFolder() + L"_@"))
      << testing::ToUtf8(ops[0].target);
  EXPECT_EQ(ops[0].target, ops[1].source);
  EXPECT_EQ(L"", ops[1].target);
  EXPECT_EQ(dest, ops[2].source);
  EXPECT_EQ(L"", ops[2].target);
  EXPECT_EQ(dest + L"_Discard_2", ops[3].source);
  EXPECT_EQ(dest, ops[3].target);
  // No overwrite is asked for the final move; the earlier entries have already moved and deleted
  // whatever was at the destination.
  EXPECT_FALSE(ops[3].replaceExisting);
  // The carrier name was given back: only its registrations remain.
  EXPECT_FALSE(FileExists(ops[0].target));
}

TEST(FileServicesTest, CopyFileReplacingRenamesAsideWhatCanMoveButCannotBeCarriedAway) {
  // A loaded library refuses deletion but can be renamed. With no usable carrier folder
  // (the Windows directory points nowhere) it stays in place, so the discard rename takes
  // it aside and only the discard file waits for the restart.
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring dest = dir / L"image.dll";
  ASSERT_TRUE(CopyHelper(L"zl_ver_1000.dll", dest));
  HMODULE module = LoadLibraryW(dest.c_str());
  ASSERT_NE(nullptr, module);

  // An override to a folder that does not exist, so no carrier folder under the Windows directory
  // can be used.
  SetWindowsDirectoryForTesting(L"C:\\zelvane-no-such-windows");
  const uint32_t result =
      CopyFileReplacing(HelperPath(L"zl_ver_2000.dll").c_str(), dest.c_str(), false);
  // The override is cleared right after the call, so the checks and later tests see the real
  // folder again.
  SetWindowsDirectoryForTesting(nullptr);

  EXPECT_EQ(0u, result);
  EXPECT_EQ(HelperBytes(L"zl_ver_2000.dll"), Bytes(dest));
  EXPECT_EQ(HelperBytes(L"zl_ver_1000.dll"), Bytes(dest + L"_Discard_1"));
  const std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
  // The only registration is the deletion of the renamed-aside library; the new file is already in
  // place.
  ASSERT_EQ(1u, ops.size());
  EXPECT_EQ(dest + L"_Discard_1", ops[0].source);
  EXPECT_EQ(L"", ops[0].target);
  FreeLibrary(module);
}

// ---------------------------------------------------------------------------------------
// Discard names at the path limit

TEST(FileServicesTest, FormatDiscardNameFitsOrFails) {
  // The buffer size used with these names; the limit cases below show it is 260 characters,
  // including the terminator.
  wchar_t out[kPathBufferChars];
  ASSERT_TRUE(FormatDiscardName(L"C:\\a\\b.dll", 1, out, kPathBufferChars));
  EXPECT_STREQ(L"C:\\a\\b.dll_Discard_1", out);
  // The number is written in full, with no fixed width, so a ten-digit number adds ten characters.
  ASSERT_TRUE(FormatDiscardName(L"x", 1234567890u, out, kPathBufferChars));
  EXPECT_STREQ(L"x_Discard_1234567890", out);

  // "_Discard_" is nine characters, so one digit adds ten. A 249-character destination gives 259
  // with n = 9, and 260 with n = 10, which leaves no room for the terminator.
  const struct {
    size_t destinationLength;
    unsigned n;
    bool fits;
  } cases[] = {
      {249, 1, true},    // 249 + 10 = 259 characters and the terminator
      {249, 9, true},
      {249, 10, false},  // 260 characters: no room for the terminator
      {250, 1, false},
      {258, 1, false},
  };
  for (const auto& c : cases) {
    const std::wstring destination(c.destinationLength, L'd');
    // The buffer is filled first, so a failure is seen to leave it empty rather than untouched.
    wcscpy(out, L"untouched");
    EXPECT_EQ(c.fits, FormatDiscardName(destination.c_str(), c.n, out, kPathBufferChars))
        << c.destinationLength << " " << c.n;
    if (c.fits) {
      EXPECT_EQ(destination + L"_Discard_" + std::to_wstring(c.n), std::wstring(out));
    } else {
      EXPECT_STREQ(L"", out);
    }
  }
}

TEST(FileServicesTest, ALongDestinationInUseGetsItsDiscardNameAndTheRestartExchange) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  ASSERT_TRUE(WriteBytes(dir / L"new.txt", "new"));
  // A 150-character folder name already pushes the scratch path far along.
  const std::wstring folder = dir / std::wstring(150, L'f');
  ASSERT_TRUE(testing::CreateFolderLong(folder));
  // A destination of 320 characters, past the classic limit, ending in ".bin".
  const std::wstring dest = PathOfLength(folder, 320, L".bin");
  ASSERT_TRUE(testing::WriteFileLong(dest, "old"));
  // The plain path is too long for a direct open, so the handle is taken through the
  // extended-length form.
  ScopedHandle held(HoldOpen(ExtendedLengthPath(dest)));
  ASSERT_TRUE(held.valid());
  EXPECT_EQ(0u, CopyFileReplacing((dir / L"new.txt").c_str(), dest.c_str(), false));
  // The discard name is simply appended to the long destination; it is not shortened to fit.
  EXPECT_TRUE(testing::ExistsLong(dest + L"_Discard_1"));
  bool exchange = false;
  for (const PendingRename& op : PendingRenamesTouching({dir.path()})) {
    // The exchange must name the full long paths on both sides.
    exchange |= op.source == dest + L"_Discard_1" && op.target == dest;
  }
  EXPECT_TRUE(exchange) << "the new file does not follow the old one in at the restart";
  // The handle is released before cleanup, or the long tree could not be removed.
  held.Reset();
  testing::RemoveTreeLong(folder);
}

// ---------------------------------------------------------------------------------------
// DeleteFileOrDefer

TEST(FileServicesTest, DeleteFileOrDeferDeletesNowWhenItCan) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"plain.txt", "x"));
  ASSERT_TRUE(WriteBytes(dir / L"readonly.txt", "x"));
  // Read-only and hidden attributes do not hold up an immediate deletion.
  SetFileAttributesW((dir / L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(0u, DeleteFileOrDefer((dir / L"plain.txt").c_str()));
  EXPECT_EQ(0u, DeleteFileOrDefer((dir / L"readonly.txt").c_str()));
  EXPECT_TRUE(testing::ListFolder(dir.path()).empty());

  // A file that is already gone counts as deleted.
  EXPECT_EQ(0u, DeleteFileOrDefer((dir / L"missing.txt").c_str()));
  // A folder, a drive root, empty text and null are all refused, and nothing is touched.
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteFileOrDefer(dir.path().c_str()));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteFileOrDefer(L"C:\\"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteFileOrDefer(L""));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteFileOrDefer(nullptr));
  // The refused call on the folder left it in place.
  EXPECT_TRUE(DirectoryExists(dir.path()));
}

TEST(FileServicesTest, DeleteFileOrDeferRegistersAFileHeldOpenForTheNextRestart) {
  // The carrier folder follows the first character exactly: "C:" is the Windows volume's
  // TEMP folder, "c:" the root of the drive.
  for (const bool lowerCaseDrive : {false, true}) {
    SCOPED_TRACE(lowerCaseDrive ? "c:" : "C:");
    TempDir dir;
    PendingRenameScope pending({dir.path()});
    std::wstring path = dir / L"held.txt";
    // The check assumes the scratch folder lives on drive C:, the Windows volume, so only the case
    // of the letter differs between the runs.
    ASSERT_EQ(L'C', path[0]);
    if (lowerCaseDrive) path[0] = L'c';
    ASSERT_TRUE(WriteBytes(path, "held"));
    // Held without delete sharing, so the file can neither be deleted nor moved while the handle
    // lives.
    ScopedHandle held(HoldOpen(path));
    ASSERT_TRUE(held.valid());

    EXPECT_EQ(0u, DeleteFileOrDefer(path.c_str()));
    // The deletion is only registered: the content is still readable now.
    EXPECT_EQ("held", Bytes(path));

    const std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
    // Two registrations: the file to a carrier name, then that carrier deleted.
    ASSERT_EQ(2u, ops.size());
    // Compared without regard to case, since the drive letter may be lower case.
    EXPECT_EQ(0, _wcsicmp(path.c_str(), ops[0].source.c_str()));
    const std::wstring folder = lowerCaseDrive ? L"c:\\_@" : WindowsTempFolder() + L"_@";
    // The carrier is an "_@…" name ending in ".tmp", inside the folder chosen for the drive.
    EXPECT_EQ(0, ops[0].target.compare(0, folder.size(), folder)) << testing::ToUtf8(ops[0].target);
    EXPECT_EQ(L".tmp", ops[0].target.substr(ops[0].target.size() - 4));
    EXPECT_EQ(ops[0].target, ops[1].source);
    EXPECT_EQ(L"", ops[1].target);
    // The carrier name exists only in the registrations; no file was made under it now.
    EXPECT_FALSE(FileExists(ops[0].target));
    EXPECT_TRUE(RestartRequired());
  }
}

TEST(FileServicesTest, DeleteFileOrDeferFailsWhenTheCarrierFolderDoesNotFit) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring path = dir / L"held.txt";
  ASSERT_TRUE(WriteBytes(path, "held"));
  ScopedHandle held(HoldOpen(path));
  ASSERT_TRUE(held.valid());

  // 254 characters and "\TEMP\" make 260: one too many for the buffer.
  const std::wstring longWindows = L"C:\\" + std::wstring(251, L'w');
  SetWindowsDirectoryForTesting(longWindows.c_str());
  const uint32_t result = DeleteFileOrDefer(path.c_str());
  SetWindowsDirectoryForTesting(nullptr);

  // The failure comes before any registration: the file stays, and nothing waits for the restart.
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, result);
  EXPECT_EQ("held", Bytes(path));
  EXPECT_TRUE(PendingRenamesTouching({dir.path()}).empty());
}

TEST(FileServicesTest, ComposeDeferredRemovalFolder) {
  wchar_t out[kPathBufferChars];
  // `moduleDrive` is the drive used when the path itself has no drive letter.
  const struct {
    const wchar_t* path;
    const wchar_t* windows;
    wchar_t moduleDrive;
    const wchar_t* folder;  // nullptr: does not fit
  } cases[] = {
      {L"C:\\App\\a.dll", L"C:\\windows", L'Z', L"C:\\windows\\TEMP\\"},
      {L"c:\\App\\a.dll", L"C:\\windows", L'Z', L"c:\\"},
      {L"D:\\App\\a.dll", L"C:\\windows", L'Z', L"D:\\"},
      {L"\\\\server\\share\\a.dll", L"C:\\windows", L'E', L"E:\\"},
      {L"App\\a.dll", L"C:\\windows", L'E', L"E:\\"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ComposeDeferredRemovalFolder(c.path, c.windows, c.moduleDrive, out, kPathBufferChars))
        << testing::ToUtf8(c.path);
    EXPECT_STREQ(c.folder, out);
  }
  // "\TEMP\" adds six characters: 253 + 6 = 259 fits with the terminator, 254 + 6 = 260 does not.
  const std::wstring fits = L"C:\\" + std::wstring(250, L'w');      // 253 + 6 = 259
  const std::wstring tooLong = L"C:\\" + std::wstring(251, L'w');   // 254 + 6 = 260
  EXPECT_TRUE(ComposeDeferredRemovalFolder(L"C:\\a.dll", fits.c_str(), L'C', out, kPathBufferChars));
  EXPECT_EQ(fits + L"\\TEMP\\", std::wstring(out));
  EXPECT_FALSE(ComposeDeferredRemovalFolder(L"C:\\a.dll", tooLong.c_str(), L'C', out, kPathBufferChars));
  // On failure the output is left empty.
  EXPECT_STREQ(L"", out);
  // Another drive does not need the Windows folder at all.
  EXPECT_TRUE(ComposeDeferredRemovalFolder(L"D:\\a.dll", tooLong.c_str(), L'C', out, kPathBufferChars));
  EXPECT_STREQ(L"D:\\", out);
}

// ---------------------------------------------------------------------------------------
// DeleteTree

TEST(FileServicesTest, DeleteTreeRemovesEverythingDepthFirst) {
  TempDir dir;
  const std::wstring root = dir / L"tree";
  ASSERT_EQ(0u, CreateDirectoryChain((root + L"\\a\\b\\c\\").c_str()));
  ASSERT_TRUE(WriteBytes(root + L"\\top.txt", "t"));
  ASSERT_TRUE(WriteBytes(root + L"\\a\\ro.txt", "r"));
  // A read-only system file must still be deleted.
  SetFileAttributesW((root + L"\\a\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(WriteBytes(root + L"\\a\\b\\c\\deep.txt", "d"));
  // A read-only folder in the middle of the tree must not stop the removal.
  SetFileAttributesW((root + L"\\a\\b").c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(0u, DeleteTree(root.c_str()));
  EXPECT_FALSE(DirectoryExists(root));
  // Removing a tree that is already gone reports success.
  EXPECT_EQ(0u, DeleteTree(root.c_str()));  // gone: nothing to do
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteTree(L""));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteTree(nullptr));
}

TEST(FileServicesTest, DeleteTreeOnAFileSchedulesItForTheNextRestart) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring file = dir / L"file.txt";
  ASSERT_TRUE(WriteBytes(file, "x"));
  // Given a file, the call reports success without deleting it now. The one registration deletes
  // it at the next restart.
  EXPECT_EQ(0u, DeleteTree(file.c_str()));
  EXPECT_TRUE(FileExists(file));
  const std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
  ASSERT_EQ(1u, ops.size());
  EXPECT_EQ(file, ops[0].source);
  EXPECT_EQ(L"", ops[0].target);
}

TEST(FileServicesTest, DeleteTreeDefersAFolderWhoseFileIsHeldOpen) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring root = dir / L"tree";
  ASSERT_EQ(0u, CreateDirectoryChain((root + L"\\sub\\").c_str()));
  ASSERT_TRUE(WriteBytes(root + L"\\sub\\held.txt", "held"));
  ASSERT_TRUE(WriteBytes(root + L"\\free.txt", "free"));
  ScopedHandle held(HoldOpen(root + L"\\sub\\held.txt"));
  ASSERT_TRUE(held.valid());

  // The tree is removed as far as it can be now: the free file goes at once.
  EXPECT_EQ(0u, DeleteTree(root.c_str()));
  // The held file is still there, so its folder and the tree's root cannot go yet either.
  EXPECT_FALSE(FileExists(root + L"\\free.txt"));
  EXPECT_TRUE(FileExists(root + L"\\sub\\held.txt"));
  // The file goes first at the restart, then its folder, then the tree's root.
  const std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
  // The held file goes through a carrier like any deferred deletion; its folders follow as plain
  // deletions, the deepest first.
  ASSERT_EQ(4u, ops.size());
  EXPECT_EQ(root + L"\\sub\\held.txt", ops[0].source);
  EXPECT_EQ(ops[0].target, ops[1].source);
  EXPECT_EQ(L"", ops[1].target);
  EXPECT_EQ(root + L"\\sub", ops[2].source);
  EXPECT_EQ(L"", ops[2].target);
  EXPECT_EQ(root, ops[3].source);
  EXPECT_EQ(L"", ops[3].target);
}

TEST(FileServicesTest, DeleteTreeRemovesChildrenPastTheClassicLimit) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});
  const std::wstring root = dir / L"deep";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  // A file of 265 characters directly under the root.
  const std::wstring longChild = PathOfLength(root, 265, L".txt");
  ASSERT_TRUE(testing::WriteFileLong(longChild, "long"));
  // A 258-character folder still fits the classic limit by itself, but the 150-character file name
  // inside it does not.
  const std::wstring longFolder = PathOfLength(root, 258);
  ASSERT_TRUE(testing::CreateFolderLong(longFolder));
  ASSERT_TRUE(testing::WriteFileLong(longFolder + L"\\" + std::wstring(150, L'f'), "f"));
  ASSERT_TRUE(WriteBytes(root + L"\\short.txt", "s"));

  EXPECT_EQ(0u, DeleteTree(root.c_str()));
  EXPECT_FALSE(testing::ExistsLong(longChild));
  EXPECT_FALSE(testing::ExistsLong(longFolder));
  EXPECT_FALSE(DirectoryExists(root));
  // Every long child was removed at once; nothing was left for the restart.
  EXPECT_TRUE(PendingRenamesTouching({dir.path()}).empty());
}

// ---------------------------------------------------------------------------------------
// ReadFileVersion, CompareVersions

TEST(FileServicesTest, ReadFileVersionReadsTheFileVersionString) {
  const struct {
    const wchar_t* file;
    uint32_t result;
    FileVersion version;
  } cases[] = {
      {L"zl_ver_1000.dll", 0, {{1, 0, 0, 0}}},
      {L"zl_ver_2001.dll", 0, {{2, 0, 0, 1}}},
      {L"zl_ver_comma.dll", 0, {{1, 0, 0, 1}}},          // "1, 0, 0, 1"
      {L"zl_ver_zh.dll", 0, {{3, 0, 0, 0}}},             // the translation's block
      {L"zl_ver_notranslation.dll", 0, {{4, 0, 0, 0}}},  // no translation: 0409/04B0
      {L"zl_ver_word.dll", SETUP_E_NO_DATA, {{0, 0, 0, 0}}},
      {L"zl_ver_nofileversion.dll", ERROR_RESOURCE_TYPE_NOT_FOUND, {{0, 0, 0, 0}}},
      {L"zl_ver_none.dll", ERROR_RESOURCE_DATA_NOT_FOUND, {{0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::ToUtf8(c.file));
    // Pre-filled with 7s; the fields are checked only on success.
    FileVersion version = {{7, 7, 7, 7}};
    EXPECT_EQ(c.result, ReadFileVersion(HelperPath(c.file).c_str(), &version));
    if (c.result == 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(c.version.field[i], version.field[i]) << i;
    }
  }
  FileVersion version;
  // A missing file returns the system's error. Null, empty text, or a null output is an invalid
  // argument.
  EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND),
            ReadFileVersion(HelperPath(L"no-such-file.dll").c_str(), &version));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadFileVersion(nullptr, &version));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadFileVersion(L"", &version));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadFileVersion(HelperPath(L"zl_ver_1000.dll").c_str(), nullptr));
}

TEST(FileServicesTest, CompareVersionsComparesFieldsAsNumbers) {
  const struct {
    FileVersion a;
    FileVersion b;
    int expected;
  } cases[] = {
      {{{1, 2, 3, 4}}, {{1, 10, 0, 0}}, -1},
      {{{1, 10, 0, 0}}, {{1, 2, 3, 4}}, 1},
      {{{2, 0, 0, 1}}, {{2, 0, 0, 1}}, 0},
      {{{2, 0, 0, 0}}, {{2, 0, 0, 1}}, -1},
      {{{0, 0, 0, 65535}}, {{0, 0, 1, 0}}, -1},
      {{{65535, 0, 0, 0}}, {{1, 65535, 65535, 65535}}, 1},
      {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, 0},
  };
  for (const auto& c : cases) {
    // The result is -1, 0 or 1 for older, equal or newer.
    EXPECT_EQ(c.expected, CompareVersions(c.a, c.b))
        << c.a.field[0] << "." << c.a.field[1] << "." << c.a.field[2] << "." << c.a.field[3];
  }
}

}  // namespace
}  // namespace zelvane
