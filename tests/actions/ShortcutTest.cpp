// CreateShortcutFile against the real common shell folders of the Wine prefix; every link is
// read back through IShellLinkW. Each test removes the folders and links it made.
#include "actions/ShortcutAction.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "actions/ShellLinkProbe.h"
#include "platform/FileServices.h"
#include "platform/LongPath.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

constexpr int kCommonPrograms = CSIDL_COMMON_PROGRAMS;
constexpr int kCommonDesktop = CSIDL_COMMON_DESKTOPDIRECTORY;
// Every group the tests create sits under this one name, so TearDown clears both common folders by
// removing just this subtree.
const wchar_t* const kVendor = L"Zelvane Shortcut Vendor";

using testing::FolderOf;
using testing::LinkContents;
using testing::ReadLink;

class ShortcutTest : public ::testing::Test {
 protected:
  // COM is initialised for the whole test because ReadLink needs it on this thread. The target is
  // a two-byte file inside a Product folder of a fresh temporary folder.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    targetFolder_ = dir_ / L"Product";
    ASSERT_TRUE(CreateDirectoryW(targetFolder_.c_str(), nullptr));
    target_ = targetFolder_ + L"\\app.exe";
    ASSERT_TRUE(testing::WriteBytes(target_, "MZ"));
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion, so cleanup is done here rather than at the end
    // of each test.
    for (int csidl : {kCommonPrograms, kCommonDesktop}) {
      testing::RemoveTree(FolderOf(csidl) + L"\\" + kVendor);
    }
    // These are the names the tests place straight on the desktop. A new desktop name must be
    // added here, or its link outlives the test.
    for (const wchar_t* name : {L"Zelvane App.lnk", L"Zelvane Tool 1.0.lnk", L"Zelvane Tool.LNK"}) {
      DeleteFileW((FolderOf(kCommonDesktop) + L"\\" + name).c_str());
    }
    CoUninitialize();
  }

  testing::TempDir dir_;
  std::wstring targetFolder_;
  std::wstring target_;
};

// With no icon given, the target serves as the icon and the target's own folder becomes the
// working folder.
TEST_F(ShortcutTest, DesktopLinkCarriesTargetFolderIconAndArguments) {
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App", target_.c_str(),
                                         nullptr, 2, L"/run \"quoted arg\""));
  const std::wstring file = FolderOf(kCommonDesktop) + L"\\Zelvane App.lnk";
  ASSERT_TRUE(testing::FileExists(file));
  const LinkContents link = ReadLink(file);
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_STREQ(target_.c_str(), link.path.c_str());
  EXPECT_STREQ(L"/run \"quoted arg\"", link.arguments.c_str());
  EXPECT_STREQ(targetFolder_.c_str(), link.workingFolder.c_str());
  EXPECT_STREQ(target_.c_str(), link.icon.c_str()) << "without an icon the target's is used";
  EXPECT_EQ(2, link.iconIndex);
  EXPECT_EQ(SW_SHOWNORMAL, link.showCmd) << "links keep only normal, maximised or minimised";
}

TEST_F(ShortcutTest, ProgramGroupLevelsAreCreatedAndTheIconIsTaken) {
  const std::wstring icon = dir_ / L"product.ico";
  // Six zero bytes: the icon file's content is never checked, only that its path and index 7 are
  // stored in the link.
  ASSERT_TRUE(testing::WriteBytes(icon, std::string(6, '\0')));
  const std::wstring group = std::wstring(kVendor) + L"\\App";
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonPrograms, group.c_str(), L"Zelvane App",
                                         target_.c_str(), icon.c_str(), 7, L""));
  const std::wstring folder = FolderOf(kCommonPrograms) + L"\\" + group;
  EXPECT_TRUE(testing::DirectoryExists(folder));
  const LinkContents link = ReadLink(folder + L"\\Zelvane App.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_STREQ(target_.c_str(), link.path.c_str());
  EXPECT_STREQ(icon.c_str(), link.icon.c_str());
  EXPECT_EQ(7, link.iconIndex);
  EXPECT_STREQ(L"", link.arguments.c_str());
}

// The full stop in App 2.0 must not cause the last group level to be treated as a file name.
TEST_F(ShortcutTest, AGroupWithAFullStopIsCreatedAsAFolder) {
  const std::wstring group = std::wstring(kVendor) + L"\\App 2.0";
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonPrograms, group.c_str(), L"Zelvane App",
                                         target_.c_str(), nullptr, 0, nullptr));
  const std::wstring folder = FolderOf(kCommonPrograms) + L"\\" + group;
  EXPECT_TRUE(testing::DirectoryExists(folder));
  EXPECT_TRUE(SUCCEEDED(ReadLink(folder + L"\\Zelvane App.lnk").loaded));
}

// A dot elsewhere in the name does not count as an extension. The .lnk ending is matched without
// regard to case.
TEST_F(ShortcutTest, LnkIsAppendedUnlessTheNameEndsSo) {
  const std::wstring desktop = FolderOf(kCommonDesktop);
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonDesktop, L"", L"Zelvane Tool 1.0", target_.c_str(),
                                         nullptr, 0, nullptr));
  EXPECT_TRUE(testing::FileExists(desktop + L"\\Zelvane Tool 1.0.lnk"));
  EXPECT_FALSE(testing::FileExists(desktop + L"\\Zelvane Tool 1.0"));

  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonDesktop, L"", L"Zelvane Tool.LNK", target_.c_str(),
                                         nullptr, 0, nullptr));
  EXPECT_TRUE(testing::FileExists(desktop + L"\\Zelvane Tool.LNK"));
  EXPECT_FALSE(testing::FileExists(desktop + L"\\Zelvane Tool.LNK.lnk"));
}

// The second call with the same name overwrites the first link rather than failing.
TEST_F(ShortcutTest, AnExistingLinkIsReplaced) {
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App", target_.c_str(),
                                         nullptr, 0, L"first"));
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App", target_.c_str(),
                                         nullptr, 0, L"second"));
  EXPECT_STREQ(L"second",
               ReadLink(FolderOf(kCommonDesktop) + L"\\Zelvane App.lnk").arguments.c_str());
}

// A URL has no backslash, so there is no folder part to cut off. The whole target becomes both the
// working folder and the icon.
TEST_F(ShortcutTest, ATargetWithoutBackslashIsItsOwnWorkingFolder) {
  const wchar_t* url = L"http://example.com/start";
  EXPECT_EQ(SETUP_OK,
            CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App", url, nullptr, 0, nullptr));
  const LinkContents link = ReadLink(FolderOf(kCommonDesktop) + L"\\Zelvane App.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_STREQ(url, link.workingFolder.c_str());
  EXPECT_STREQ(url, link.icon.c_str());
}

TEST_F(ShortcutTest, GroupAndLinkPathsPastTheClassicLimitAreCreated) {
  // The link's path passes 300 characters: the group and the link are made all the same.
  const std::wstring group = std::wstring(kVendor) + L"\\" + std::wstring(200, L'g') + L"\\" +
                             std::wstring(80, L'h');
  ASSERT_EQ(SETUP_OK, CreateShortcutFile(kCommonPrograms, group.c_str(), L"Zelvane App",
                                         target_.c_str(), nullptr, 0, nullptr));
  const std::wstring file = FolderOf(kCommonPrograms) + L"\\" + group + L"\\Zelvane App.lnk";
  // The link is read through ExtendedLengthPath because the plain path exceeds MAX_PATH (260).
  ASSERT_GT(file.size(), 300u);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(ExtendedLengthPath(file).c_str()));
  const LinkContents link = ReadLink(ExtendedLengthPath(file));
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_STREQ(target_.c_str(), link.path.c_str());
  // The long tree is removed here with DeleteTree, which must report 0.
  EXPECT_EQ(0u, DeleteTree((FolderOf(kCommonPrograms) + L"\\" + kVendor).c_str()));
}

TEST_F(ShortcutTest, FailuresCreateNothing) {
  EXPECT_EQ(SETUP_E_INVALID_ARG,
            CreateShortcutFile(kCommonDesktop, nullptr, L"", target_.c_str(), nullptr, 0, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG,
            CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App", nullptr, nullptr, 0, nullptr));
  EXPECT_NE(SETUP_OK, CreateShortcutFile(0x7F, nullptr, L"Zelvane App", target_.c_str(), nullptr,
                                         0, nullptr));

  // A name the file system refuses: saving fails and the failure is reported.
  EXPECT_NE(SETUP_OK, CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane<App>", target_.c_str(),
                                         nullptr, 0, nullptr));
  // The refused name leaves no file behind.
  EXPECT_FALSE(testing::FileExists(FolderOf(kCommonDesktop) + L"\\Zelvane<App>.lnk"));
}

// Runs on its own thread and returns its result as the exit code. 10 means COM could not be set up
// there, and 11 means the call left the thread's COM state changed. Otherwise it returns the
// SetupResult, which the test expects to be 0.
DWORD WINAPI CreateFromMultithreadedApartment(void* parameter) {
  auto* target = static_cast<std::wstring*>(parameter);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 10;
  const SetupResult result = CreateShortcutFile(kCommonDesktop, nullptr, L"Zelvane App",
                                                target->c_str(), nullptr, 0, nullptr);
  // The thread's own COM must still be there: a second initialisation only counts up.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Both S_OK and S_FALSE add a count, so a successful second call is undone before the first.
  if (SUCCEEDED(again)) CoUninitialize();
  CoUninitialize();
  // Only S_FALSE proves the thread was still in the multithreaded apartment after
  // CreateShortcutFile returned.
  if (again != S_FALSE) return 11;
  return result;
}

TEST_F(ShortcutTest, WorksOnAThreadAlreadyInTheMultithreadedApartment) {
  HANDLE thread = CreateThread(nullptr, 0, CreateFromMultithreadedApartment, &target_, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // Thirty seconds at most, so a hang fails the test instead of blocking the run.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
  // Preset to 99 so a failed GetExitCodeThread cannot pass as success.
  DWORD exitCode = 99;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode);
  // The link must exist after the thread finishes, showing the call worked from that apartment.
  EXPECT_TRUE(SUCCEEDED(ReadLink(FolderOf(kCommonDesktop) + L"\\Zelvane App.lnk").loaded));
}

}  // namespace
}  // namespace zelvane
