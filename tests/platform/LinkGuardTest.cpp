// Links in folders that others can write: the decisions as tables, and the file services
// against links planted in the Wine prefix.
//
// What Wine 8 can show, and so what the tests below do on the real file system: a Unix
// symbolic link inside the prefix (made here with /bin/ln, which Wine starts as a Unix
// program) is followed by every Windows call, FILE_FLAG_OPEN_REPARSE_POINT or not, and a
// handle opened through it is the target's (deleting through it deletes the target). Only
// the final path of the handle gives it away. A folder's DACL is made from its Unix mode
// bits: "others" write (chmod o+w) appears as Everyone holding write, delete-child and
// delete, which is how a folder that others can write is set up here; a DACL given to a new
// folder shows only as far as the mode bits carry it (Everyone's read is dropped, Users' is
// not shown).
//
// What Wine cannot show: CreateSymbolicLinkW does nothing (and says it succeeded),
// FSCTL_SET_REPARSE_POINT fails, so there are no junctions, mount points or Windows symbolic
// links with reparse tags and owners of their own; every file and folder is owned by the
// user who runs it. The decisions that rest on a link's owner, on who may remove a link,
// and on the owner of an existing folder are tested as tables through the functions the
// product calls with what it reads from the real objects.
#include "platform/LinkGuard.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

using testing::Bytes;
using testing::LetOthersWrite;
using testing::PlantLink;
using testing::RemoveAsUnixSeesIt;
using testing::UnixPath;
using testing::DirectoryExists;
using testing::FileExists;
using testing::TempDir;
using testing::WriteBytes;

// ---- Decisions --------------------------------------------------------------------------

TEST(LinkGuardTest, LinkIsUsableOnlyWhenNobodyElseControlsIt) {
  struct Case {
    LinkOwner owner;
    bool removableByOthers;
    bool inReplaceableFolder;
    bool usable;
  } cases[] = {
      {LinkOwner::kTrusted, false, false, true},  // the system's own links
      {LinkOwner::kUnknown, false, false, true},  // hidden by the system, in a safe folder
      {LinkOwner::kOther, false, false, false},   // made by a user
      {LinkOwner::kTrusted, true, false, false},  // a user may delete it and plant another
      {LinkOwner::kTrusted, false, true, false},  // a user may replace entries beside it
      {LinkOwner::kUnknown, false, true, false},
      {LinkOwner::kOther, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.usable, LinkIsUsable(c.owner, c.removableByOthers, c.inReplaceableFolder))
        << static_cast<int>(c.owner) << c.removableByOthers << c.inReplaceableFolder;
  }
}

TEST(LinkGuardTest, ExistingFolderOfSomeoneElseInAWritableFolderIsRefused) {
  EXPECT_TRUE(ExistingFolderIsUsable(true, true));    // ours, in ProgramData
  EXPECT_TRUE(ExistingFolderIsUsable(false, false));  // another's, where only admins write
  EXPECT_FALSE(ExistingFolderIsUsable(false, true));  // made by a user in ProgramData
}

TEST(LinkGuardTest, OthersHoldCountsAllowedRightsOfUntrustedTrusteesOnTheObjectItself) {
  const AceView adminsFull = {true, false, true, true, 0x1F01FF};
  const AceView usersRead = {true, false, true, false, 0x1200A9};
  // ProgramData: Users may add files and folders here and below, CREATOR OWNER (counted
  // as trusted: the creator) full below.
  const AceView usersAdd = {true, false, true, false, 0x6};
  const AceView usersDeleteChildBelowOnly = {true, true, true, false, 0x40};
  const AceView usersDenyAll = {false, false, true, false, 0x1F01FF};
  const AceView usersGenericAll = {true, false, false, false, 0x10000000};
  const AceView usersDelete = {true, false, false, false, 0x10000};
  struct Case {
    const char* name;
    SecurityView view;
    bool replace;  // OthersHold(kReplaceEntryRights)
    bool add;      // OthersHold(kAddEntryRights)
    bool remove;   // OthersHold(kRemoveEntryRights)
    bool inherit;  // OthersInheritInNewFolder(kAddEntryRights)
  } cases[] = {
      {"admins only", {true, true, {adminsFull, usersRead}}, false, false, false, false},
      {"programdata", {true, true, {adminsFull, usersRead, usersAdd}}, false, true, false, true},
      {"grant below only", {true, true, {adminsFull, usersDeleteChildBelowOnly}}, false, false,
       false, true},
      {"deny is not counted on", {true, true, {usersDenyAll}}, false, false, false, false},
      {"generic all", {true, true, {usersGenericAll}}, true, true, true, false},
      {"delete on the entry", {true, true, {usersDelete}}, false, false, true, false},
      {"owned by a user", {false, true, {adminsFull}}, true, true, true, false},
      {"null dacl", {true, false, {}}, true, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.replace, OthersHold(c.view, kReplaceEntryRights)) << c.name;
    EXPECT_EQ(c.add, OthersHold(c.view, kAddEntryRights)) << c.name;
    EXPECT_EQ(c.remove, OthersHold(c.view, kRemoveEntryRights)) << c.name;
    EXPECT_EQ(c.inherit, OthersInheritInNewFolder(c.view, kAddEntryRights)) << c.name;
  }
}

// ---- Links planted in the prefix ------------------------------------------------------------

// What the DACL of the path allows Everyone; false when Everyone is not listed.
bool EveryoneAllowed(const std::wstring& path, ACCESS_MASK* mask = nullptr) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(everyone);
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  bool found = false;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&ace->SidStart), everyone)) {
      found = true;
      if (mask) *mask = ace->Mask;
    }
  }
  LocalFree(descriptor);
  return found;
}

// The prefix as an attacker leaves it: C:\...\data (others may write, as a folder any user
// made) holding "product", a link to the victim folder elsewhere.
class PlantedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UnixPath(dir_.path()).empty()) GTEST_SKIP() << "not under Wine";
    victim_ = dir_ / L"victim";
    data_ = dir_ / L"data";
    ASSERT_TRUE(CreateDirectoryW(victim_.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(victim_ + L"\\Settings.ini", "system"));
    ASSERT_TRUE(CreateDirectoryW(data_.c_str(), nullptr));
    ASSERT_TRUE(LetOthersWrite(data_));
    ASSERT_TRUE(PlantLink(data_ + L"\\product", victim_));
    ForgetCheckedFoldersForTesting();
  }

  // The links go with the folder as Unix sees it: the Windows calls that clean up after a
  // test would follow them.
  void TearDown() override {
    RemoveAsUnixSeesIt(dir_.path());
  }

  TempDir dir_;
  std::wstring victim_;
  std::wstring data_;
};

TEST_F(PlantedLinkTest, DeleteFileOrDeferRefusesAPathThroughTheLink) {
  EXPECT_EQ(kRefusedLinkError, DeleteFileOrDefer((data_ + L"\\product\\Settings.ini").c_str()));
  EXPECT_EQ("system", Bytes(victim_ + L"\\Settings.ini"));
}

TEST_F(PlantedLinkTest, DeleteFileOrDeferRefusesAFileThatIsALink) {
  // The link's own folder is the product's and nobody else's; the file link in it still
  // leads elsewhere, and deleting through it would delete the target.
  const std::wstring own = dir_ / L"own";
  ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));
  ASSERT_TRUE(PlantLink(own + L"\\Settings.ini", victim_ + L"\\Settings.ini"));
  EXPECT_EQ(kRefusedLinkError, DeleteFileOrDefer((own + L"\\Settings.ini").c_str()));
  EXPECT_EQ("system", Bytes(victim_ + L"\\Settings.ini"));
}

TEST_F(PlantedLinkTest, DeleteTreeLeavesTheTargetOfALinkWhetherNamedOrInside) {
  EXPECT_EQ(kRefusedLinkError, DeleteTree((data_ + L"\\product").c_str()));
  EXPECT_EQ("system", Bytes(victim_ + L"\\Settings.ini"));
  // The folder that holds the link: what is not a link goes, the link and its target stay.
  ASSERT_TRUE(WriteBytes(data_ + L"\\leftover.txt", "x"));
  EXPECT_EQ(kRefusedLinkError, DeleteTree(data_.c_str()));
  EXPECT_FALSE(FileExists(data_ + L"\\leftover.txt"));
  EXPECT_EQ("system", Bytes(victim_ + L"\\Settings.ini"));
  EXPECT_TRUE(DirectoryExists(data_));
}

TEST_F(PlantedLinkTest, CreateDirectoryChainDoesNotGoThroughTheLink) {
  EXPECT_EQ(kRefusedLinkError, CreateDirectoryChain((data_ + L"\\product\\bin\\").c_str()));
  EXPECT_FALSE(DirectoryExists(victim_ + L"\\bin"));
}

TEST_F(PlantedLinkTest, AFolderCheckedEarlierAndSwappedForALinkIsCheckedAgain) {
  const std::wstring app = data_ + L"\\app";
  ASSERT_EQ(0u, CreateDirectoryChain((app + L"\\bin\\").c_str()));
  ASSERT_TRUE(MoveFileW(app.c_str(), (data_ + L"\\moved").c_str()));
  ASSERT_TRUE(PlantLink(app, victim_));
  EXPECT_EQ(kRefusedLinkError, CreateDirectoryChain((app + L"\\bin\\").c_str()));
  EXPECT_FALSE(DirectoryExists(victim_ + L"\\bin"));
}

TEST_F(PlantedLinkTest, ALinkInAFolderOnlyTrustedAccountsWriteIsGoneThrough) {
  // As Wine's own links from the profile to the user's home folders.
  const std::wstring safe = dir_ / L"safe";
  ASSERT_TRUE(CreateDirectoryW(safe.c_str(), nullptr));
  ASSERT_TRUE(PlantLink(safe + L"\\Desktop", victim_));
  EXPECT_EQ(0u, CreateDirectoryChain((safe + L"\\Desktop\\Group\\").c_str()));
  EXPECT_TRUE(DirectoryExists(victim_ + L"\\Group"));
  EXPECT_EQ(0u, DeleteTree((safe + L"\\Desktop\\Group").c_str()));
  EXPECT_FALSE(DirectoryExists(victim_ + L"\\Group"));
  EXPECT_EQ(0u, DeleteFileOrDefer((safe + L"\\Desktop\\Settings.ini").c_str()));
  EXPECT_FALSE(FileExists(victim_ + L"\\Settings.ini"));
}

// ---- Folders made under folders others can write -------------------------------------------

TEST(LinkGuardFolderTest, AFolderMadeWhereOthersWriteGetsItsOwnDacl) {
  TempDir dir;
  if (UnixPath(dir.path()).empty()) GTEST_SKIP() << "not under Wine";
  ForgetCheckedFoldersForTesting();
  const std::wstring open = dir / L"open";
  ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
  ASSERT_TRUE(LetOthersWrite(open));
  ASSERT_TRUE(EveryoneAllowed(open));
  ASSERT_EQ(0u, CreateDirectoryChain((open + L"\\Holbrenn\\Marvick\\").c_str()));
  // Wine shows the protected DACL only as Everyone's read taken away.
  EXPECT_FALSE(EveryoneAllowed(open + L"\\Holbrenn"));
  EXPECT_TRUE(DirectoryExists(open + L"\\Holbrenn\\Marvick"));

  // Where only trusted accounts write, the folder keeps what it inherits.
  ASSERT_EQ(0u, CreateDirectoryChain((dir / L"closed\\Marvick\\").c_str()));
  EXPECT_TRUE(EveryoneAllowed(dir / L"closed\\Marvick"));
}

}  // namespace
}  // namespace zelvane
