/*
 * Tests ScriptDocument and ScriptNode together: a script is loaded from a file or buffer, given
 * folder macros, expanded so that $(name) references are replaced, and then read through GetString
 * and through the nodes FindSection returns. Calls follow the order load, SetFolderMacros, then
 * Expand or SetLanguage, which also expands. A failed load or expansion must leave the document
 * with no sections and no values, and most tests check this on the one fixture document.
 * FindSection hands back a node the caller deletes, held here in unique_ptr, while its children
 * are reached as plain pointers whose Parent leads back to it.
 */
#include "script/ScriptDocument.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "script/Language.h"
#include "script/XmlAccess.h"
#include "support/ScriptFixtures.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::AnsiPath;
using testing::FromUtf8;
using testing::TempDir;
using testing::ToUtf8;
using testing::WriteBytes;

// Prepended to most scripts, since a script without a declaration fails to load with
// SETUP_E_NO_DATA.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The value of a folder query as the tests expect the macros to hold it.
std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // CSIDL_FLAG_CREATE makes the shell create the folder if it is absent, and SHGFP_TYPE_DEFAULT
  // asks for its default location, which is what the folder macros are expected to hold.
  EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_DEFAULT, path));
  return path;
}

class ScriptDocumentTest : public ::testing::Test {
 protected:
  // Writes the script into a file and loads it as the controller does.
  SetupResult Load(const std::string& bytes) {
    // Every call writes the same file name, so each load replaces the script of the previous call.
    const std::wstring path = temp_ / L"SetupScript.xml";
    EXPECT_TRUE(WriteBytes(path, bytes));
    return document_.LoadFile(AnsiPath(path).c_str());
  }
  SetupResult LoadAndExpand(const std::string& bytes) {
    const SetupResult loaded = Load(bytes);
    // A failed load skips SetFolderMacros and Expand and returns the load code unchanged.
    if (loaded != SETUP_OK) return loaded;
    EXPECT_TRUE(document_.SetFolderMacros(packageDir_.c_str()));
    return document_.Expand();
  }
  std::wstring String(const char* name) {
    // GetString leaves the text as it was for an undefined name, so such names read back as this
    // marker.
    DualString text(L"<undefined>", kCodePageUtf8);
    document_.GetString(name, &text);
    return text.Wide();
  }
  std::wstring Attribute(ScriptNode* node, const char* name) {
    DualString text;
    EXPECT_EQ(SETUP_OK, node->GetAttribute(name, &text)) << name;
    return text.Wide();
  }
  // Checks the state a failed load or expansion must leave.
  void ExpectNothingExpanded() {
    EXPECT_FALSE(document_.IsExpanded());
    // Two null arguments match the first child of Config, so a null result means no section is
    // reachable at all.
    std::unique_ptr<ScriptNode> section(document_.FindSection(nullptr, nullptr));
    EXPECT_EQ(nullptr, section);
  }

  TempDir temp_;
  // Relies on temp_ being declared first, since members are built in declaration order; the
  // trailing backslash gives the package folder the form the macros are compared against.
  std::string packageDir_ = AnsiPath(temp_.path() + L"\\");
  ScriptDocument document_;
};

TEST_F(ScriptDocumentTest, ProductScriptLoadsExpandsAndReadsBack) {
  ASSERT_EQ(SETUP_OK, document_.LoadFile(AnsiPath(testing::ProductScriptPath()).c_str()));
  EXPECT_TRUE(document_.IsLoaded());
  EXPECT_FALSE(document_.IsExpanded());
  EXPECT_EQ(kEncodingUtf8, document_.EncodingCode());
  ASSERT_TRUE(document_.SetFolderMacros(packageDir_.c_str()));
  // SetLanguage on a loaded script also expands it, which is why IsExpanded is true without a call
  // to Expand.
  ASSERT_EQ(SETUP_OK, document_.SetLanguage(1));
  ASSERT_TRUE(document_.IsExpanded());

  const std::wstring pf = ShellFolder(CSIDL_PROGRAM_FILESX86);
  // InstallDir is built on the 32-bit Program Files folder; ToolDir and the uninstaller paths
  // below are derived from it.
  const std::wstring installDir = pf + L"\\Zelvane\\Notes";
  EXPECT_EQ(L"{6F2A1C3E-8B4D-4E7A-9C21-3D5E7F9A1B2C}", String("ProductCode"));
  EXPECT_EQ(L"Zelvane Notes", String("ProductName"));
  EXPECT_EQ(L"Zelvane Software & Partners", String("Publisher"));
  EXPECT_EQ(L"2.4.1.300", String("Version"));
  EXPECT_EQ(installDir, String("InstallDir"));
  EXPECT_EQ(installDir + L"\\Tools", String("ToolDir"));
  EXPECT_EQ(ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Zelvane\\Notes", String("DataDir"));
  EXPECT_EQ(L"Notes <fast> & \"simple\" 'always'", String("Motto"));
  EXPECT_EQ(L"https://help.zelvane.example/notes?lang=1&v=2.4.1.300", String("HelpUrl"));
  EXPECT_EQ(L"Zelvane Notes Setup", String("IDS_MAIN_UI_INSTALL_TITLE"));
  EXPECT_EQ(L"Welcome to Zelvane Notes 2.4.1.300. Click Install to begin.",
            String("IDS_WELCOME_INSTALL"));
  EXPECT_EQ(L"Copying $[src] to $[dest]", String("File"));

  std::unique_ptr<ScriptNode> install(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, install);
  // The child indexes used below depend on the order of the 15 elements in the product script's
  // install list.
  EXPECT_EQ(15u, install->Count());
  ScriptNode* file = install->FindChild("File");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(temp_.path() + L"\\PackageFiles\\bin\\ZelvaneNotes.exe", Attribute(file, "Src"));
  EXPECT_EQ(installDir + L"\\ZelvaneNotes.exe", Attribute(file, "Dest"));
  EXPECT_TRUE(file->GetAttributeBool("CmpVer", false));
  EXPECT_FALSE(file->GetAttributeBool("Register", false));

  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ScriptNode* uninstaller = install->Child(4);
  ASSERT_NE(nullptr, uninstaller);
  // The uninstaller entry's Src must equal the path of this test process's own executable.
  EXPECT_EQ(std::wstring(exe), Attribute(uninstaller, "Src"));
  EXPECT_EQ(installDir + L"\\Zelvane Notes uninstall.exe", Attribute(uninstaller, "Dest"));

  ScriptNode* desktop = install->Child(6);
  ASSERT_STREQ("CreateShortcut", desktop->ElementName());
  EXPECT_EQ(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), Attribute(desktop, "RootPath"));
  EXPECT_EQ(L"/open \"" + ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Zelvane\\Notes\"",
            Attribute(desktop, "CmdLine"));

  // Values holding &, < and quotes reach the attributes unchanged.
  ScriptNode* publisher = install->Child(9);
  EXPECT_EQ(L"Zelvane Software & Partners", Attribute(publisher, "ValueData"));
  EXPECT_EQ(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            L"{6F2A1C3E-8B4D-4E7A-9C21-3D5E7F9A1B2C}",
            Attribute(publisher, "SubKey"));
  EXPECT_EQ(L"\"" + installDir + L"\\Zelvane Notes uninstall.exe\"",
            Attribute(install->Child(10), "ValueData"));
  EXPECT_EQ(L"Notes <fast> & \"simple\" 'always'", Attribute(install->Child(12), "ValueData"));
  EXPECT_EQ(L"https://help.zelvane.example/notes?lang=1&v=2.4.1.300",
            Attribute(install->Child(13), "ValueData"));

  std::unique_ptr<ScriptNode> finish(document_.FindSection("Action", "Install Finish"));
  ASSERT_NE(nullptr, finish);
  EXPECT_EQ(1u, finish->Count());
  std::unique_ptr<ScriptNode> uninstall(document_.FindSection("Action", "Uninstall"));
  ASSERT_NE(nullptr, uninstall);
  EXPECT_EQ(9u, uninstall->Count());
  // A null element name matches any element, so this section is found by its name attribute alone.
  std::unique_ptr<ScriptNode> uninstallFinish(document_.FindSection(nullptr, "Uninstall Finish"));
  ASSERT_NE(nullptr, uninstallFinish);
  EXPECT_STREQ("DelDir", uninstallFinish->First()->ElementName());
  EXPECT_EQ(installDir, Attribute(uninstallFinish->First(), "Src"));

  std::unique_ptr<ScriptNode> descriptions(document_.FindSection("ActionDescString", nullptr));
  ASSERT_NE(nullptr, descriptions);
  DualString description;
  // Read with language code 1 set above, so the en_us description is expected.
  ASSERT_EQ(SETUP_OK, descriptions->FindChild("DelRegister")->GetLocalizedText(&description));
  EXPECT_STREQ(L"Deleting registry entry $[path]", description.Wide());
}

TEST_F(ScriptDocumentTest, ByteOrderMarksAreRemoved) {
  const std::string script = std::string(kDeclaration) +
                             "<Config><SetupInfo><ProductName>Notes \xE7\xAC\x94\xE8\xAE\xB0"
                             "</ProductName></SetupInfo></Config>";
  // The load without a byte order mark gives the reference raw text.
  ASSERT_EQ(SETUP_OK, Load(script));
  const std::string plain = document_.RawText();
  ASSERT_EQ(SETUP_OK, LoadAndExpand("\xEF\xBB\xBF" + script));
  EXPECT_EQ(plain, document_.RawText());
  // The raw length counts the script without the three mark bytes.
  EXPECT_EQ(script.size(), document_.RawLength());
  EXPECT_EQ(L"Notes \x7B14\x8BB0", String("ProductName"));

  // FF FE goes; what follows is parsed as it stands.
  ASSERT_EQ(SETUP_OK, LoadAndExpand("\xFF\xFE" + script));
  EXPECT_EQ(plain, document_.RawText());
  EXPECT_EQ(L"Notes \x7B14\x8BB0", String("ProductName"));
}

TEST_F(ScriptDocumentTest, BadScriptsEndWithTheirCode) {
  struct Case {
    const char* what;
    std::string bytes;
    SetupResult loadResult;
    SetupResult expandResult;  // when the load succeeds
  };
  const std::string d = kDeclaration;
  // A name of 127 bytes still resolves while one of 128 does not, so the two cases built from
  // these pin the length limit of names in references.
  const std::string name127(127, 'n');
  const std::string name128(128, 'n');
  // Self-references and cycles end with SETUP_E_BUFFER_TOO_SMALL instead of expanding forever; an
  // undefined name fails the expansion even inside an XML comment, so the whole raw text is
  // scanned; the declaration must come first, and a root other than Config is rejected with
  // SETUP_E_INVALID_ARG.
  const Case cases[] = {
      {"empty file", "", SETUP_E_XML_PARSE, 0},
      {"not well-formed", d + "<Config><SetupInfo></Config>", SETUP_E_XML_PARSE, 0},
      {"binary", std::string("\x00\x01\x02<a>", 6), SETUP_E_XML_PARSE, 0},
      {"no declaration", "<Config><SetupInfo/></Config>", SETUP_E_NO_DATA, 0},
      {"comment before declaration", "<!-- x -->" + d + "<Config/>", SETUP_E_XML_PARSE, 0},
      {"no Config", d + "<Setup><SetupInfo/></Setup>", SETUP_E_INVALID_ARG, 0},
      {"undefined name", d + "<Config><CustomInfo><a>$(b)</a></CustomInfo></Config>", SETUP_OK,
       SETUP_E_NO_DATA},
      {"undefined name in a comment", d + "<!-- $(nothing) --><Config/>", SETUP_OK,
       SETUP_E_NO_DATA},
      {"$( without )", d + "<Config><CustomInfo><a>x</a></CustomInfo><b>$(a</b></Config>",
       SETUP_OK, SETUP_E_NO_DATA},
      {"growing self-reference", d + "<Config><CustomInfo><a>x$(a)</a></CustomInfo></Config>",
       SETUP_OK, SETUP_E_BUFFER_TOO_SMALL},
      {"self-reference", d + "<Config><CustomInfo><a>$(a)</a></CustomInfo></Config>", SETUP_OK,
       SETUP_E_BUFFER_TOO_SMALL},
      {"reference cycle",
       d + "<Config><CustomInfo><a>$(b)</a><b>[$(a)]</b></CustomInfo></Config>", SETUP_OK,
       SETUP_E_BUFFER_TOO_SMALL},
      {"name of 128 bytes",
       d + "<Config><CustomInfo><" + name128 + ">v</" + name128 + "><x>$(" + name128 +
           ")</x></CustomInfo></Config>",
       SETUP_OK, SETUP_E_NO_DATA},
      {"name of 127 bytes",
       d + "<Config><CustomInfo><" + name127 + ">v</" + name127 + "><x>$(" + name127 +
           ")</x></CustomInfo></Config>",
       SETUP_OK, SETUP_OK},
      {"escaped value keeps the XML intact",
       d + "<Config><CustomInfo><tag>&lt;/Config&gt;</tag></CustomInfo><x a=\"$(tag)\">$(tag)</x>"
           "</Config>",
       SETUP_OK, SETUP_OK},
  };
  // All cases share one document, so each also shows that a failure drops whatever the previous
  // successful case loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SetupResult loaded = Load(c.bytes);
    EXPECT_EQ(c.loadResult, loaded);
    if (loaded != SETUP_OK) {
      EXPECT_FALSE(document_.IsLoaded());
      // After a failed load the later steps refuse: Expand reports no data and SetFolderMacros
      // returns false.
      EXPECT_EQ(SETUP_E_NO_DATA, document_.Expand());
      EXPECT_FALSE(document_.SetFolderMacros(packageDir_.c_str()));
      ExpectNothingExpanded();
      continue;
    }
    ASSERT_TRUE(document_.SetFolderMacros(packageDir_.c_str()));
    EXPECT_EQ(c.expandResult, document_.Expand());
    if (c.expandResult != SETUP_OK) {
      ExpectNothingExpanded();
      // Even a name the failing script itself defines, such as x, must read as undefined after the
      // expansion fails.
      EXPECT_EQ(L"<undefined>", String("x"));
    }
  }
}

TEST_F(ScriptDocumentTest, FilesThatCannotBeOpened) {
  EXPECT_EQ(2u, document_.LoadFile(AnsiPath(temp_ / L"missing.xml").c_str()));
  // A folder path fails to open like a missing file, with code 2.
  EXPECT_EQ(2u, document_.LoadFile(AnsiPath(temp_.path()).c_str()));  // a folder

  const std::wstring locked = temp_ / L"locked.xml";
  ASSERT_TRUE(WriteBytes(locked, std::string(kDeclaration) + "<Config/>"));
  // Share mode 0 keeps other opens out while the handle is held, so LoadFile must fail with code 2
  // until CloseHandle.
  HANDLE handle = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  EXPECT_EQ(2u, document_.LoadFile(AnsiPath(locked).c_str()));
  CloseHandle(handle);
  EXPECT_EQ(SETUP_OK, document_.LoadFile(AnsiPath(locked).c_str()));
  // A null path is rejected with SETUP_E_INVALID_ARG and, as the next check shows, still drops the
  // script loaded just before.
  EXPECT_EQ(SETUP_E_INVALID_ARG, document_.LoadFile(nullptr));
  EXPECT_FALSE(document_.IsLoaded());
}

TEST_F(ScriptDocumentTest, AFailedLoadDropsTheEarlierScript) {
  ASSERT_EQ(SETUP_OK, LoadAndExpand(std::string(kDeclaration) +
                                    "<Config><SetupInfo><x>1</x></SetupInfo></Config>"));
  EXPECT_EQ(L"1", String("x"));
  // Language 2 is set so that the reset to the system language after the failed load shows in runs
  // whose system language is not 2.
  ASSERT_TRUE(document_.SetLanguage(2) == SETUP_OK);
  EXPECT_EQ(2, document_.LanguageCode());

  EXPECT_EQ(2u, document_.LoadFile(AnsiPath(temp_ / L"missing.xml").c_str()));
  EXPECT_FALSE(document_.IsLoaded());
  ExpectNothingExpanded();
  EXPECT_EQ(L"<undefined>", String("x"));
  // Encoding, raw length and language all return to their initial values, the language to the
  // system code rather than to the 2 set above.
  EXPECT_EQ(kEncodingUnknown, document_.EncodingCode());
  EXPECT_EQ(0u, document_.RawLength());
  EXPECT_EQ(SystemLanguageCode(), document_.LanguageCode());
}

TEST_F(ScriptDocumentTest, NothingLoaded) {
  EXPECT_EQ(SETUP_E_NO_DATA, document_.Expand());
  EXPECT_EQ(SETUP_E_NO_DATA, document_.Parse());
  // SetLanguage fails without a script, yet the code is still recorded, as the next line shows.
  EXPECT_EQ(SETUP_E_NO_DATA, document_.SetLanguage(2));
  EXPECT_EQ(2, document_.LanguageCode());
  EXPECT_FALSE(document_.SetFolderMacros(packageDir_.c_str()));
  ExpectNothingExpanded();
  DualString text(L"kept", kCodePageUtf8);
  EXPECT_EQ(SETUP_E_NOT_FOUND, document_.GetString("ProductName", &text));
  EXPECT_STREQ(L"kept", text.Wide());
}

// Values are collected from SetupInfo and CustomInfo but not from other sections, and a later
// definition replaces an earlier one across sections.
TEST_F(ScriptDocumentTest, LaterDefinitionsWinAndEmptyValuesReadEmpty) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config>"
                          "<SetupInfo><Name>first</Name><Blank/><Cleared>was set</Cleared></SetupInfo>"
                          "<Other><Name>skipped section</Name></Other>"
                          "<CustomInfo><Name>second</Name><Use>$(Name)</Use><Cleared/></CustomInfo>"
                          "</Config>"));
  EXPECT_EQ(L"second", String("Name"));
  // Use reads "second", so a reference resolves to the final definition of a name and not to the
  // one in force where the reference stands.
  EXPECT_EQ(L"second", String("Use"));
  DualString text(L"kept", kCodePageUtf8);
  // An empty element defines the name with an empty value, and an empty redefinition clears the
  // earlier text instead of being ignored.
  ASSERT_EQ(SETUP_OK, document_.GetString("Blank", &text));
  EXPECT_STREQ(L"", text.Wide());
  ASSERT_EQ(SETUP_OK, document_.GetString("Cleared", &text));
  EXPECT_STREQ(L"", text.Wide());
  text = L"kept";
  // Undefined names fail with SETUP_E_NOT_FOUND and leave the text as it was.
  EXPECT_EQ(SETUP_E_NOT_FOUND, document_.GetString("Undefined", &text));
  EXPECT_STREQ(L"kept", text.Wide());
}

// B refers to A before A is defined, and pf replaces the folder macro of the same name, which also
// changes Dir and the Src attribute.
TEST_F(ScriptDocumentTest, ScriptValuesOverrideFolderMacrosWhateverTheirOrder) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config><CustomInfo>"
                          "<B>$(A)\\x</B><A>C:\\y</A><pf>D:\\Apps</pf><Dir>$(pf)\\Tool</Dir>"
                          "</CustomInfo><Action name=\"Insall\"><File Src=\"$(pf)\" Dest=\"$(B)\"/>"
                          "</Action></Config>"));
  EXPECT_EQ(L"C:\\y\\x", String("B"));
  EXPECT_EQ(L"D:\\Apps", String("pf"));
  EXPECT_EQ(L"D:\\Apps\\Tool", String("Dir"));
  std::unique_ptr<ScriptNode> list(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(L"D:\\Apps", Attribute(list->First(), "Src"));
  EXPECT_EQ(L"C:\\y\\x", Attribute(list->First(), "Dest"));
  // Macros the script does not redefine stay.
  EXPECT_EQ(ShellFolder(CSIDL_WINDOWS), String("win"));
}

// amp is stored as "a&b"; lt reads "&lt;" through GetString but gives "<" in the attribute; the
// quotes and angle brackets of q reach a single-quoted attribute and element text unchanged.
TEST_F(ScriptDocumentTest, EscapingKeepsValuesIntact) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config><CustomInfo><amp>a&amp;b</amp><lt>&amp;lt;</lt>"
                          "<q>say \"hi\" &amp; 'bye' &lt;now&gt;</q></CustomInfo>"
                          "<Action name=\"Insall\"><x v=\"$(amp)\" w=\"$(lt)\" q='$(q)'>$(q)</x>"
                          "</Action></Config>"));
  std::unique_ptr<ScriptNode> list(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, list);
  ScriptNode* x = list->First();
  EXPECT_EQ(L"a&b", Attribute(x, "v"));
  EXPECT_EQ(L"<", Attribute(x, "w"));
  EXPECT_EQ(L"say \"hi\" & 'bye' <now>", Attribute(x, "q"));
  EXPECT_STREQ("say \"hi\" & 'bye' <now>", x->Element()->GetText());
  EXPECT_EQ(L"a&b", String("amp"));
  EXPECT_EQ(L"&lt;", String("lt"));
}

// $[src] is not a $( ) reference, so it is left alone and printing both trees gives the same text,
// comment included.
TEST_F(ScriptDocumentTest, AScriptWithoutReferencesExpandsToTheSameDocument) {
  const std::string script = std::string(kDeclaration) +
                             "<Config><SetupInfo><a>1</a></SetupInfo><!-- c -->"
                             "<Action name=\"Insall\"><File Src=\"$[src]\" Dest='d'/></Action>"
                             "</Config>";
  ASSERT_EQ(SETUP_OK, LoadAndExpand(script));
  tinyxml2::XMLPrinter raw, expanded;
  document_.UnexpandedDocument()->Print(&raw);
  document_.ExpandedDocument()->Print(&expanded);
  EXPECT_STREQ(raw.CStr(), expanded.CStr());
}

// Matching uses the element name and the name attribute, compared case-sensitively, and the first
// match wins; a null argument matches anything, and Config itself is never returned as a section.
TEST_F(ScriptDocumentTest, FindSectionMatchesElementAndNameAttribute) {
  ASSERT_EQ(SETUP_OK, LoadAndExpand(std::string(kDeclaration) +
                                    "<Config>"
                                    "<Action><Bad/></Action>"
                                    "<Action name=\"insall\"><Bad/></Action>"
                                    "<Other name=\"Insall\"><Bad/></Other>"
                                    "<Action name=\"Insall\"><Good/></Action>"
                                    "<Action name=\"Insall\"><Later/></Action>"
                                    "</Config>"));
  std::unique_ptr<ScriptNode> section(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, section);
  EXPECT_STREQ("Good", section->First()->ElementName());
  // The returned section is a root node with no parent.
  EXPECT_EQ(nullptr, section->Parent());
  section.reset(document_.FindSection("Action", nullptr));
  EXPECT_STREQ("Bad", section->First()->ElementName());
  section.reset(document_.FindSection(nullptr, "Insall"));
  EXPECT_STREQ("Other", section->ElementName());
  section.reset(document_.FindSection(nullptr, nullptr));
  EXPECT_STREQ("Action", section->ElementName());
  section.reset(document_.FindSection("Action", "Uninstall"));
  EXPECT_EQ(nullptr, section);
  section.reset(document_.FindSection("Config", nullptr));
  EXPECT_EQ(nullptr, section);
}

// Each script holds SetupInfo, children - 2 fillers and the Action, so children is the exact count
// of Config children: 128 gives 1 + 126 + 1. With 129 FindSection finds nothing, not even the
// first child, while values are still collected.
TEST_F(ScriptDocumentTest, FindSectionListsAtMost128ConfigChildren) {
  for (int children : {128, 129}) {
    SCOPED_TRACE(children);
    std::string script = std::string(kDeclaration) + "<Config><SetupInfo><v>1</v></SetupInfo>";
    for (int i = 1; i < children - 1; ++i) script += "<Filler/>";
    script += "<Action name=\"Insall\"/></Config>";
    ASSERT_EQ(SETUP_OK, LoadAndExpand(script));
    EXPECT_EQ(L"1", String("v"));  // values are still collected
    std::unique_ptr<ScriptNode> first(document_.FindSection("SetupInfo", nullptr));
    std::unique_ptr<ScriptNode> last(document_.FindSection("Action", "Insall"));
    EXPECT_EQ(children <= 128, first != nullptr);
    EXPECT_EQ(children <= 128, last != nullptr);
  }
}

TEST_F(ScriptDocumentTest, NodesHoldTheWholeSubtreeAndReadAttributes) {
  ASSERT_EQ(SETUP_OK, LoadAndExpand(std::string(kDeclaration) +
                                    "<Config><Action name=\"Insall\">"
                                    "<a n1=\"12abc\" n2=\"abc\" n3=\"-7\" n4=\" 42\" n5=\"99999999999\""
                                    " b1=\"TRUE\" b2=\"True\" b3=\"yes\" b4=\"\" raw=\"\xE4\xB8\xAD\">"
                                    "<deep><deeper/></deep></a>"
                                    "text<!-- comment --><b/><a/>"
                                    "</Action></Config>"));
  std::unique_ptr<ScriptNode> section(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, section);
  // Only element children count: the text and the comment are skipped, so the section holds a, b
  // and a.
  ASSERT_EQ(3u, section->Count());
  ScriptNode* a = section->First();
  ASSERT_NE(nullptr, a);
  // Next continues from the last First or Next, returns null past the end and keeps returning
  // null; First restarts the walk.
  EXPECT_STREQ("b", section->Next()->ElementName());
  ScriptNode* secondA = section->Next();
  EXPECT_STREQ("a", secondA->ElementName());
  EXPECT_EQ(nullptr, section->Next());
  EXPECT_EQ(nullptr, section->Next());
  EXPECT_EQ(a, section->First());
  // FindChild returns the first match and compares names case-sensitively.
  EXPECT_EQ(a, section->FindChild("a"));
  EXPECT_EQ(nullptr, section->FindChild("A"));
  EXPECT_EQ(nullptr, section->Child(3));
  EXPECT_EQ(section.get(), a->Parent());
  ASSERT_EQ(1u, a->Count());
  ASSERT_EQ(1u, a->First()->Count());
  EXPECT_STREQ("deeper", a->First()->First()->ElementName());
  EXPECT_EQ(a->First(), a->First()->First()->Parent());

  // The leading digits are taken, after a leading space if there is one, so "12abc" gives 12; text
  // without digits gives the default, and "99999999999" is clamped to 2147483647.
  EXPECT_EQ(12, a->GetAttributeInt("n1", 5));
  EXPECT_EQ(5, a->GetAttributeInt("n2", 5));
  EXPECT_EQ(-7, a->GetAttributeInt("n3", 5));
  EXPECT_EQ(42, a->GetAttributeInt("n4", 5));
  EXPECT_EQ(2147483647, a->GetAttributeInt("n5", 5));
  EXPECT_EQ(5, a->GetAttributeInt("missing", 5));
  // "TRUE" and "True" read true, while "yes" and the empty string read false rather than the
  // default; the default applies only to a missing attribute.
  EXPECT_TRUE(a->GetAttributeBool("b1", false));
  EXPECT_TRUE(a->GetAttributeBool("b2", false));
  EXPECT_FALSE(a->GetAttributeBool("b3", true));
  EXPECT_FALSE(a->GetAttributeBool("b4", true));
  EXPECT_TRUE(a->GetAttributeBool("missing", true));
  EXPECT_FALSE(a->GetAttributeBool("missing", false));
  const char* fallback = "fallback";
  // A missing attribute returns the fallback pointer itself, which EXPECT_EQ on pointers checks.
  EXPECT_EQ(fallback, a->GetAttributeRaw("missing", fallback));
  EXPECT_STREQ("\xE4\xB8\xAD", a->GetAttributeRaw("raw", fallback));
  DualString value(L"kept", kCodePageUtf8);
  // A missing attribute fails with SETUP_E_NO_ATTRIBUTE and leaves the value untouched.
  EXPECT_EQ(SETUP_E_NO_ATTRIBUTE, a->GetAttribute("missing", &value));
  EXPECT_STREQ(L"kept", value.Wide());
  ASSERT_EQ(SETUP_OK, a->GetAttribute("raw", &value));
  // The raw UTF-8 bytes come back as a single UTF-16 unit, and the target code page stays UTF-8.
  EXPECT_STREQ(L"\x4E2D", value.Wide());
  EXPECT_EQ(kCodePageUtf8, value.TargetCodePage());
}

TEST_F(ScriptDocumentTest, LocalizedTextOfNodes) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config><ActionDescString>"
                          "<File><zh_cn>\xE5\xA4\x8D\xE5\x88\xB6 $[src]</zh_cn><zh_tw>tw</zh_tw>"
                          "<en_us>first</en_us><en_us>Copy $[src] to $[dest]</en_us></File>"
                          "<DelDir>Own text<en_us>Delete</en_us><zh_tw>tw</zh_tw></DelDir>"
                          "<DelFile><zh_cn>cn only</zh_cn></DelFile>"
                          "<Nested><en_us><zh_tw>inner</zh_tw></en_us></Nested>"
                          "</ActionDescString></Config>"));
  struct Case {
    int32_t language;
    const char* entry;
    const wchar_t* text;
  };
  // Codes 3 and 12 take zh_cn and code 5 takes en_us, matching the localized-text keys; an
  // element's own text wins over its language children; when no child matches, the call still
  // returns SETUP_OK but leaves the text unchanged; only direct children are searched, so Nested
  // finds nothing for code 2.
  const Case cases[] = {
      {1, "File", L"Copy $[src] to $[dest]"},  // the last matching child wins
      {0, "File", L"\x590D\x5236 $[src]"},
      {2, "File", L"tw"},
      {3, "File", L"\x590D\x5236 $[src]"},  // French descriptions come from zh_cn
      {12, "File", L"\x590D\x5236 $[src]"},
      {5, "File", L"Copy $[src] to $[dest]"},
      {2, "DelDir", L"Own text"},
      {1, "DelDir", L"Own text"},
      {1, "DelFile", L"<stale>"},
      {0, "DelFile", L"cn only"},
      {2, "Nested", L"<stale>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.language));
    ASSERT_EQ(SETUP_OK, document_.SetLanguage(c.language));
    std::unique_ptr<ScriptNode> descriptions(document_.FindSection("ActionDescString", nullptr));
    ASSERT_NE(nullptr, descriptions);
    // Each freshly found node carries the document's language at the time FindSection was called.
    EXPECT_EQ(c.language, descriptions->LanguageCode());
    DualString text(L"<stale>", kCodePageUtf8);
    ASSERT_EQ(SETUP_OK, descriptions->FindChild(c.entry)->GetLocalizedText(&text));
    EXPECT_STREQ(c.text, text.Wide());
  }
}

TEST_F(ScriptDocumentTest, SetLanguageReexpandsAndNodesKeepTheirLanguage) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config><CustomString><IDS_X><zh_cn>cn</zh_cn><zh_tw>tw $(language)</zh_tw>"
                          "<en_us>en</en_us></IDS_X></CustomString>"
                          "<CustomInfo><Lang>$(language)</Lang></CustomInfo>"
                          "<ActionDescString><File><en_us>en</en_us><zh_tw>tw</zh_tw></File>"
                          "</ActionDescString></Config>"));
  ASSERT_EQ(SETUP_OK, document_.SetLanguage(1));
  std::unique_ptr<ScriptNode> before(document_.FindSection("ActionDescString", nullptr));
  // SetLanguage re-expands the whole script, so $(language) becomes 2 in values, in custom strings
  // and in the raw value table.
  ASSERT_EQ(SETUP_OK, document_.SetLanguage(2));
  EXPECT_EQ(L"tw 2", String("IDS_X"));
  EXPECT_EQ(L"2", String("Lang"));
  EXPECT_EQ(L"2", String("language"));
  EXPECT_STREQ("2", document_.RawValues()->Get("language"));
  // A node found before the change keeps the language it was found with, while a node found
  // afterwards has the new one.
  EXPECT_EQ(1, before->LanguageCode());
  std::unique_ptr<ScriptNode> after(document_.FindSection("ActionDescString", nullptr));
  EXPECT_EQ(2, after->LanguageCode());
  DualString text;
  ASSERT_EQ(SETUP_OK, after->First()->GetLocalizedText(&text));
  EXPECT_STREQ(L"tw", text.Wide());
  ASSERT_EQ(SETUP_OK, document_.SetLanguage(0));
  EXPECT_EQ(L"cn", String("IDS_X"));
  EXPECT_EQ(L"0", String("Lang"));
}

TEST_F(ScriptDocumentTest, ValuesOverIndentedLinesAreCondensedAndAttributesKeptAsWritten) {
  ASSERT_EQ(SETUP_OK,
            LoadAndExpand(std::string(kDeclaration) +
                          "<Config>\n"
                          "  <SetupInfo>\n"
                          "    <ProductName>\n      Marvick\n      Notes\n    </ProductName>\n"
                          "    <InstallDir>\r\n\t\t$(pf)\\Marvick\r\n\t</InstallDir>\n"
                          "  </SetupInfo>\n"
                          "  <CustomString>\n"
                          "    <IDS_TITLE>\n"
                          "      <zh_cn>\n        $(ProductName)\t\xE5\xAE\x89\xE8\xA3\x85\n      </zh_cn>\n"
                          "      <zh_tw>\n        $(ProductName)   \xE5\xAE\x89\xE8\xA3\x9D\n      </zh_tw>\n"
                          "      <en_us>\n        $(ProductName)\n        Setup\n      </en_us>\n"
                          "    </IDS_TITLE>\n"
                          "  </CustomString>\n"
                          "  <ActionDescString>\n"
                          "    <File>\n      <en_us>\n        Copy   $[src]\n      </en_us>\n    </File>\n"
                          "  </ActionDescString>\n"
                          "  <Action name=\"Insall\">\n"
                          "    <File Src=\"  two  spaces \" Dest=\"$(InstallDir)\\a\n   b\"/>\n"
                          "  </Action>\n"
                          "</Config>\n"));
  // Element text has each run of white space, line breaks and tabs included, turned into one space
  // and is trimmed at both ends, so the indented lines read "Marvick Notes".
  EXPECT_EQ(L"Marvick Notes", String("ProductName"));
  EXPECT_EQ(String("pf") + L"\\Marvick", String("InstallDir"));
  const struct {
    int32_t language;
    const wchar_t* title;
  } languages[] = {
      {kLanguageChineseSimplified, L"Marvick Notes \x5B89\x88C5"},
      {kLanguageChineseTraditional, L"Marvick Notes \x5B89\x88DD"},
      {kLanguageEnglish, L"Marvick Notes Setup"},
  };
  for (const auto& l : languages) {
    ASSERT_EQ(SETUP_OK, document_.SetLanguage(l.language));
    // The same condensing applies to each language child of a custom string, including the tab in
    // the zh_cn entry.
    EXPECT_EQ(l.title, String("IDS_TITLE")) << l.language;
  }
  std::unique_ptr<ScriptNode> descriptions(document_.FindSection("ActionDescString", nullptr));
  ASSERT_NE(nullptr, descriptions);
  DualString text;
  ASSERT_EQ(SETUP_OK, descriptions->FindChild("File")->GetLocalizedText(&text));
  EXPECT_STREQ(L"Copy $[src]", text.Wide());
  // Attribute values are not condensed: their white space, a line break included, stays.
  std::unique_ptr<ScriptNode> list(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(L"  two  spaces ", Attribute(list->First(), "Src"));
  // Dest keeps its line break and indent even after the reference in it is replaced.
  EXPECT_EQ(String("pf") + L"\\Marvick\\a\n   b", Attribute(list->First(), "Dest"));
}

TEST_F(ScriptDocumentTest, LoadTextBehavesLikeLoadFile) {
  const std::string script = std::string("\xEF\xBB\xBF") + kDeclaration +
                             "<Config><SetupInfo><ProductName>P</ProductName></SetupInfo></Config>";
  ASSERT_EQ(SETUP_OK, document_.LoadText(script.data(), script.size()));
  // The three-byte mark is stripped as with LoadFile, so the raw length is three less.
  EXPECT_EQ(script.size() - 3, document_.RawLength());
  ASSERT_TRUE(document_.SetFolderMacros("C:\\pkg\\"));
  ASSERT_EQ(SETUP_OK, document_.Expand());
  EXPECT_EQ(L"P", String("ProductName"));
  // srcroot holds the package folder exactly as passed to SetFolderMacros, trailing backslash
  // included.
  EXPECT_EQ(L"C:\\pkg\\", String("srcroot"));
  EXPECT_EQ(SETUP_E_XML_PARSE, document_.LoadText("", 0));
  // A null buffer with a nonzero length is rejected rather than read.
  EXPECT_EQ(SETUP_E_INVALID_ARG, document_.LoadText(nullptr, 3));
}

TEST_F(ScriptDocumentTest, DeepNestingIsBoundedByTheParser) {
  auto nested = [](int depth) {
    std::string script = std::string(kDeclaration) + "<Config><Action name=\"Insall\">";
    for (int i = 0; i < depth; ++i) script += "<n>";
    for (int i = 0; i < depth; ++i) script += "</n>";
    return script + "</Action></Config>";
  };
  ASSERT_EQ(SETUP_OK, LoadAndExpand(nested(90)));
  std::unique_ptr<ScriptNode> section(document_.FindSection("Action", "Insall"));
  ASSERT_NE(nullptr, section);
  int depth = 0;
  // Walking down through First counts one level per n element, so all 90 levels survive loading
  // and expansion.
  for (ScriptNode* node = section->First(); node; node = node->First()) ++depth;
  EXPECT_EQ(90, depth);
  // Far deeper nesting is refused by the parser with SETUP_E_XML_PARSE instead of being descended
  // without bound.
  EXPECT_EQ(SETUP_E_XML_PARSE, Load(nested(5000)));
}

// Damaged copies of the product script must end with a code, never a crash or a hang.
TEST_F(ScriptDocumentTest, DamagedScriptsEndWithACode) {
  std::string original;
  ASSERT_TRUE(testing::ReadBytes(testing::ProductScriptPath(), &original));
  // The fixed seed makes the 300 rounds the same on every run; the shift drops the low bits of the
  // linear congruential step, which repeat with short periods.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // sizeof minus one leaves out only the terminating NUL, so the embedded NUL and 0xFF stay among
  // the 14 bytes a replacement can pick.
  const char interesting[] = "$()<>&\"'/!?=\0\xFF";
  int expanded = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    // Each round makes 1 to 4 edits: a byte replaced, up to 40 bytes erased, or up to 60 bytes
    // copied from elsewhere in the script and inserted.
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = interesting[next() % (sizeof(interesting) - 1)]; break;
        case 1: bytes.erase(at, 1 + next() % 40); break;
        default: bytes.insert(at, bytes.substr(next() % bytes.size(), 1 + next() % 60)); break;
      }
      // An empty buffer would make the next modulo by its size a division by zero, so it is
      // replaced with one byte.
      if (bytes.empty()) bytes = "x";
    }
    if (document_.LoadText(bytes.data(), bytes.size()) != SETUP_OK) continue;
    // The result is ignored because a damaged script may fail here; only Expand is judged.
    document_.SetFolderMacros(packageDir_.c_str());
    if (document_.Expand() == SETUP_OK) {
      ++expanded;
      // These lookups only have to finish; their results are not checked.
      std::unique_ptr<ScriptNode> list(document_.FindSection("Action", "Insall"));
      DualString text;
      document_.GetString("InstallDir", &text);
    } else {
      // The fixture document is reused across rounds, so a failed expansion must also clear the
      // expanded state of an earlier round.
      EXPECT_FALSE(document_.IsExpanded());
    }
  }
  // At least one damaged copy must still expand, so the loop exercises the read paths and not only
  // the failure ones.
  EXPECT_GT(expanded, 0);
}

}  // namespace
}  // namespace zelvane
