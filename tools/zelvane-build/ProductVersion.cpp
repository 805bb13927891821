// The product's version resource from the script's product values (ProductVersion.h).
#include "zelvane-build/ProductVersion.h"

#include "platform/PlatformServices.h"
#include "script/DualString.h"
#include "script/Language.h"
#include "script/ScriptDocument.h"
#include "script/ScriptKeys.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"

namespace zelvane::build {

namespace {

struct TableLanguage {
  int32_t script;
  uint16_t windows;
};
// English first: what a system in any other language shows.
constexpr TableLanguage kTables[] = {
    {kLanguageEnglish, 0x0409},
    {kLanguageChineseSimplified, 0x0804},
    {kLanguageChineseTraditional, 0x0404},
};

std::u16string Utf16(const wchar_t* text) {
  std::u16string out;
  for (const wchar_t* p = text; *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    // Wide text is UTF-32 off Windows: a character past the first plane takes two units.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

bool ReadProductVersion(const std::string& scriptBytes, InstallerContents* contents,
                        std::string* error) {
  ScriptDocument document;
  if (document.LoadText(scriptBytes.data(), scriptBytes.size()) != SETUP_OK) {
    *error = "the script does not load";
    return false;
  }
  NeutralFolderMacroSystem neutral;
  document.DefineFolderMacros(kNeutralSourceRoot, neutral);
  contents->versionTables.clear();
  for (const TableLanguage& language : kTables) {
    if (document.SetLanguage(language.script) != SETUP_OK) {
      *error = std::string("the script does not expand in ") + LanguageKey(language.script);
      return false;
    }
    DualString name, publisher, version;
    if (document.GetString(kKeyProductName, &name) != SETUP_OK ||
        document.GetString(kKeyPublisher, &publisher) != SETUP_OK ||
        document.GetString(kKeyVersion, &version) != SETUP_OK) {
      *error = std::string("a product value is missing in ") + LanguageKey(language.script);
      return false;
    }
    uint64_t packed = 0;
    if (!ParseVersionText(version.Wide(), &packed)) {
      *error = "the Version is not four numbers";
      return false;
    }
    // The numbers come from the first language; the check makes sure every language's
    // Version is valid.
    if (contents->versionTables.empty()) {
      for (int i = 0; i < 4; ++i) {
        contents->versionFields[i] = static_cast<uint16_t>(packed >> (48 - 16 * i));
      }
    }
    VersionStrings table;
    table.language = language.windows;
    table.productName = Utf16(name.Wide());
    table.companyName = Utf16(publisher.Wide());
    table.version = Utf16(version.Wide());
    table.fileDescription = table.productName + u" Setup";
    contents->versionTables.push_back(std::move(table));
  }
  return true;
}

}  // namespace zelvane::build
