// CreateShortcut through the action runner with script fixtures, against the common shell
// folders of the Wine prefix; every link is read back through IShellLinkW. Run under each
// system language: names from the UTF-8 script must reach the file system whole whatever
// the ANSI code page. Each test removes the folders and links it made.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "actions/ShellLinkProbe.h"
#include "actions/ShortcutAction.h"
#include "script/Language.h"
#include "support/ActionListRun.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

constexpr int kCommonPrograms = CSIDL_COMMON_PROGRAMS;
constexpr int kCommonStartMenu = CSIDL_COMMON_STARTMENU;
constexpr int kCommonStartup = CSIDL_COMMON_STARTUP;
constexpr int kCommonDesktop = CSIDL_COMMON_DESKTOPDIRECTORY;
const int kCommonFolders[] = {kCommonPrograms, kCommonStartMenu, kCommonStartup, kCommonDesktop};
const wchar_t* const kVendor = L"Zelvane Shortcut Vendor";

// The folder's default path, as the folder macros and the action ask for it.
std::wstring DefaultPathOf(int csidl) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path)));
  return path;
}

// The fixture's description text in the system's language, before the path.
std::wstring DescriptionLead() {
  const std::string key = LocalizedTextKey(SystemLanguageCode());
  if (key == "zh_cn") return FromUtf8("正在创建快捷方式 ");
  if (key == "zh_tw") return FromUtf8("正在建立捷徑 ");
  return L"Creating shortcut ";
}

// A script whose list "Insall" holds the given elements.
std::string ListScript(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>P</ProductName><Version>1.0.0.0</Version></SetupInfo>"
         "<ActionDescString><CreateShortcut>link $[path]</CreateShortcut></ActionDescString>"
         "<Action name=\"Insall\">" + elements + "</Action></Config>";
}

class ShortcutActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RemoveLinks();
    product_ = dir_ / L"Product";
    ASSERT_TRUE(CreateDirectoryW(product_.c_str(), nullptr));
    for (const std::wstring& name : {std::wstring(L"app.exe"), std::wstring(L"tool.exe"),
                                     FromUtf8("笔记.exe"), std::wstring(L"product.ico")}) {
      ASSERT_TRUE(WriteBytes(product_ + L"\\" + name, "MZ"));
    }
    run_.Register("CreateShortcut", CreateCreateShortcutAction);
  }
  void TearDown() override {
    RemoveLinks();
    CoUninitialize();
  }

  static void RemoveLinks() {
    for (int csidl : kCommonFolders) RemoveTree(FolderOf(csidl) + L"\\" + kVendor);
    for (const wchar_t* name : {L"Zelvane App.lnk", L"Zelvane Later.lnk"}) {
      DeleteFileW((FolderOf(kCommonDesktop) + L"\\" + name).c_str());
    }
  }

  // The scratch folder as "srcroot", with its trailing backslash.
  std::wstring SourceRoot() const { return dir_.path() + L"\\"; }

  TempDir dir_;
  std::wstring product_;
  ActionListRun run_;
};

TEST_F(ShortcutActionTest, InstallListWritesLinksIntoTheCommonFolders) {
  ASSERT_EQ(SETUP_OK,
            run_.LoadFile(TestDataDir() + L"\\actions\\shortcut_action\\ShortcutActions.xml",
                          SourceRoot()));
  run_.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK, ERROR_INVALID_PARAMETER,
                                      SETUP_OK}),
            run_.Results());

  const std::wstring desktop = FolderOf(kCommonDesktop);
  const std::wstring programs = FolderOf(kCommonPrograms);
  const std::wstring app = product_ + L"\\app.exe";

  // Desktop, no sub-folder: target, arguments, working folder, the target's icon.
  LinkContents link = ReadLink(desktop + L"\\Zelvane App.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_EQ(app, link.path);
  EXPECT_EQ(app, link.idListPath);
  EXPECT_EQ(L"/run \"quoted arg\"", link.arguments);
  EXPECT_EQ(product_, link.workingFolder);
  EXPECT_EQ(app, link.icon);
  EXPECT_EQ(2, link.iconIndex);

  // A two-level group below Programs with a name beyond ASCII, and an icon of its own.
  const std::wstring group = programs + L"\\" + kVendor + L"\\" + FromUtf8("笔记 App");
  EXPECT_TRUE(DirectoryExists(group));
  link = ReadLink(group + L"\\" + FromUtf8("Zelvane 笔记.lnk"));
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  // Wine keeps the link's plain path text in the ANSI code page only ("??" where it has no
  // character); the item ID list carries the whole name.
  EXPECT_EQ(product_ + L"\\" + FromUtf8("笔记.exe"), link.idListPath);
  EXPECT_EQ(product_, link.workingFolder);
  EXPECT_EQ(product_ + L"\\product.ico", link.icon);
  EXPECT_EQ(7, link.iconIndex);
  EXPECT_EQ(L"", link.arguments);

  // What follows the common folder in the root path is ignored; SubDirName alone decides.
  EXPECT_FALSE(DirectoryExists(programs + L"\\Ignored"));
  link = ReadLink(programs + L"\\" + kVendor + L"\\Zelvane Tool 1.0.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_EQ(product_ + L"\\tool.exe", link.path);
  EXPECT_EQ(0, link.iconIndex) << "an Index that is not a number";

  // A per-user root path is none of the common folders: nothing is written.
  EXPECT_FALSE(FileExists(FolderOf(CSIDL_DESKTOPDIRECTORY) + L"\\Zelvane App.lnk"));

  // A URL target is its own working folder and icon; the name's own ".LNK" is kept.
  EXPECT_FALSE(FileExists(desktop + L"\\" + kVendor + L"\\Zelvane Site.LNK.lnk"));
  link = ReadLink(desktop + L"\\" + kVendor + L"\\Zelvane Site.LNK");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_EQ(L"http://www.example.com/start", link.workingFolder);
  EXPECT_EQ(L"http://www.example.com/start", link.icon);

  // Descriptions show the root path, the sub-folder and the name as written.
  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(5u, texts.size());
  const std::wstring lead = DescriptionLead();
  EXPECT_EQ(lead + DefaultPathOf(kCommonDesktop) + L"\\\\Zelvane App", texts[0]);
  EXPECT_EQ(lead + DefaultPathOf(kCommonPrograms) + L"\\" + kVendor + L"\\" +
                FromUtf8("笔记 App\\Zelvane 笔记"),
            texts[1]);
  EXPECT_EQ(lead + DefaultPathOf(kCommonPrograms) + L"\\Ignored\\Below\\" + kVendor +
                L"\\Zelvane Tool 1.0",
            texts[2]);
}

TEST_F(ShortcutActionTest, RootPathChoosesTheFirstCommonFolderItContains) {
  const std::wstring programs = DefaultPathOf(kCommonPrograms);
  const std::wstring startup = DefaultPathOf(kCommonStartup);
  ASSERT_EQ(0u, startup.find(programs)) << "the usual layout: Startup inside Programs";
  std::wstring lowered = programs;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  const struct {
    std::wstring rootPath;
    int expected;  // -1: none, the action returns 87
  } cases[] = {
      {programs, kCommonPrograms},
      {DefaultPathOf(kCommonStartMenu), kCommonStartMenu},
      {startup, kCommonPrograms},
      {DefaultPathOf(kCommonDesktop), kCommonDesktop},
      {L"Links on " + DefaultPathOf(kCommonDesktop) + L"\\Public", kCommonDesktop},
      {DefaultPathOf(kCommonStartMenu) + L"\\Programs\\StartUp", kCommonPrograms},
      {lowered, -1},
      {DefaultPathOf(CSIDL_PROGRAMS), -1},
      {L"C:\\Elsewhere", -1},
  };
  for (const auto& c : cases) {
    RemoveLinks();
    const std::string label = ToUtf8(c.rootPath);
    ActionListRun run;
    run.GoOnAfterFailures();
    run.Register("CreateShortcut", CreateCreateShortcutAction);
    ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<CreateShortcut RootPath=\"" + label +
                                                "\" SubDirName=\"" + ToUtf8(kVendor) +
                                                "\" Name=\"Zelvane Choice\" "
                                                "Src=\"$(srcroot)Product\\app.exe\"/>"),
                                     SourceRoot()));
    ASSERT_EQ(SETUP_OK, run.Run("Insall")) << label;
    EXPECT_EQ((std::vector<SetupResult>{c.expected < 0 ? ERROR_INVALID_PARAMETER : SETUP_OK}),
              run.Results())
        << label;
    for (int csidl : kCommonFolders) {
      const std::wstring file = FolderOf(csidl) + L"\\" + kVendor + L"\\Zelvane Choice.lnk";
      EXPECT_EQ(csidl == c.expected, FileExists(file)) << label << " folder " << csidl;
    }
  }
}

TEST_F(ShortcutActionTest, AGroupWithAFullStopStillGetsItsLink) {
  ASSERT_EQ(SETUP_OK, run_.LoadText(ListScript("<CreateShortcut RootPath=\"$(commonprograms)\" "
                                               "SubDirName=\"" + ToUtf8(kVendor) +
                                               "\\App 2.0\" Name=\"Zelvane App\" "
                                               "Src=\"$(srcroot)Product\\app.exe\"/>"),
                                    SourceRoot()));
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  const LinkContents link =
      ReadLink(FolderOf(kCommonPrograms) + L"\\" + kVendor + L"\\App 2.0\\Zelvane App.lnk");
  ASSERT_TRUE(SUCCEEDED(link.loaded));
  EXPECT_EQ(product_ + L"\\app.exe", link.path);
}

TEST_F(ShortcutActionTest, AttributeErrorsStopTheListBeforeAnythingIsDone) {
  const std::string src = " Src=\"$(srcroot)Product\\app.exe\"";
  const std::string root = " RootPath=\"$(commondesktop)\"";
  const std::string name = " Name=\"Zelvane App\"";
  const struct {
    std::string attributes;
    SetupResult expected;
  } cases[] = {
      {name + src, SETUP_E_NO_ATTRIBUTE},
      {" RootPath=\"\"" + name + src, SETUP_E_INVALID_ARG},
      {root + src, SETUP_E_NO_ATTRIBUTE},
      {root + " Name=\"\"" + src, SETUP_E_INVALID_ARG},
      {root + name, SETUP_E_NO_ATTRIBUTE},
      {root + name + " Src=\"\"", SETUP_E_INVALID_ARG},
      // RootPath, Name and Src are read in this order; the first that fails decides.
      {" Name=\"\" Src=\"\"", SETUP_E_NO_ATTRIBUTE},
      {root + " Src=\"\"", SETUP_E_NO_ATTRIBUTE},
      {" rootpath=\"$(commondesktop)\"" + name + src, SETUP_E_NO_ATTRIBUTE},
  };
  for (const auto& c : cases) {
    RemoveLinks();
    ActionListRun run;
    run.Register("CreateShortcut", CreateCreateShortcutAction);
    ASSERT_EQ(SETUP_OK,
              run.LoadText(ListScript("<CreateShortcut" + c.attributes + " SubDirName=\"" +
                                      ToUtf8(kVendor) + "\"/>"
                                      "<CreateShortcut" + root + " Name=\"Zelvane Later\"" + src +
                                      "/>"),
                           SourceRoot()));
    EXPECT_EQ(c.expected, run.Run("Insall")) << c.attributes;
    EXPECT_TRUE(run.reports().empty()) << c.attributes << ": no progress before the failure";
    EXPECT_FALSE(FileExists(FolderOf(kCommonDesktop) + L"\\Zelvane Later.lnk")) << c.attributes;
    EXPECT_FALSE(DirectoryExists(FolderOf(kCommonDesktop) + L"\\" + kVendor)) << c.attributes;
  }
  // The same list with sound attributes runs to its end.
  ASSERT_EQ(SETUP_OK, run_.LoadText(ListScript("<CreateShortcut" + root + name + src + "/>"
                                               "<CreateShortcut" + root +
                                               " Name=\"Zelvane Later\"" + src + "/>"),
                                    SourceRoot()));
  EXPECT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());
  EXPECT_TRUE(FileExists(FolderOf(kCommonDesktop) + L"\\Zelvane Later.lnk"));
}

TEST(ShortcutFolderChoiceTest, FirstContainedFolderInTableOrder) {
  const wchar_t* const layout[kShortcutFolderCount] = {
      L"C:\\Menu\\Programs", L"C:\\Menu", L"C:\\Menu\\Programs\\StartUp", L"C:\\Public\\Desktop"};
  const wchar_t* const unknownPrograms[kShortcutFolderCount] = {nullptr, L"C:\\Menu", L"",
                                                                L"C:\\Public\\Desktop"};
  const struct {
    const wchar_t* rootPath;
    const wchar_t* const* folders;
    int expected;
  } cases[] = {
      {L"C:\\Menu\\Programs\\StartUp", layout, kCommonPrograms},
      {L"C:\\Menu\\Programs", layout, kCommonPrograms},
      {L"C:\\Menu", layout, kCommonStartMenu},
      {L"x C:\\Public\\Desktop\\y", layout, kCommonDesktop},
      {L"c:\\menu", layout, -1},
      {L"", layout, -1},
      {nullptr, layout, -1},
      // A folder the system could not give is never chosen, not even by an empty text.
      {L"C:\\Menu\\Programs", unknownPrograms, kCommonStartMenu},
      {L"D:\\Other", unknownPrograms, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ChooseShortcutFolder(c.rootPath, c.folders))
        << (c.rootPath != nullptr ? ToUtf8(c.rootPath) : "(null)");
  }
}

}  // namespace
}  // namespace zelvane
