// The File action through the runner with the fixture FileActions.xml: tree copies and their
// destination rule, single files whose folder cannot be made, version comparison with
// versioned libraries, and the descriptions, all checked in the prefix's file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "platform/FileServices.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

const std::vector<std::wstring> kTreeListing = {
    L"bin\\",        L"bin\\zl-fa-tool.exe", L"data.v1\\",  L"data.v1\\deep\\",
    L"data.v1\\deep\\leaf.txt", L"data.v1\\table.bin", L"hidden.dat", L"readme.txt"};

class FileActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    ASSERT_TRUE(MakePackage(root_));
    ASSERT_EQ(SETUP_OK, run_.LoadFile(FileActionFixtures() + L"FileActions.xml", root_ + L"\\"));
  }

  // The tree's files arrived byte for byte.
  void ExpectTreeCopied(const std::wstring& to) {
    EXPECT_EQ(kTreeListing, TreeListing(to));
    const std::wstring from = root_ + L"\\pkg\\tree\\";
    for (const std::wstring& entry : kTreeListing) {
      if (entry.back() == L'\\') continue;
      EXPECT_TRUE(SameBytes(from + entry, to + L"\\" + entry));
    }
  }

  TempDir dir_;
  std::wstring root_;
  ActionListRun run_;
};

TEST_F(FileActionTest, TreeWithBothPathsEndingInStarCreatesTheFolderAndCopiesEverything) {
  // Insall's tree element: the destination "...\Program Files\Zelvane\Tools 2.0\*" does not
  // exist, and both it and the subfolder data.v1 hold a full stop.
  const std::wstring app = root_ + L"\\Program Files\\Zelvane\\Tools 2.0";
  ASSERT_FALSE(DirectoryExists(root_ + L"\\Program Files"));
  ServerLogScope log(root_ + L"\\com.log");
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  ASSERT_EQ(7u, run_.Results().size());
  EXPECT_EQ(SETUP_OK, run_.Results()[1]);

  // The tree plus the single files of the later elements.
  std::vector<std::wstring> expected = kTreeListing;
  expected.insert(expected.end(), {L"comsrv.dll", L"server.exe", L"shell64.dll"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, TreeListing(app));
  for (const std::wstring& entry : kTreeListing) {
    if (entry.back() != L'\\') {
      EXPECT_TRUE(SameBytes(root_ + L"\\pkg\\tree\\" + entry, app + L"\\" + entry));
    }
  }
  EXPECT_TRUE(GetFileAttributesW((app + L"\\hidden.dat").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(L"Copying " + root_ + L"\\pkg\\tree\\* to " + app + L"\\*", run_.Descriptions()[1]);
}

TEST_F(FileActionTest, TreeDestinationLosesItsLastCharacterWhateverItIs) {
  ASSERT_EQ(SETUP_OK, run_.Run("TrimmedDest"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  ExpectTreeCopied(root_ + L"\\Trim\\Ap");
  EXPECT_FALSE(DirectoryExists(root_ + L"\\Trim\\App"));
}

TEST_F(FileActionTest, ARetriedTreeCopyDoesNotCutTheDestinationAgain) {
  // Before, after (retry), before, after.
  ASSERT_EQ(SETUP_OK, run_.Run("TrimmedDest", {kContinue, kRetry, kContinue, kContinue}));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());
  ExpectTreeCopied(root_ + L"\\Trim\\Ap");
  EXPECT_FALSE(DirectoryExists(root_ + L"\\Trim\\A"));
  // The second description shows the paths as the first execution left them.
  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(L"Copying " + root_ + L"\\pkg\\tree\\* to " + root_ + L"\\Trim\\App", texts[0]);
  EXPECT_EQ(L"Copying " + root_ + L"\\pkg\\tree\\ to " + root_ + L"\\Trim\\Ap", texts[1]);
}

TEST_F(FileActionTest, ASourceEndingInABackslashCopiesTheTreeAsWrittenIgnoringRegisterAndCmpVer) {
  ServerLogScope log(root_ + L"\\com.log");
  ASSERT_EQ(SETUP_OK, run_.Run("BackslashSource"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  ExpectTreeCopied(root_ + L"\\Plain");
  EXPECT_TRUE(log.Lines().empty()) << "nothing is registered in tree mode";
  EXPECT_EQ(L"Copying " + root_ + L"\\pkg\\tree\\ to " + root_ + L"\\PlainRegister=\"True\"CmpVer=\"True\"",
            run_.Descriptions()[0]);
}

TEST_F(FileActionTest, SingleFilesWhoseFolderCannotBeMadeFailWithoutEndingTheList) {
  run_.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run_.Run("FolderFailures"));
  // "Other 2.0\bin" is made as the folder it is, full stop or not. A drive root is too short
  // to be made. "C:\" has no file part to remove. A missing source is reported after its
  // folder was made.
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_E_INVALID_ARG, SETUP_E_NO_DATA,
                                      ERROR_FILE_NOT_FOUND, SETUP_OK}),
            run_.Results());
  EXPECT_TRUE(HoldsHelper(L"zl_ver_2000.dll", root_ + L"\\Other 2.0\\bin\\shared.dll"));
  EXPECT_FALSE(FileExists(L"C:\\zelvane-file-action-root.dll"));
  EXPECT_TRUE(DirectoryExists(root_ + L"\\Missing"));
  EXPECT_FALSE(FileExists(root_ + L"\\Missing\\missing.dll"));
  EXPECT_TRUE(HoldsHelper(L"zl_ver_2000.dll", root_ + L"\\Other 2.0\\shared.dll"));
}

// A user made the company folder and put a link where the product's folder goes (Wine's
// only links are Unix symbolic links, support/UnixLinks.h): neither a tree copy into the
// existing destination nor a single file goes through it.
TEST_F(FileActionTest, CopiesGoThroughNoLinkThatOthersCouldHavePlanted) {
  if (UnixPath(root_).empty()) GTEST_SKIP() << "not under Wine";
  const std::wstring company = root_ + L"\\ProgramData\\Holbrenn";
  const std::wstring victim = root_ + L"\\System";
  ASSERT_TRUE(MakeFolders(company) && MakeFolders(victim));
  ASSERT_TRUE(LetOthersWrite(company));
  ASSERT_TRUE(PlantLink(company + L"\\Marvick", victim));
  const std::string product = ToUtf8(company + L"\\Marvick");
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<File>c $[src] $[dest]</File></ActionDescString><Action name=\"Insall\">"
      "<File Src=\"$(srcroot)pkg\\tree\\*\" Dest=\"" + product + "\\*\"/>"
      "<File Src=\"$(srcroot)pkg\\tree\\readme.txt\" Dest=\"" + product + "\\readme.txt\"/>"
      "</Action></Config>";
  ActionListRun run;
  run.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  run.Run("Insall");
  const SetupResult refused = static_cast<SetupResult>(ERROR_CANT_ACCESS_FILE);
  EXPECT_EQ((std::vector<SetupResult>{refused, refused}), run.Results());
  EXPECT_TRUE(TreeListing(victim).empty());
  RemoveAsUnixSeesIt(company);
}

TEST_F(FileActionTest, CmpVerKeepsOnlyANewerInstalledFile) {
  // Source and installed libraries by their FileVersion strings.
  const struct {
    const wchar_t* source;
    const wchar_t* installed;
    bool cmpVer;
    bool replaced;
  } cases[] = {
      {L"zl_ver_2000.dll", L"zl_ver_2001.dll", true, false},   // older source: kept
      {L"zl_ver_2000.dll", L"zl_ver_2001.dll", false, true},   // no comparison: replaced
      {L"zl_ver_2001.dll", L"zl_ver_2000.dll", true, true},    // newer source
      {L"zl_fa_comsrv_2.dll", L"zl_ver_2000.dll", true, true}, // equal versions: replaced
      {L"zl_ver_1000.dll", L"zl_fs_victim.exe", true, true},   // installed file has no version
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(std::wstring(c.source) + L" over " + c.installed) +
                 (c.cmpVer ? " CmpVer" : ""));
    TempDir dir;
    const std::wstring dest = dir / L"Common Files\\lib.dll";
    ASSERT_TRUE(CopyHelper(c.installed, dest));
    const std::string script =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
        "<File>c $[src] $[dest]|</File></ActionDescString><Action name=\"Insall\">"
        "<File Src=\"" + ToUtf8(HelperPath(c.source)) + "\" Dest=\"$(srcroot)Common Files\\lib.dll\"" +
        (c.cmpVer ? " CmpVer=\"tRuE\"" : " CmpVer=\"yes\"") + "/></Action></Config>";
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(script, dir.path() + L"\\"));
    ASSERT_EQ(SETUP_OK, run.Run("Insall"));
    EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
    EXPECT_TRUE(HoldsHelper(c.replaced ? c.source : c.installed, dest));
    EXPECT_EQ(L"c " + HelperPath(c.source) + L" " + dest + (c.cmpVer ? L"|CmpVer=\"True\"" : L"|"),
              run.Descriptions()[0]);
  }
}

TEST_F(FileActionTest, DescriptionsReplaceEveryPlaceholderAndAppendTheFlags) {
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<File><en_us>$[dest] &lt;- $[src] ($[dest], $[path])</en_us><zh_cn>$[dest] &lt;- $[src] ($[dest], $[path])</zh_cn>"
      "<zh_tw>$[dest] &lt;- $[src] ($[dest], $[path])</zh_tw></File></ActionDescString>"
      "<Action name=\"Insall\">"
      "<File Src=\"$(srcroot)pkg\\lib\\shared.dll\" Dest=\"$(srcroot)d\\a.dll\" Register=\"TRUE\"/>"
      "<File Src=\"$(srcroot)pkg\\lib\\shared.dll\" Dest=\"$(srcroot)d\\b.dll\" CmpVer=\"true\"/>"
      "<File Src=\"$(srcroot)pkg\\lib\\shared.dll\" Dest=\"$(srcroot)d\\c.dll\" Register=\"1\"/>"
      "</Action></Config>";
  ServerLogScope log(root_ + L"\\com.log");
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  // The library has no DllRegisterServer: regsvr32 refuses it, which does not count.
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run.Results());
  const std::wstring src = root_ + L"\\pkg\\lib\\shared.dll";
  const std::wstring d = root_ + L"\\d\\";
  EXPECT_EQ((std::vector<std::wstring>{
                d + L"a.dll <- " + src + L" (" + d + L"a.dll, $[path])Register=\"True\"",
                d + L"b.dll <- " + src + L" (" + d + L"b.dll, $[path])CmpVer=\"True\"",
                d + L"c.dll <- " + src + L" (" + d + L"c.dll, $[path])"}),
            run.Descriptions());
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) EXPECT_TRUE(FileExists(d + name));
}

}  // namespace
}  // namespace zelvane
