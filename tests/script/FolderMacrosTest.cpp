/*
 * Checks that DefineFolderMacros fills both value stores of a ScriptDocument with the 17 macros of
 * kAllMacros, asking a FolderMacroSystem for each folder. It also checks that SetFolderMacros does
 * the same on the machine kind that SetSystemKindForTesting selects. FakeSystem logs every call,
 * so the tests can pin down the order: on a 64-bit system the four program-files and system
 * folders are asked with file-system redirection off, which is then switched back on. The first
 * failing query stops the sequence and leaves every later macro undefined. Further tests cover a
 * GBK script, macros used inside the expanded script, and the FolderPath and ParentFolder helpers.
 */
#include "script/FolderMacros.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformServices.h"
#include "script/ScriptDocument.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ToUtf8;

// The length is passed as sizeof minus one, so the terminating null is not part of the loaded
// text.
const char kScript[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Config><SetupInfo><ProductName>P</ProductName></SetupInfo></Config>";
// Declaring GBK makes the document store macro values as GBK bytes instead of UTF-8.
const char kGbkScript[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<Config><SetupInfo><ProductName>P</ProductName></SetupInfo></Config>";

// Every macro, in the order it is defined.
const char* const kAllMacros[] = {"pf32", "pf", "pf64", "sys32", "sys", "sys64", "win",
                                  "userappdata", "commonappdata", "usercommon",
                                  "userprograms", "commonprograms", "srcroot", "userdesktop",
                                  "commondesktop", "srcexe", "language"};

// Records what SetFolderMacros asks of the system and answers from a table.
class FakeSystem : public FolderMacroSystem {
 public:
  // True makes DefineFolderMacros wrap the queries for ids 42, 38, 41 and 37 in "off" and "on".
  // False makes it ask only 38 and 37, with no switching.
  bool IsSystem64Bit() override { return is64; }
  void SwitchFsRedirection(bool off) override { calls.push_back(off ? "off" : "on"); }
  SetupResult QueryFolder(int csidl, uint32_t codePage, DualString* path) override {
    calls.push_back(std::to_string(csidl));
    // Failing the chosen id lets a test stop the sequence at any query.
    if (csidl == failingCsidl) return static_cast<SetupResult>(E_FAIL);
    // operator[] adds an empty entry for an id missing from the table; an empty string refuses
    // SetTargetCodePage, so such an id fails with -1.
    DualString folder(folders[csidl].c_str(), kCodePageUtf8);
    // The conversion to the document's code page is what puts GBK bytes into the stores of a GBK
    // script.
    if (!folder.SetTargetCodePage(codePage)) return static_cast<SetupResult>(-1);
    *path = folder;
    return SETUP_OK;
  }
  // Supplies srcexe, the last queried macro; moduleOk false makes this query fail.
  bool ModulePath(DualString* path) override {
    calls.push_back("module");
    if (!moduleOk) return false;
    *path = DualString(L"C:\\Temp\\Uninstallation_0000002A.exe", kCodePageUtf8);
    return true;
  }

  bool is64 = true;
  bool moduleOk = true;
  // No query uses -1, so by default nothing fails.
  int failingCsidl = -1;
  std::vector<std::string> calls;
  // What a 32-bit process on 64-bit Windows is told.
  std::map<int, std::wstring> folders = {
      {42, L"C:\\Program Files (x86)"},
      {38, L"C:\\Program Files (x86)"},
      {41, L"C:\\Windows\\System32"},
      {37, L"C:\\Windows\\SysWOW64"},
      {36, L"C:\\Windows"},
      {26, L"C:\\Users\\pat\\AppData\\Roaming"},
      {35, L"C:\\ProgramData"},
      {25, L"C:\\Users\\Public\\Desktop"},
      {2, L"C:\\Users\\pat\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {23, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {0, L"C:\\Users\\pat\\Desktop"},
  };
};

std::vector<std::string> Calls(std::initializer_list<const char*> calls) {
  return std::vector<std::string>(calls.begin(), calls.end());
}

class FolderMacrosTest : public ::testing::Test {
 protected:
  // Each test starts with kScript loaded; tests that need another script load it over this one.
  void SetUp() override { ASSERT_EQ(SETUP_OK, document_.LoadText(kScript, sizeof(kScript) - 1)); }
  // Puts the real system back after tests that force a system kind.
  void TearDown() override { SetSystemKindForTesting(SystemKind::Real); }

  // The macro as both stores hold it, as UTF-8; "<undefined>" when absent or different.
  std::string Macro(const char* name) {
    // A macro counts only when the raw store and the expanded store both hold it with the same
    // text.
    const char* raw = document_.RawValues()->Get(name);
    const char* expanded = document_.ExpandedValues()->Get(name);
    if (!raw || !expanded) return "<undefined>";
    if (std::string(raw) != expanded) return "<stores differ>";
    return raw;
  }
  // Names defined, in the order of kAllMacros.
  std::vector<std::string> Defined() {
    // The names keep kAllMacros order, so a match with FirstMacros(n) shows that exactly the first
    // n are defined and no later one.
    std::vector<std::string> names;
    for (const char* name : kAllMacros) {
      if (Macro(name) != "<undefined>") names.push_back(name);
    }
    return names;
  }
  // count must not exceed the 17 entries of kAllMacros.
  static std::vector<std::string> FirstMacros(size_t count) {
    return std::vector<std::string>(std::begin(kAllMacros), std::begin(kAllMacros) + count);
  }

  ScriptDocument document_;
  FakeSystem system_;
};

TEST_F(FolderMacrosTest, SixtyFourBitTableIsQueriedWithRedirectionOff) {
  ASSERT_TRUE(document_.DefineFolderMacros("C:\\Temp\\ZelvanePackage_0000002A\\", system_));
  // The four 64-bit queries sit between off and on. Then come 36, 26 and 35, id 25 for
  // usercommon's parent, 2 and 23, then 0, 25 again for commondesktop, and last the module path.
  // srcroot and language query nothing.
  EXPECT_EQ(Calls({"off", "42", "38", "41", "37", "on", "36", "26", "35", "25", "2", "23", "0",
                   "25", "module"}),
            system_.calls);
  EXPECT_EQ("C:\\Program Files (x86)", Macro("pf32"));
  EXPECT_EQ("C:\\Program Files (x86)", Macro("pf"));
  // pf64 is 38's answer with "Program Files (x86)" replaced by "Program Files", because 38 also
  // reports the x86 folder here.
  EXPECT_EQ("C:\\Program Files", Macro("pf64"));
  // sys32 and sys become the SysWow64 folder although 41 answered System32.
  EXPECT_EQ("C:\\Windows\\SysWow64", Macro("sys32"));
  EXPECT_EQ("C:\\Windows\\SysWow64", Macro("sys"));
  // sys64 is 37's answer with "SysWow64" turned into "System32"; "SysWOW64" does not match
  // case-sensitively and stays as reported.
  EXPECT_EQ("C:\\Windows\\SysWOW64", Macro("sys64"));  // replacement is case-sensitive
  EXPECT_EQ("C:\\Windows", Macro("win"));
  EXPECT_EQ("C:\\Users\\pat\\AppData\\Roaming", Macro("userappdata"));
  EXPECT_EQ("C:\\ProgramData", Macro("commonappdata"));
  // usercommon is id 25's answer cut after its last backslash, so it keeps the trailing backslash.
  EXPECT_EQ("C:\\Users\\Public\\", Macro("usercommon"));
  EXPECT_EQ("C:\\Users\\pat\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
            Macro("userprograms"));
  EXPECT_EQ("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", Macro("commonprograms"));
  EXPECT_EQ("C:\\Temp\\ZelvanePackage_0000002A\\", Macro("srcroot"));
  EXPECT_EQ("C:\\Users\\pat\\Desktop", Macro("userdesktop"));
  EXPECT_EQ("C:\\Users\\Public\\Desktop", Macro("commondesktop"));
  // srcexe is whatever ModulePath reports.
  EXPECT_EQ("C:\\Temp\\Uninstallation_0000002A.exe", Macro("srcexe"));
  EXPECT_EQ(std::to_string(document_.LanguageCode()), Macro("language"));
}

TEST_F(FolderMacrosTest, SixtyFourBitReplacements) {
  // 41 in lower case still gives SysWow64 for sys32, and 37 in the matching case is turned into
  // System32 for sys64.
  system_.folders[41] = L"C:\\Windows\\system32";
  system_.folders[37] = L"C:\\Windows\\SysWow64";
  ASSERT_TRUE(document_.DefineFolderMacros("C:\\pkg\\", system_));
  EXPECT_EQ("C:\\Windows\\SysWow64", Macro("sys32"));
  EXPECT_EQ("C:\\Windows\\System32", Macro("sys64"));
}

TEST_F(FolderMacrosTest, ThirtyTwoBitTableNeedsNoRedirection) {
  // A 32-bit system asks only 38 and 37: all three pf macros take 38's answer and all three sys
  // macros take 37's, with no replacement applied.
  system_.is64 = false;
  system_.folders[38] = L"C:\\Program Files";
  system_.folders[37] = L"C:\\Windows\\system32";
  ASSERT_TRUE(document_.DefineFolderMacros("C:\\pkg\\", system_));
  EXPECT_EQ(Calls({"38", "37", "36", "26", "35", "25", "2", "23", "0", "25", "module"}),
            system_.calls);
  for (const char* name : {"pf32", "pf", "pf64"}) EXPECT_EQ("C:\\Program Files", Macro(name));
  for (const char* name : {"sys32", "sys", "sys64"}) {
    EXPECT_EQ("C:\\Windows\\system32", Macro(name));
  }
  EXPECT_EQ(FirstMacros(17), Defined());
}

TEST_F(FolderMacrosTest, AFailingSixtyFourBitQuerySwitchesRedirectionBackOn) {
  struct Case {
    int csidl;
    size_t defined;  // macros defined before the failure
  };
  // Each case fails one query made with redirection off. Failing 42 defines nothing; failing 38
  // leaves pf32 and pf; failing 41 adds pf64; failing 37 adds sys32 and sys.
  for (const Case& c : {Case{42, 0}, Case{38, 2}, Case{41, 3}, Case{37, 5}}) {
    SCOPED_TRACE(c.csidl);
    ScriptDocument document;
    ASSERT_EQ(SETUP_OK, document.LoadText(kScript, sizeof(kScript) - 1));
    FakeSystem system;
    system.failingCsidl = c.csidl;
    EXPECT_FALSE(document.DefineFolderMacros("C:\\pkg\\", system));
    ASSERT_GE(system.calls.size(), 2u);
    EXPECT_EQ("off", system.calls.front());
    // The failing id is the next-to-last entry and "on" is the last, so nothing is queried after
    // the failure and redirection is switched back on.
    EXPECT_EQ(std::to_string(c.csidl), system.calls[system.calls.size() - 2]);
    EXPECT_EQ("on", system.calls.back());
    size_t defined = 0;
    // Macros defined before the failure stay in the raw store.
    for (const char* name : kAllMacros) defined += document.RawValues()->Get(name) != nullptr;
    EXPECT_EQ(c.defined, defined);
  }
}

TEST_F(FolderMacrosTest, TheFirstFailureLeavesTheLaterMacrosUndefined) {
  struct Case {
    const char* what;
    int failingCsidl;
    const wchar_t* commonDesktop;
    bool moduleOk;
    size_t defined;
  };
  // 36 fails after the six 64-bit-table macros and 26 fails after win. "Desktop" has no parent, so
  // usercommon fails after nine macros. 0 fails after srcroot, at 13, and the module path fails
  // after commondesktop, at 15, so language is never reached.
  const Case cases[] = {
      {"windows folder", 36, L"C:\\Users\\Public\\Desktop", true, 6},
      {"roaming folder", 26, L"C:\\Users\\Public\\Desktop", true, 7},
      {"common desktop without a parent", -1, L"Desktop", true, 9},
      {"user desktop", 0, L"C:\\Users\\Public\\Desktop", true, 13},
      {"module path", -1, L"C:\\Users\\Public\\Desktop", false, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shared document_ is reloaded for each case before the failing system is used.
    ASSERT_EQ(SETUP_OK, document_.LoadText(kScript, sizeof(kScript) - 1));
    FakeSystem system;
    system.failingCsidl = c.failingCsidl;
    system.folders[25] = c.commonDesktop;
    system.moduleOk = c.moduleOk;
    EXPECT_FALSE(document_.DefineFolderMacros("C:\\pkg\\", system));
    EXPECT_EQ(FirstMacros(c.defined), Defined());
  }
}

TEST_F(FolderMacrosTest, NoFolderOrNoScriptDefinesNothing) {
  // A null or empty source folder fails before any system call.
  EXPECT_FALSE(document_.DefineFolderMacros(nullptr, system_));
  EXPECT_FALSE(document_.DefineFolderMacros("", system_));
  EXPECT_TRUE(system_.calls.empty());
  EXPECT_TRUE(Defined().empty());

  // Without a loaded script the call fails, yet the log still ends with "on", so redirection is
  // left switched on.
  ScriptDocument empty;
  EXPECT_FALSE(empty.DefineFolderMacros("C:\\pkg\\", system_));
  EXPECT_EQ("on", system_.calls.back());
  EXPECT_FALSE(empty.SetFolderMacros("C:\\pkg\\"));
}

TEST_F(FolderMacrosTest, MacrosOfAGbkScriptAreStoredInGbk) {
  ASSERT_EQ(SETUP_OK, document_.LoadText(kGbkScript, sizeof(kGbkScript) - 1));
  system_.folders[0] = L"C:\\Users\\\x7528\x6237\\\x684C\x9762";  // 用户\桌面
  ASSERT_TRUE(document_.DefineFolderMacros("C:\\pkg\\", system_));
  // The raw value holds the path in the script's GBK encoding, not in UTF-8.
  EXPECT_STREQ("C:\\Users\\\xD3\xC3\xBB\xA7\\\xD7\xC0\xC3\xE6",
               document_.RawValues()->Get("userdesktop"));
  ASSERT_EQ(SETUP_OK, document_.Expand());
  DualString text;
  // After Expand, GetString gives back the original wide text, so the round trip through GBK loses
  // nothing for these characters.
  ASSERT_EQ(SETUP_OK, document_.GetString("userdesktop", &text));
  EXPECT_STREQ(L"C:\\Users\\\x7528\x6237\\\x684C\x9762", text.Wide());
}

std::wstring Query(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // The shell's own answer, used as the expected value. CSIDL_FLAG_CREATE creates a missing folder
  // so that the call can succeed.
  EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND,
                                   nullptr, SHGFP_TYPE_DEFAULT, path));
  return path;
}

TEST_F(FolderMacrosTest, RealSixtyFourBitSystem) {
  // Every kind, Real included, must give a pf different from pf64 and a sys different from sys64,
  // so this test expects a 64-bit host.
  for (SystemKind kind : {SystemKind::Real, SystemKind::Native64, SystemKind::Wow64}) {
    SetSystemKindForTesting(kind);
    ASSERT_EQ(SETUP_OK, document_.LoadText(kScript, sizeof(kScript) - 1));
    ASSERT_TRUE(document_.SetFolderMacros("C:\\pkg\\"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_PROGRAM_FILESX86)), Macro("pf"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_PROGRAM_FILESX86)), Macro("pf32"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_PROGRAM_FILES)), Macro("pf64"));
    EXPECT_NE(Macro("pf"), Macro("pf64"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_SYSTEMX86)), Macro("sys32"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_SYSTEMX86)), Macro("sys"));
    EXPECT_EQ(ToUtf8(Query(CSIDL_SYSTEM)), Macro("sys64"));
    EXPECT_NE(Macro("sys"), Macro("sys64"));
  }
}

TEST_F(FolderMacrosTest, RealThirtyTwoBitSystem) {
  // Forcing Native32 makes all three macros of each family equal the native folder.
  SetSystemKindForTesting(SystemKind::Native32);
  ASSERT_TRUE(document_.SetFolderMacros("C:\\pkg\\"));
  for (const char* name : {"pf32", "pf", "pf64"}) {
    EXPECT_EQ(ToUtf8(Query(CSIDL_PROGRAM_FILES)), Macro(name)) << name;
  }
  for (const char* name : {"sys32", "sys", "sys64"}) {
    EXPECT_EQ(ToUtf8(Query(CSIDL_SYSTEM)), Macro(name)) << name;
  }
}

TEST_F(FolderMacrosTest, RealCommonTable) {
  ASSERT_TRUE(document_.SetFolderMacros("C:\\Temp\\ZelvanePackage_0000002A\\"));
  EXPECT_EQ(FirstMacros(17), Defined());
  EXPECT_EQ(ToUtf8(Query(CSIDL_WINDOWS)), Macro("win"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_APPDATA)), Macro("userappdata"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_COMMON_APPDATA)), Macro("commonappdata"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_PROGRAMS)), Macro("userprograms"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_COMMON_PROGRAMS)), Macro("commonprograms"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_DESKTOP)), Macro("userdesktop"));
  EXPECT_EQ(ToUtf8(Query(CSIDL_COMMON_DESKTOPDIRECTORY)), Macro("commondesktop"));
  EXPECT_EQ("C:\\Temp\\ZelvanePackage_0000002A\\", Macro("srcroot"));
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  EXPECT_EQ(ToUtf8(exe), Macro("srcexe"));
  EXPECT_EQ(std::to_string(document_.LanguageCode()), Macro("language"));

  // "usercommon" is the common desktop's parent and the only macro ending in a backslash.
  const std::string commonDesktop = Macro("commondesktop");
  const std::string userCommon = Macro("usercommon");
  // usercommon equals the common desktop cut after its last backslash.
  EXPECT_EQ(commonDesktop.substr(0, commonDesktop.rfind('\\') + 1), userCommon);
  for (const char* name : kAllMacros) {
    const std::string value = Macro(name);
    ASSERT_FALSE(value.empty()) << name;
    // srcroot ends in a backslash only because the folder passed in does.
    const bool isFolderWithBackslash = std::string(name) == "usercommon" || std::string(name) == "srcroot";
    EXPECT_EQ(isFolderWithBackslash, value.back() == '\\') << name;
  }
}

TEST_F(FolderMacrosTest, MacrosReachTheExpandedScript) {
  // Native32 makes pf64 the CSIDL_PROGRAM_FILES folder. Dest uses Dir, which uses pf64, so
  // expansion has to resolve a macro inside another macro.
  SetSystemKindForTesting(SystemKind::Native32);
  const char script[] =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Config><CustomInfo><Dir>$(pf64)\\Zelvane</Dir></CustomInfo>"
      "<Action name=\"Insall\"><File Src=\"$(srcroot)a.exe\" Dest=\"$(Dir)\\a.exe\"/></Action></Config>";
  ASSERT_EQ(SETUP_OK, document_.LoadText(script, sizeof(script) - 1));
  ASSERT_TRUE(document_.SetFolderMacros("C:\\pkg\\"));
  ASSERT_EQ(SETUP_OK, document_.Expand());
  // FindSection hands back a node that the caller owns, here the unique_ptr.
  std::unique_ptr<ScriptNode> list(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, list);
  DualString value;
  ASSERT_EQ(SETUP_OK, list->First()->GetAttribute("Src", &value));
  EXPECT_STREQ(L"C:\\pkg\\a.exe", value.Wide());
  ASSERT_EQ(SETUP_OK, list->First()->GetAttribute("Dest", &value));
  EXPECT_EQ(Query(CSIDL_PROGRAM_FILES) + L"\\Zelvane\\a.exe", value.Wide());
}

TEST(FolderPathTest, QueriesTheShellFolder) {
  DualString path;
  ASSERT_EQ(SETUP_OK, FolderPath(CSIDL_COMMON_APPDATA, kCodePageGbk, &path));
  EXPECT_EQ(Query(CSIDL_COMMON_APPDATA), path.Wide());
  // A successful query takes on the target code page it was given.
  EXPECT_EQ(kCodePageGbk, path.TargetCodePage());

  DualString kept(L"kept", kCodePageUtf8);
  // On failure the output keeps its old value.
  EXPECT_NE(SETUP_OK, FolderPath(0x7F, kCodePageUtf8, &kept));  // no such folder
  EXPECT_STREQ(L"kept", kept.Wide());
}

TEST(ParentFolderTest, CutsAfterTheLastBackslash) {
  struct Case {
    std::wstring path;
    bool ok;
    std::wstring parent;
  };
  // 259, 260 and 400 characters: paths at and beyond MAX_PATH are cut like short ones, and long400
  // plus "\x" gives long400 with a trailing backslash.
  const std::wstring long259 = L"C:\\" + std::wstring(256, L'a');
  const std::wstring long260 = L"C:\\" + std::wstring(257, L'a');
  const std::wstring long400 = L"C:\\" + std::wstring(200, L'a') + L"\\" + std::wstring(196, L'b');
  const Case cases[] = {
      {L"C:\\Users\\Public\\Desktop", true, L"C:\\Users\\Public\\"},
      {L"C:\\Users\\Public\\Desktop\\", true, L"C:\\Users\\Public\\"},
      {L"C:\\Users", true, L"C:\\"},
      {L"C:\\", false, L"C:\\"},
      {L"Desktop", false, L"Desktop"},
      {L"", false, L""},
      {long259, true, L"C:\\"},
      {long260, true, L"C:\\"},
      {long400 + L"\\x", true, long400 + L"\\"},
  };
  for (const Case& c : cases) {
    DualString path(c.path.c_str(), kCodePageGbk);
    EXPECT_EQ(c.ok, ParentFolder(&path)) << ToUtf8(c.path);
    EXPECT_EQ(c.parent, path.Wide()) << ToUtf8(c.path);
    // Only a successful cut is checked for keeping the GBK target.
    if (c.ok) {
      EXPECT_EQ(kCodePageGbk, path.TargetCodePage());
    }
  }
  // A null path fails.
  EXPECT_FALSE(ParentFolder(nullptr));
}

}  // namespace
}  // namespace zelvane
