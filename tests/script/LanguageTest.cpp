// Runs once per system language (en_US, zh_CN, zh_TW): the language code and keys, and the
// product script in UTF-8 and GBK read back as the right UTF-16 texts.
#include "script/Language.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "script/ScriptDocument.h"
#include "script/XmlAccess.h"
#include "support/ScriptFixtures.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::AnsiPath;
using testing::ProductScriptGbkPath;
using testing::ProductScriptPath;
using testing::TempDir;
using testing::ToUtf8;

// Each language identifier maps to a code as the table lists: Chinese of the PRC gives 0; Chinese
// of Taiwan, Hong Kong, Singapore and Macau gives 2; any other Chinese sub-language, English,
// Portuguese and the neutral identifier fall back to 1. The identifier is streamed in hex into the
// failure message, so a failing row can be told apart.
TEST(LanguageTest, CodeOfEveryLanguageIdentifier) {
  struct Case {
    uint16_t langId;
    int32_t code;
  };
  const Case cases[] = {
      {0x0804, 0},  // Chinese (PRC)
      {0x0404, 2},  // Chinese (Taiwan)
      {0x0C04, 2},  // Chinese (Hong Kong)
      {0x1004, 2},  // Chinese (Singapore)
      {0x1404, 2},  // Chinese (Macau)
      {0x0004, 1},  // Chinese without sub-language
      {0x7C04, 1},  // Chinese, another sub-language
      {0x0409, 1},  // English (US)
      {0x0809, 1},  // English (UK)
      {0x0401, 8},  {0x0801, 8},    // Arabic
      {0x0407, 7},  {0x0C07, 7},    // German
      {0x040C, 3},  {0x0C0C, 3},    // French
      {0x0411, 5},                  // Japanese
      {0x0412, 9},                  // Korean
      {0x0419, 4},                  // Russian
      {0x0421, 6},                  // Indonesian
      {0x043F, 10},                 // Kazakh
      {0x0416, 1},  {0x0000, 1},    // Portuguese, neutral
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, LanguageCodeFromLangId(c.langId)) << std::hex << c.langId;
  }
}

// The two keys are checked separately because they can differ: codes 3 and 12 read collections
// under en_us but localized text under zh_cn, while codes 11 and -1 give en_us for both.
TEST(LanguageTest, KeysOfEveryCode) {
  struct Case {
    int32_t code;
    const char* collectionKey;
    const char* localizedTextKey;
  };
  const Case cases[] = {
      {0, "zh_cn", "zh_cn"},  {1, "en_us", "en_us"},  {2, "zh_tw", "zh_tw"},
      {3, "en_us", "zh_cn"},  {4, "en_us", "en_us"},  {5, "en_us", "en_us"},
      {10, "en_us", "en_us"}, {11, "en_us", "en_us"}, {12, "en_us", "zh_cn"},
      {-1, "en_us", "en_us"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.collectionKey, LanguageKey(c.code)) << c.code;
    EXPECT_STREQ(c.localizedTextKey, LocalizedTextKey(c.code)) << c.code;
  }
}

// The language this run was started for, from the locale CTest passed to Wine.
struct SystemLanguage {
  // The locale name as read, used only to label failures.
  std::string locale;
  uint16_t langId;
  int32_t code;
  // The ANSI code page this locale is expected to give, checked against GetACP.
  uint32_t ansiCodePage;
};

// Derives the expectations from ZELVANE_LOCALE, defaulting to en_US.UTF-8 when it is unset. rfind
// from position 0 can match only at the start, so it is a prefix test: "zh_TW.UTF-8" gives
// identifier 0x0404, code 2 and code page 950, and any locale not starting with zh_CN or zh_TW is
// treated as English with 1252.
SystemLanguage ExpectedSystemLanguage() {
  const char* locale = std::getenv("ZELVANE_LOCALE");
  const std::string name = locale ? locale : "en_US.UTF-8";
  if (name.rfind("zh_CN", 0) == 0) return {name, 0x0804, 0, 936};
  if (name.rfind("zh_TW", 0) == 0) return {name, 0x0404, 2, 950};
  return {name, 0x0409, 1, 1252};
}

TEST(LanguageTest, SystemLanguageFollowsTheLocale) {
  const SystemLanguage expected = ExpectedSystemLanguage();
  SCOPED_TRACE(expected.locale);
  // The process's own language and ANSI code page are checked first, so a run started under the
  // wrong locale fails here and not in the script tests.
  EXPECT_EQ(expected.langId, GetSystemDefaultLangID());
  EXPECT_EQ(expected.ansiCodePage, GetACP());
  EXPECT_EQ(expected.code, SystemLanguageCode());
  ScriptDocument document;
  // A freshly constructed document starts with the system language code before any script is
  // loaded.
  EXPECT_EQ(expected.code, document.LanguageCode());
}

// Texts of the product script in each language.
struct Texts {
  const char* key;
  const wchar_t* installButton;
  const wchar_t* title;
  const wchar_t* welcome;
  const wchar_t* fileDescription;
};

// Rows are ordered zh_cn, en_us, zh_tw so that their indexes equal language codes 0, 1 and 2,
// which TextsFor relies on.
const Texts kTexts[] = {
    {"zh_cn", L"\x5B89\x88C5", L"Zelvane Notes \x5B89\x88C5\x5411\x5BFC",
     L"\x6B22\x8FCE\x5B89\x88C5 Zelvane Notes 2.4.1.300\xFF0C\x70B9\x51FB\x201C\x5B89\x88C5"
     L"\x201D\x5F00\x59CB\x3002",
     L"\x6B63\x5728\x590D\x5236 $[src] \x5230 $[dest]"},
    {"en_us", L"Install", L"Zelvane Notes Setup",
     L"Welcome to Zelvane Notes 2.4.1.300. Click Install to begin.",
     L"Copying $[src] to $[dest]"},
    {"zh_tw", L"\x5B89\x88DD", L"Zelvane Notes \x5B89\x88DD\x7CBE\x9748",
     L"\x6B61\x8FCE\x5B89\x88DD Zelvane Notes 2.4.1.300\xFF0C\x6309\x4E00\x4E0B\x300C\x5B89"
     L"\x88DD\x300D\x958B\x59CB\x3002",
     L"\x6B63\x5728\x8907\x88FD $[src] \x5230 $[dest]"},
};

// Code 0 picks row 0 and code 2 picks row 2; every other code, for example 5, falls back to the
// en_us row 1, in line with the English fallback of the key tests.
const Texts& TextsFor(int32_t code) { return kTexts[code == 0 ? 0 : code == 2 ? 2 : 1]; }

class ProductScriptLanguageTest : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter selects the script copy: true reads the GBK one, false the UTF-8 one.
  std::wstring ScriptPath() const { return GetParam() ? ProductScriptGbkPath() : ProductScriptPath(); }

  void LoadAndExpand(ScriptDocument* document) {
    ASSERT_EQ(SETUP_OK, document->LoadFile(AnsiPath(ScriptPath()).c_str()));
    // The reported encoding must match the copy loaded, so the GBK run shows that the GBK path was
    // taken.
    ASSERT_EQ(GetParam() ? kEncodingGbk : kEncodingUtf8, document->EncodingCode());
    ASSERT_TRUE(document->SetFolderMacros("C:\\pkg\\"));
    ASSERT_EQ(SETUP_OK, document->Expand());
  }

  // GetString leaves its output untouched when the name is undefined, so a missing entry compares
  // as "<undefined>".
  static std::wstring String(const ScriptDocument& document, const char* name) {
    DualString text(L"<undefined>", kCodePageUtf8);
    document.GetString(name, &text);
    return text.Wide();
  }

  // The file description is checked twice, through the File string and through the File entry's
  // localized text, so both lookup paths must agree; the language macro must hold the document's
  // code as a decimal number.
  static void ExpectTexts(ScriptDocument& document, const Texts& texts) {
    SCOPED_TRACE(texts.key);
    EXPECT_EQ(texts.installButton, String(document, "IDS_BTN_INSTALL"));
    EXPECT_EQ(texts.title, String(document, "IDS_MAIN_UI_INSTALL_TITLE"));
    EXPECT_EQ(texts.welcome, String(document, "IDS_WELCOME_INSTALL"));
    EXPECT_EQ(texts.fileDescription, String(document, "File"));
    std::unique_ptr<ScriptNode> descriptions(document.FindSection("ActionDescString", nullptr));
    ASSERT_NE(nullptr, descriptions);
    // Preset so that a call that succeeds without writing shows as "<stale>".
    DualString description(L"<stale>", kCodePageUtf8);
    ASSERT_EQ(SETUP_OK, descriptions->FindChild("File")->GetLocalizedText(&description));
    EXPECT_STREQ(texts.fileDescription, description.Wide());
    EXPECT_EQ(std::to_wstring(document.LanguageCode()), String(document, "language"));
  }
};

TEST_P(ProductScriptLanguageTest, TextsOfTheSystemLanguage) {
  const SystemLanguage system = ExpectedSystemLanguage();
  SCOPED_TRACE(system.locale);
  ScriptDocument document;
  LoadAndExpand(&document);
  // Without SetLanguage, the document must pick the system language on its own.
  EXPECT_EQ(system.code, document.LanguageCode());
  ExpectTexts(document, TextsFor(system.code));
}

TEST_P(ProductScriptLanguageTest, TextsOfEveryChosenLanguage) {
  // A fresh document is loaded for each code, so each language is set on an expanded script that
  // no earlier SetLanguage call has touched.
  for (int32_t code : {0, 1, 2}) {
    ScriptDocument document;
    LoadAndExpand(&document);
    ASSERT_EQ(SETUP_OK, document.SetLanguage(code));
    EXPECT_EQ(code, document.LanguageCode());
    ExpectTexts(document, TextsFor(code));
  }
}

TEST_P(ProductScriptLanguageTest, BothEncodingsReadTheSame) {
  ScriptDocument document;
  LoadAndExpand(&document);
  // The UTF-8 copy is the reference; under the UTF-8 parameter, that copy is compared with itself.
  ScriptDocument utf8;
  ASSERT_EQ(SETUP_OK, utf8.LoadFile(AnsiPath(ProductScriptPath()).c_str()));
  ASSERT_TRUE(utf8.SetFolderMacros("C:\\pkg\\"));
  ASSERT_EQ(SETUP_OK, utf8.Expand());
  for (const char* name :
       {"ProductName", "Publisher", "InstallDir", "Motto", "IDS_MAIN_UI_UNINSTALL_TITLE",
        "IDS_INSTALL_OK", "IDS_INSTAL_HIGHER_WARNING", "IDS_NEED_ADMIN", "KillProcess", "DelDir"}) {
    EXPECT_EQ(String(utf8, name), String(document, name)) << name;
  }
  for (const char* list : {"Insall", "Install Finish", "Uninstall", "Uninstall Finish"}) {
    SCOPED_TRACE(list);
    std::unique_ptr<ScriptNode> a(document.FindSection("Action", list));
    std::unique_ptr<ScriptNode> b(utf8.FindSection("Action", list));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(b->Count(), a->Count());
    for (uint32_t i = 0; i < a->Count(); ++i) {
      // Attribute names come from the reference node, so every attribute of the UTF-8 copy must
      // exist on the other copy with the same text; attributes found only on the other copy are
      // not looked at.
      for (auto* attribute = b->Child(i)->Element()->FirstAttribute(); attribute;
           attribute = attribute->Next()) {
        DualString x, y;
        ASSERT_EQ(SETUP_OK, a->Child(i)->GetAttribute(attribute->Name(), &x)) << attribute->Name();
        ASSERT_EQ(SETUP_OK, b->Child(i)->GetAttribute(attribute->Name(), &y));
        EXPECT_STREQ(y.Wide(), x.Wide()) << attribute->Name();
      }
    }
  }
}

// The parameter becomes the test-name suffix: false gives Utf8 and true gives Gbk.
INSTANTIATE_TEST_SUITE_P(Encodings, ProductScriptLanguageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Gbk") : std::string("Utf8");
                         });

TEST(LanguageScriptTest, EntriesWithoutTheSystemLanguageAreUndefined) {
  // Only zh_cn and en_us entries exist, so the result depends on the language this run was started
  // for.
  const char script[] =
      "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
      "<Config><CustomString><IDS_ONLY_TWO><zh_cn>\xBC\xF2</zh_cn><en_us>en</en_us></IDS_ONLY_TWO>"
      "</CustomString></Config>";
  ScriptDocument document;
  // sizeof counts the terminating NUL, which is left out of the length.
  ASSERT_EQ(SETUP_OK, document.LoadText(script, sizeof(script) - 1));
  ASSERT_EQ(SETUP_OK, document.Expand());
  DualString text(L"kept", kCodePageUtf8);
  const SetupResult result = document.GetString("IDS_ONLY_TWO", &text);
  switch (ExpectedSystemLanguage().code) {
    case 0:
      EXPECT_EQ(SETUP_OK, result);
      EXPECT_STREQ(L"\x7B80", text.Wide());
      break;
    // Under code 2 there is no zh_tw entry and no fallback to en_us, so the lookup fails and the
    // preset text stays.
    case 2:
      EXPECT_EQ(SETUP_E_NOT_FOUND, result);
      EXPECT_STREQ(L"kept", text.Wide());
      break;
    // Any code other than 0 and 2 reads the en_us entry.
    default:
      EXPECT_EQ(SETUP_OK, result);
      EXPECT_STREQ(L"en", text.Wide());
  }
}

TEST(LanguageScriptTest, ScriptsAreOpenedThroughTheAnsiPath) {
  struct Case {
    const wchar_t* folder;
    bool opensUnder936;
    bool opensUnder950;
  };
  // Whether a folder name survives conversion to the ANSI path depends on whether the active code
  // page can represent it.
  const Case cases[] = {
      {L"\x5B89\x88C5\x811A\x672C", true, false},  // Simplified: not in Big5
      {L"\x5B89\x88DD", true, true},                // Traditional: in GBK and Big5
  };
  const uint32_t codePage = GetACP();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.folder));
    TempDir temp;
    const std::wstring folder = temp / c.folder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring script = folder + L"\\SetupScript.xml";
    ASSERT_TRUE(CopyFileW(ProductScriptGbkPath().c_str(), script.c_str(), FALSE));
    // Under any code page other than 936 and 950, such as 1252, neither folder name converts, so
    // no load is expected to succeed.
    const bool opens = codePage == 936 ? c.opensUnder936 : codePage == 950 ? c.opensUnder950 : false;
    ScriptDocument document;
    // When the path cannot be opened, LoadFile returns 2, the code it also gives for a missing
    // file.
    EXPECT_EQ(opens ? SETUP_OK : 2u, document.LoadFile(AnsiPath(script).c_str()));
  }
}

}  // namespace
}  // namespace zelvane
