// The builder's script checks, in-process: each fault of a table of faulty scripts is found
// on its line, all of them at once, and a sound script passes. The action types are a probe
// registered here (required Src, optional Flag), read through the engine's own Load.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScriptFixture.h"
#include "engine/ActionFactory.h"
#include "engine/SetupAction.h"
#include "package/PackageBytes.h"
#include "package/PackageStage.h"
#include "support/TestSupport.h"
#include "zelvane-build/ScriptChecker.h"

namespace zelvane::build {
namespace {

using testing::BaseScript;
using testing::EditedScript;
using testing::ScriptEdit;
using testing::TempDir;

// A minimal action type, registered as "Probe" in the fixture, that gives the checker one required
// attribute (Src) and one optional one (Flag) to judge, read through the engine's own attribute
// helpers rather than a mock.
class ProbeAction : public SetupAction {
 public:
  explicit ProbeAction(ScriptNode* element) : SetupAction(element) {}
  // Fills description through DescribeWith, replacing the placeholder $[src] with the Src value;
  // the base script's <ActionDescString> entry for Probe uses that placeholder in each language.
  SetupResult Describe(ScriptNode* root, SetupContext*, DualString* description) override {
    return DescribeWith(root, description, {{L"$[src]", &source_}});
  }
  SetupResult Execute(SetupContext*) override { return Load(0); }

 protected:
  // Src is read first, and any failure returns at once, so Flag is never read for an element
  // without a usable Src; Flag's own result is ignored because the attribute may be absent.
  SetupResult ReadAttributes() override {
    const SetupResult result = RequiredAttribute("Src", &source_);
    if (result != SETUP_OK) return result;
    OptionalAttribute("Flag", &flag_);
    return SETUP_OK;
  }

 private:
  DualString source_;
  DualString flag_;
};

// The factory function handed to RegisterActionType; it builds a new ProbeAction for each <Probe>
// element it is called with.
SetupAction* CreateProbeAction(ScriptNode* element) { return new ProbeAction(element); }

// Joins every fault, warnings included, into one indented line each through FormatFault, so a
// failed expectation prints everything the checker said; with no faults it returns an empty
// string.
std::string Describe(const std::vector<ScriptFault>& faults) {
  std::string text;
  for (const ScriptFault& fault : faults) text += "\n  " + FormatFault("SetupScript.xml", fault);
  return text;
}

// Keeps only the faults whose warning flag is clear, in the checker's order, so expectations about
// errors are not thrown off by warnings.
std::vector<ScriptFault> Errors(const std::vector<ScriptFault>& faults) {
  std::vector<ScriptFault> errors;
  for (const ScriptFault& fault : faults) {
    if (!fault.warning) errors.push_back(fault);
  }
  return errors;
}

// One expected error: the line must match exactly, while fragment only has to occur somewhere in
// the message.
struct ExpectedFault {
  uint32_t line;
  std::string fragment;  // part of the message
};

// Each test gets a fresh factory, a fresh temporary folder and a product folder below it, so no
// registration or file carries over between tests.
class ScriptCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Probe must be registered before any Check, since the checker finds action types through
    // factory_ and would otherwise report <Probe> as unknown.
    factory_.RegisterActionType("Probe", CreateProbeAction);
    product_ = temp_.path() + L"\\product";
    ASSERT_TRUE(testing::WriteProductFolder(product_, "unused"));
    // CreateDirectoryW does not create missing parents, so payload has to be made before sub and
    // file.txt go inside it.
    ASSERT_TRUE(CreateDirectoryW((product_ + L"\\PackageFiles\\payload").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((product_ + L"\\PackageFiles\\payload\\sub").c_str(), nullptr));
    // file.txt holds "data" and sub stays an empty folder; the path cases depend on one name being
    // a file and the other a folder.
    ASSERT_TRUE(testing::WriteBytes(product_ + L"\\PackageFiles\\payload\\file.txt", "data"));
  }

  // Builds a new checker over factory_ and product_ for each call, so $(srcroot) paths are looked
  // up in this test's product folder.
  std::vector<ScriptFault> Check(const std::string& script) {
    return ScriptChecker(factory_, product_).Check(script);
  }

  // The errors of script are exactly the expected ones, in line order.
  void ExpectErrors(const char* name, const std::string& script,
                    const std::vector<ExpectedFault>& expected) {
    // All faults are kept for the failure message, but only the errors are compared with expected.
    const std::vector<ScriptFault> faults = Check(script);
    const std::vector<ScriptFault> errors = Errors(faults);
    // When the counts differ, the loop below still compares the pairs both lists have, so the
    // first mismatched line or message is shown as well.
    EXPECT_EQ(errors.size(), expected.size()) << name << ":" << Describe(faults);
    for (size_t i = 0; i < errors.size() && i < expected.size(); ++i) {
      EXPECT_EQ(errors[i].line, expected[i].line) << name << ":" << Describe(faults);
      EXPECT_NE(errors[i].message.find(expected[i].fragment), std::string::npos)
          << name << ": expected \"" << expected[i].fragment << "\" in" << Describe(faults);
    }
    // Checks HasErrors against the same verdict: a script with no expected errors must not count
    // as failing, even if it draws warnings.
    EXPECT_EQ(HasErrors(faults), !expected.empty()) << name;
  }

  ActionFactory factory_;
  TempDir temp_;
  std::wstring product_;
};

// Every other case edits this script, so each reported fault has to come from its edits; a fault
// here would show up in all of them.
TEST_F(ScriptCheckerTest, TheBaseScriptHasNoFaultsAndNoWarnings) {
  const std::vector<ScriptFault> faults = Check(BaseScript());
  EXPECT_TRUE(faults.empty()) << Describe(faults);
}

// One faulty script: edits are applied in turn to the base script by EditedScript, and an empty
// expected list means the edited script must draw no errors, though warnings are allowed.
struct FaultCase {
  const char* name;
  std::vector<ScriptEdit> edits;
  std::vector<ExpectedFault> expected;
};

const char kInstall[] = "<!-- install -->";

// Line numbers refer to the edited script; edits that add text keep it on the same line so later
// lines do not shift. In "no ProductName", one missing value gives four errors: the value itself
// at 3 and each of its three uses at 8, 11 and 14.
TEST_F(ScriptCheckerTest, EachFaultIsReportedOnItsLine) {
  const std::vector<FaultCase> cases = {
      {"not well-formed",
       {{"  </Action>\n  <Action name=\"Uninstall\">", "  </Actions>\n  <Action name=\"Uninstall\">"}},
       {{35, "the XML is not well-formed (XML_ERROR_MISMATCHED_ELEMENT"}}},
      {"no declaration",
       {{"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<!-- no declaration -->"}},
       {{1, "does not begin with an XML declaration"}}},
      {"unknown encoding",
       {{"encoding=\"utf-8\"", "encoding=\"latin-1\""}},
       {{1, "unknown encoding \"latin-1\""}}},
      {"no encoding", {{" encoding=\"utf-8\"", ""}}, {{1, "names no encoding"}}},
      {"bytes not in the declared encoding",
       {{"<ProductName>Builder Probe", "<ProductName>Builder \xC0\xC1Probe"}},
       {{5, "this line is not utf-8 text"}}},
      {"no Config", {{"<Config>", "<Konfig>"}, {"</Config>", "</Konfig>"}}, {{2, "no <Config>"}}},
      {"no ProductCode",
       {{"<ProductCode>{0C1D3F55-7A2B-4C11-9E0D-5B6A7C8D9E01}</ProductCode>", "<!-- -->"}},
       {{3, "no ProductCode value"}}},
      {"no ProductName",
       {{"<ProductName>Builder Probe</ProductName>", "<!-- -->"}},
       {{3, "no ProductName value"},
        {8, "$(ProductName) is not defined"},
        {11, "$(ProductName) is not defined"},
        {14, "$(ProductName) is not defined"}}},
      {"no Publisher",
       {{"<Publisher>Zelvane Tests</Publisher>", "<!-- -->"}},
       {{3, "no Publisher value"}}},
      {"no Version",
       {{"<Version>3.1.4.15</Version>", "<!-- -->"}},
       {{3, "no Version value"}, {11, "$(Version) is not defined"}}},
      {"no InstallDir",
       {{"<InstallDir>$(pf)\\Zelvane Tests\\$(ProductName)</InstallDir>", "<!-- -->"}},
       {{3, "no InstallDir value"}}},
      {"empty ProductCode",
       {{"{0C1D3F55-7A2B-4C11-9E0D-5B6A7C8D9E01}", ""}},
       {{4, "ProductCode is empty"}}},
      {"version of three fields", {{"3.1.4.15", "3.1.4"}}, {{7, "is not four numbers"}}},
      {"version with text", {{"3.1.4.15", "3.1.4.beta"}}, {{7, "is not four numbers"}}},
      {"rollback neither true nor false",
       {{"<Version>3.1.4.15</Version>", "<Version>3.1.4.15</Version><Rollback>off</Rollback>"}},
       {{7, "Rollback \"off\" is not true or false"}}},
      {"version field above 16 bits", {{"3.1.4.15", "3.1.4.70000"}}, {{7, "0 to 65535"}}},
      {"unknown action type",
       {{kInstall, "<Frobnicate Src=\"x\"/>"}},
       {{36, "no action type is named <Frobnicate>"}}},
      {"action type in the wrong case",
       {{kInstall, "<probe Src=\"x\"/>"}},
       {{36, "(the action type is spelled Probe)"}}},
      {"missing required attribute",
       {{kInstall, "<Probe Flag=\"1\"/>"}},
       {{36, "<Probe> lacks a required attribute (it has Flag)"}}},
      {"empty required attribute",
       {{kInstall, "<Probe Src=\"\" Flag=\"\"/>"}},
       {{36, "<Probe>: the attribute Src is empty"}}},
      {"required attribute empty after expansion",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag></Tag>"}, {kInstall, "<Probe Src=\"$(Tag)\"/>"}},
       {{36, "the attribute Src is empty"}}},
      {"action without a description",
       {{"<Probe><zh_cn>", "<Probx><zh_cn>"}, {"</Probe>", "</Probx>"}, {kInstall, "<Probe Src=\"x\"/>"}},
       {{36, "<Probe> has no entry under <ActionDescString>"}}},
      {"description without one language",
       {{"<zh_tw>探測 $[src]</zh_tw>", ""}, {kInstall, "<Probe Src=\"x\"/>"}},
       {{33, "the <ActionDescString> entry <Probe> has no zh_tw text"}}},
      {"description without two languages, in the uninstall list",
       {{"<zh_cn>探测 $[src]</zh_cn>", ""}, {"<en_us>Probing $[src]</en_us>", ""},
        {"<!-- uninstall -->", "<Probe Src=\"x\"/>"}},
       {{33, "has no zh_cn, en_us text"}}},
      {"description with its own text serves every language",
       {{"<Probe><zh_cn>探测 $[src]</zh_cn><zh_tw>探測 $[src]</zh_tw><en_us>Probing $[src]</en_us></Probe>",
         "<Probe>Probing $[src]</Probe>"},
        {kInstall, "<Probe Src=\"x\"/>"}},
       {}},
      {"a finish list needs no descriptions",
       {{"<Probe><zh_cn>", "<Probx><zh_cn>"}, {"</Probe>", "</Probx>"},
        {"<!-- finish -->", "<Probe Src=\"x\"/>"}},
       {}},
      {"undefined name",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(ProductNmae)</Tag>"}},
       {{11, "$(ProductNmae) is not defined: no value or folder macro has that name"}}},
      {"name defined in two languages only",
       {{"<IDS_BTN_CANCEL><zh_cn>取消</zh_cn><zh_tw>取消</zh_tw>", "<IDS_BTN_CANCEL><zh_cn>取消</zh_cn>"},
        {"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(IDS_BTN_CANCEL)</Tag>"}},
       {{11, "$(IDS_BTN_CANCEL) is not defined for zh_tw"}}},
      {"folder macros are defined",
       {{"<Tag>$(ProductName) $(Version)</Tag>",
         "<Tag>$(srcexe) $(language) $(usercommon) $(sys64) $(commondesktop)</Tag>"}},
       {}},
      {"reference without a closing parenthesis",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(ProductName</Tag>"}},
       {{11, "\"$(\" without a closing \")\" on its line: the setup would read a name up to "
             "line 14"}}},
      {"reference without any closing parenthesis",
       {{"</Config>", "</Config>\n<!-- $(open -->"}},
       {{45, "\"$(\" without a closing \")\": the setup cannot expand the script"}}},
      {"value that refers to itself",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(Tag)x</Tag>"}},
       {{11, "the value Tag refers back to itself (Tag -> Tag)"}}},
      {"values that refer to each other",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(InstallDir)</Tag>"},
        {"<InstallDir>$(pf)\\Zelvane Tests\\$(ProductName)</InstallDir>", "<InstallDir>$(Tag)\\x</InstallDir>"}},
       {{8, "(InstallDir -> Tag -> InstallDir)"}}},
      {"no IDS_BTN_FININSH",
       {{"<IDS_BTN_FININSH>", "<IDS_BTN_FINISH>"}, {"</IDS_BTN_FININSH>", "</IDS_BTN_FINISH>"}},
       {{13, "IDS_BTN_FININSH is not defined for zh_cn, zh_tw, en_us: the setup dialog would close "
             "before it shows (the setup asks for IDS_BTN_FININSH, spelled so)"}}},
      {"IDS_BTN_FININSH without one language",
       {{"<zh_tw>完成</zh_tw><en_us>Finish</en_us>", "<en_us>Finish</en_us>"}},
       {{13, "IDS_BTN_FININSH is not defined for zh_tw"}}},
      {"install list spelled as in English",
       {{"<Action name=\"Insall\">", "<Action name=\"Install\">"}},
       {{2, "no <Action> list named \"Insall\""},
        {35, "the <Action> list \"Install\" is never run"}}},
      {"a second list of one name",
       {{"<Action name=\"Uninstall\">", "<Action name=\"Insall\">"}},
       {{38, "a second <Action> list named \"Insall\" is never run: the setup runs only the first, "
             "at line 35"}}},
      {"a list without a name",
       {{"<Action name=\"Uninstall\">", "<Action>"}},
       {{38, "an <Action> list without a name attribute is never run"}}},
      {"no ActionDescString",
       {{"<ActionDescString>", "<ActionDescStrings>"}, {"</ActionDescString>", "</ActionDescStrings>"}},
       {{2, "no <ActionDescString> section"}}},
      {"too many sections",
       {{"  </CustomInfo>\n", "  </CustomInfo>" + [] {
           // The 125 extra empty sections go on the line of </CustomInfo>, so no line moves; the
           // expected count of 132 is these 125 plus the 7 children the base <Config> already has.
           std::string extra;
           for (int i = 0; i < 125; ++i) extra += "<CustomInfo/>";
           return extra;
         }() + "\n"}},
       {{2, "<Config> has 132 child elements"}}},
      {"package file that exists",
       {{kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\file.txt\"/>"}},
       {}},
      {"package folder copied whole",
       {{kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\*\"/>"}},
       {}},
      {"package file that is missing",
       {{kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\missing.txt\"/>"}},
       {{36, "<Probe> Src: $(srcroot)PackageFiles\\payload\\missing.txt is not in the product folder"}}},
      {"package folder that is a file",
       {{kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\file.txt\\*\"/>"}},
       {{36, "names a folder, but the product folder holds a file there"}}},
      {"package file that is a folder",
       {{kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\sub\"/>"}},
       {{36, "is a folder, not a file"}}},
      {"path outside the package",
       {{kInstall, "<Probe Src=\"$(srcroot)Elsewhere\\file.txt\"/>"}},
       {{36, "is outside PackageFiles"}}},
  };
  // The base script is read once, and each case is edited from that unchanged copy, so cases
  // cannot affect one another.
  const std::string base = BaseScript();
  for (const FaultCase& c : cases) ExpectErrors(c.name, EditedScript(base, c.edits), c.expected);
}

TEST_F(ScriptCheckerTest, EveryFaultOfOneScriptIsReportedInLineOrder) {
  const std::string script = EditedScript(
      BaseScript(), {{"<Publisher>Zelvane Tests</Publisher>", "<!-- -->"},
                     {"3.1.4.15", "3.1"},
                     {"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(Nowhere)</Tag>"},
                     {"<IDS_BTN_FININSH>", "<IDS_BTN_FINISH>"},
                     {"</IDS_BTN_FININSH>", "</IDS_BTN_FINISH>"},
                     {"<zh_tw>探測 $[src]</zh_tw>", ""},
                     {kInstall, "<Probe Src=\"x\"/><Frobnicate/><Probe/>"},
                     {"<!-- finish -->", "<StartSomething/>"}});
  ExpectErrors("several faults", script,
               {{3, "no Publisher value"},
                {7, "is not four numbers"},
                {11, "$(Nowhere) is not defined"},
                {13, "IDS_BTN_FININSH is not defined"},
                {33, "has no zh_tw text"},
                {36, "no action type is named <Frobnicate>"},
                {36, "<Probe> lacks a required attribute"},
                {42, "no action type is named <StartSomething>"}});
}

TEST_F(ScriptCheckerTest, FindsACycleThroughThousandsOfValues) {
  std::string chain;
  const int length = 3000;
  for (int i = 0; i < length; ++i) {
    const std::string name = "V" + std::to_string(i);
    chain += "<" + name + ">$(V" + std::to_string((i + 1) % length) + ")</" + name + ">";
  }
  ExpectErrors("long cycle",
               EditedScript(BaseScript(), {{"<Tag>$(ProductName) $(Version)</Tag>", chain}}),
               {{11, "the value V0 refers back to itself (V0 -> V1 -> V2 -> ... -> V2998 -> V2999 -> V0)"}});
}

// Emptying zh_cn of IDS_WELCOME_INSTALL removes it for one language, while renaming IDS_NEED_ADMIN
// removes it for all three; both draw warnings only, unlike the same faults for IDS_BTN_FININSH.
// Exactly two faults are expected, with the welcome text first.
TEST_F(ScriptCheckerTest, OtherMissingDialogTextsAreWarningsOnly) {
  const std::string script = EditedScript(
      BaseScript(), {{"<IDS_WELCOME_INSTALL><zh_cn>欢迎</zh_cn>", "<IDS_WELCOME_INSTALL>"},
                     {"<IDS_NEED_ADMIN>", "<IDS_NEED_ADMINISTRATOR>"},
                     {"</IDS_NEED_ADMIN>", "</IDS_NEED_ADMINISTRATOR>"}});
  const std::vector<ScriptFault> faults = Check(script);
  ASSERT_EQ(faults.size(), 2u) << Describe(faults);
  EXPECT_FALSE(HasErrors(faults));
  EXPECT_TRUE(faults[0].warning);
  EXPECT_EQ(FormatFault("SetupScript.xml", faults[0]),
            "SetupScript.xml:13: warning: IDS_WELCOME_INSTALL is not defined for zh_cn: the setup "
            "shows an empty text there");
  EXPECT_NE(faults[1].message.find("IDS_NEED_ADMIN is not defined for zh_cn, zh_tw, en_us"),
            std::string::npos);
}

TEST_F(ScriptCheckerTest, PackagePathsAreJudgedAsWindowsResolvesThem) {
  // kSound means no fault of any kind, kWarning means faults that are all warnings, and kError
  // means at least one error; the two checks in the loop together tell these three apart.
  enum Verdict { kSound, kWarning, kError };
  const struct {
    const char* element;
    Verdict verdict;
  } cases[] = {
      // $(srcroot) ends in a separator; one more is read as one.
      {R"(<Probe Src="$(srcroot)\PackageFiles\payload\file.txt"/>)", kSound},
      {R"(<Probe Src="$(srcroot)\PackageFiles\\payload\\\*"/>)", kSound},
      {R"(<Probe Src="$(srcroot)packagefiles/./payload//FILE.TXT"/>)", kSound},
      {R"(<Probe Src="$(srcroot)PackageFiles\payload\sub\..\file.txt"/>)", kSound},
      {R"(<Probe Src="$(srcroot)PackageFiles\payload\file.txt. "/>)", kSound},
      {R"(<Probe Src="$(srcroot)\*"/>)", kSound},
      {R"(<Probe Src="$(srcroot)\PackageFiles\payload\missing.txt"/>)", kError},
      {R"(<Probe Src="$(srcroot)PackageFiles\..\bin\tool.exe"/>)", kError},
      {R"(<Probe Src="$(srcroot)\bin\tool.exe"/>)", kError},
      // Whether these exist is up to the installing machine or the attribute's meaning.
      {R"(<Probe Src="$(srcroot)..\Shared\tool.exe"/>)", kWarning},
      {R"(<Probe Src="$(srcroot)PackageFiles\payload\file.txt" Flag="$(srcroot)log.txt"/>)",
       kWarning},
  };
  for (const auto& c : cases) {
    const std::vector<ScriptFault> faults = Check(EditedScript(BaseScript(), {{kInstall, c.element}}));
    // Only kError may draw an error; kWarning and kError must both draw at least one fault.
    EXPECT_EQ(c.verdict == kError, HasErrors(faults)) << c.element << Describe(faults);
    EXPECT_EQ(c.verdict != kSound, !faults.empty()) << c.element << Describe(faults);
  }
}

// The builder's verdict on a $(srcroot) path, the setup's (the file it installs from the
// package) and the system's (the file it opens in the extracted folder) are one: each
// tricky spelling names payload\file.txt for all three, or for none.
TEST_F(ScriptCheckerTest, BuilderSetupAndSystemResolveAPackagePathAlike) {
  using N = PackageNode;
  // Builds a package in memory with the same tree as the product folder, PackageFiles\payload with
  // file.txt ("data") and an empty sub, so the setup and the system have the same files to look at
  // as the checker.
  const std::vector<uint8_t> bytes = testing::BuildPackage(N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::Directory("payload", {N::File("file.txt", "data"), N::Directory("sub")})})}));
  testing::StreamedPackageSource source(bytes);
  // The trailing separator lets each case's spelling be appended directly to form a path inside
  // the extracted tree.
  const std::wstring extraction = temp_.path() + L"\\extracted\\";
  ASSERT_TRUE(CreateDirectoryW(extraction.c_str(), nullptr));
  PackageStage stage;
  ASSERT_TRUE(stage.Attach(&source, extraction));
  const struct {
    const char* path;  // after $(srcroot)
    bool names;        // names payload\file.txt
  } cases[] = {
      {R"(PackageFiles\payload\file.txt)", true},
      {R"(PackageFiles\payload\file.txt.)", true},
      {R"(PackageFiles\payload\file.txt..)", true},
      {R"(PackageFiles\payload\file.txt  )", true},
      {R"(PackageFiles\payload\file.txt . .)", true},
      {R"(PackageFiles/payload\\file.txt)", true},
      {R"(\PackageFiles//payload/file.txt)", true},
      {R"(PackageFiles\.\payload\sub\..\file.txt)", true},
      {R"(PackageFiles\payload\sub\..\..\payload\.\FILE.TXT)", true},
      {R"(PackageFiles\..\PackageFiles\payload\file.txt)", true},
      {R"(PackageFiles\payload\file.txt\.)", true},
      {R"(PackageFiles\payload\file)", false},
      {R"(PackageFiles\payload\.file.txt)", false},
      {R"(PackageFiles\payload\file.txt\..)", false},
      {R"(PackageFiles\payload\sub\file.txt)", false},
      {R"(PackageFiles\payload\file .txt)", false},
  };
  // Everything is extracted before the loop so that the third verdict can open files directly in
  // the extraction folder.
  ASSERT_EQ(0u, stage.ExtractAll());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // First verdict: the checker must report no faults exactly when the spelling names file.txt.
    const std::vector<ScriptFault> faults =
        Check(EditedScript(BaseScript(), {{kInstall, std::string("<Probe Src=\"$(srcroot)") + c.path + "\"/>"}}));
    EXPECT_EQ(c.names, faults.empty()) << Describe(faults);

    // The raw spelling is appended to the extraction folder; spellings that start with a separator
    // give a doubled one, which the cases count on being read as a single separator.
    const std::wstring full = extraction + testing::FromUtf8(c.path);
    std::wstring relative;
    const std::wstring destination = temp_.path() + L"\\installed.txt";
    // Removes what an earlier case installed, so that a stale file.txt cannot make this case pass;
    // a failure here only means nothing was installed before.
    DeleteFileW(destination.c_str());
    // Second verdict: InstallFile is tried only if InPackage maps the full path into the package
    // and gives a relative path; a result of 0 counts as installed.
    const bool installed = stage.InPackage(full, &relative) &&
                           stage.InstallFile(relative, destination, false, nullptr) == 0;
    EXPECT_EQ(c.names, installed) << testing::ToUtf8(relative);
    if (installed) {
      // The installed copy must carry file.txt's bytes, so a spelling that happened to reach some
      // other entry would still fail.
      EXPECT_EQ("data", testing::Bytes(destination));
    }

    std::string opened;
    // Third verdict: the system opens the same spelling inside the extraction folder and has to
    // read "data".
    EXPECT_EQ(c.names, testing::ReadBytes(full, &opened) && opened == "data");
  }
}

TEST_F(ScriptCheckerTest, ValuesOverIndentedLinesAreReadAsTheSetupReadsThem) {
  const std::string script = EditedScript(
      BaseScript(),
      {{"<Version>3.1.4.15</Version>", "<Version>\n      3.1.4.15\n    </Version>"},
       {"<Tag>$(ProductName) $(Version)</Tag>",
        "<Tag>\n      $(ProductName)\n      $(Version)\n    </Tag>"
        "<Payload>\n      $(srcroot)PackageFiles\\payload\n    </Payload>"},
       {"<IDS_BTN_FININSH><zh_cn>完成</zh_cn><zh_tw>完成</zh_tw><en_us>Finish</en_us>",
        "<IDS_BTN_FININSH><zh_cn>\n 完成 </zh_cn><zh_tw>\t完成\n</zh_tw><en_us>\n  Finish\n</en_us>"},
       {kInstall,
        "<Probe Src=\"$(Payload)\\file.txt\"/>\n    <Probe Src=\"$(Payload)\\missing.txt\"/>"}});
  // The value holds no line break once read, so the path is looked up, and found missing.
  ExpectErrors("spread", script,
               {{48, "<Probe> Src: $(srcroot)PackageFiles\\payload\\missing.txt is not in the "
                     "product folder"}});
}

// Converts UTF-8 to code page 936 in two calls: the first only measures the output length, the
// second writes into a buffer of exactly that size. The length is passed explicitly, so no
// terminator is added; if the measuring call fails it returns 0, and the result is an empty
// string.
std::string ToGbk(const std::string& utf8) {
  const std::wstring wide = testing::FromUtf8(utf8);
  const int n = WideCharToMultiByte(936, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string gbk(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.c_str(), static_cast<int>(wide.size()), &gbk[0], n, nullptr,
                      nullptr);
  return gbk;
}

// The whole script is GBK bytes, and its declaration says GBK, so the checker must decode it in
// that encoding to look up and report a file name with non-ASCII characters.
TEST_F(ScriptCheckerTest, ReadsAGbkScriptInItsOwnEncoding) {
  const std::string script =
      ToGbk(EditedScript(BaseScript(), {{"encoding=\"utf-8\"", "encoding=\"GBK\""},
                                        {kInstall, "<Probe Src=\"$(srcroot)PackageFiles\\payload\\缺少.txt\"/>"}}));
  ExpectErrors("gbk", script, {{36, "$(srcroot)PackageFiles\\payload\\缺少.txt is not in the product folder"}});
  // A GBK lead byte followed by a byte that cannot trail it.
  ExpectErrors("gbk with a broken character",
               EditedScript(script, {{"<Tag>", "<Tag>\x81\x7F"}}),
               {{11, "this line is not GBK text"},
                {36, "is not in the product folder"}});
}

// Three bytes of UTF-8 byte order mark precede the declaration; they must not count as text before
// it, nor draw any other fault.
TEST_F(ScriptCheckerTest, AByteOrderMarkChangesNothing) {
  const std::vector<ScriptFault> faults = Check("\xEF\xBB\xBF" + BaseScript());
  EXPECT_TRUE(faults.empty()) << Describe(faults);
}

TEST_F(ScriptCheckerTest, AnEmptyFileIsNotWellFormed) {
  ExpectErrors("empty", "", {{1, "the XML is not well-formed (XML_ERROR_EMPTY_DOCUMENT"}});
}

}  // namespace
}  // namespace zelvane::build
