// The script checker: the order of one script's checks (CheckRun::Run), how faults are kept
// and shown, the helpers the checks share, and the checker's public face (ScriptChecker.h).
#include "zelvane-build/ScriptCheckRun.h"

#include <algorithm>
#include <cstdio>

#include "platform/PlatformServices.h"
#include "script/ScriptKeys.h"
#include "script/XmlAccess.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"

namespace zelvane::build {
namespace check {

// For example, code 255 gives "0x000000FF"; the 16-byte buffer holds the ten characters and the
// terminator.
std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The separator goes only between items, so one item is returned unchanged and an empty list gives
// "".
std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

std::vector<XMLElement*> ChildElements(XMLElement* parent) {
  std::vector<XMLElement*> children;
  // A null parent gives an empty list, so callers may pass a missing Config directly, as
  // DefinesBanner does.
  if (!parent) return children;
  for (XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
    children.push_back(child);
  }
  return children;
}

// The value text as the setup collects it: the first child when that is text, else "".
std::string ValueText(const XMLElement* element) {
  const char* text = element->GetText();
  return text ? text : "";
}

// Only four sections count: SetupInfo and CustomInfo give an entry's own text, while CustomString
// and ActionDescString give the text of each child element named languageKey. Plain assignment
// means a later definition, whether in another section or in a repeated language child, overwrites
// an earlier one, along with its line.
Definitions CollectDefinitions(XMLElement* config, const char* languageKey) {
  Definitions definitions;
  for (XMLElement* section : ChildElements(config)) {
    const std::string sectionName = section->Name();
    const bool plain = sectionName == "SetupInfo" || sectionName == "CustomInfo";
    const bool localized = sectionName == "CustomString" || sectionName == "ActionDescString";
    if (!plain && !localized) continue;
    for (XMLElement* entry : ChildElements(section)) {
      if (plain) {
        definitions[entry->Name()] = {ValueText(entry), static_cast<uint32_t>(entry->GetLineNum())};
        continue;
      }
      for (XMLElement* text = entry->FirstChildElement(languageKey); text;
           text = text->NextSiblingElement(languageKey)) {
        definitions[entry->Name()] = {ValueText(text), static_cast<uint32_t>(text->GetLineNum())};
      }
    }
  }
  return definitions;
}

void CheckRun::Add(uint32_t line, bool warning, std::string message) {
  // Checks that run once per language find the same fault up to three times.
  const std::string key = std::to_string(line) + (warning ? "w" : "e") + message;
  if (!seen_.insert(key).second) return;
  if (!warning) ++errors_;
  faults_.push_back({line, warning, std::move(message)});
}

std::string CheckRun::Show(const char* bytes) const {
  // Null or empty input gives "", and UTF-8 scripts pass through unchanged. Other code pages
  // convert through wide text, and if either conversion fails the raw bytes are shown.
  if (!bytes || !*bytes) return std::string();
  if (codePage_ == kCodePageUtf8) return bytes;
  std::wstring wide;
  std::string utf8;
  if (!ToWide(bytes, codePage_, &wide) || !ToMultiByte(wide.c_str(), kCodePageUtf8, &utf8)) {
    return bytes;
  }
  return utf8;
}

std::string CheckRun::LanguageList(const std::vector<size_t>& languages) const {
  std::vector<std::string> keys;
  // Each index picks from kLanguages and yields its key, joined with ", ".
  for (size_t index : languages) keys.push_back(LanguageKey(kLanguages[index]));
  return Join(keys);
}

bool CheckRun::IsFolderMacro(const std::string& name) const {
  // macros_ has values only after Run loaded it; otherwise RawValues may be null and nothing
  // counts as a folder macro.
  return macros_.RawValues() && macros_.RawValues()->Get(name.c_str()) != nullptr;
}

std::vector<size_t> CheckRun::MissingLanguages(const std::string& name) const {
  std::vector<size_t> missing;
  // A folder macro counts as defined in every language; otherwise the result lists, in kLanguages
  // order, each language lacking the name.
  if (IsFolderMacro(name)) return missing;
  for (size_t i = 0; i < kLanguageCount; ++i) {
    if (!definitions_[i].count(name)) missing.push_back(i);
  }
  return missing;
}

std::vector<ScriptFault> CheckRun::Run() {
  // White space in values is read as the setup reads it.
  const std::unique_ptr<tinyxml2::XMLDocument> parsed = NewScriptXmlDocument();
  tinyxml2::XMLDocument& document = *parsed;
  // A parse failure is the only fault reported, because no later check can run without a document.
  if (document.Parse(text_.c_str(), text_.size()) != tinyxml2::XML_SUCCESS) {
    std::string detail = document.ErrorStr() ? document.ErrorStr() : "";
    // Keeps what follows the first ": " of the error text; with no colon the detail is dropped and
    // only the error name is shown.
    const size_t colon = detail.find(": ");
    detail = colon == std::string::npos ? std::string() : detail.substr(colon + 2);
    std::string message = "the XML is not well-formed (";
    message += document.ErrorName();
    if (!detail.empty()) message += ": " + detail;
    message += ")";
    // The reported line is raised to at least 1.
    Error(static_cast<uint32_t>(std::max(1, document.ErrorLineNum())), message);
    return faults_;
  }

  // CheckDeclaration sets codePage_, which Show and every later conversion use, so it runs first.
  CheckDeclaration(document);

  config_ = document.FirstChildElement("Config");
  if (!config_) {
    XMLElement* root = document.RootElement();
    Error(root ? static_cast<uint32_t>(root->GetLineNum()) : 1,
          "no <Config> element: the setup reads its whole script from it");
    return faults_;
  }
  sections_ = ChildElements(config_);
  // Too many children is reported, but checking goes on with all of them.
  if (sections_.size() > kMaxConfigChildren) {
    Error(static_cast<uint32_t>(config_->GetLineNum()),
          "<Config> has " + std::to_string(sections_.size()) + " child elements; the setup reads at most " +
              std::to_string(kMaxConfigChildren) + " and would then find no section at all");
  }
  for (size_t i = 0; i < kLanguageCount; ++i) {
    definitions_[i] = CollectDefinitions(config_, LanguageKey(kLanguages[i]));
  }
  // The folder macros, from the engine itself, so that the builder knows the same names.
  static const char kEmptyScript[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config/>";
  NeutralFolderMacroSystem neutral;
  // The macros come from an empty Config script loaded into macros_ and defined against the
  // neutral root; if loading fails, no name counts as a folder macro.
  if (macros_.LoadText(kEmptyScript, sizeof(kEmptyScript) - 1) == SETUP_OK) {
    macros_.DefineFolderMacros(kNeutralSourceRoot, neutral);
  }

  // The reference checks run before Expand, and Expand runs before CheckProductValues and
  // CheckBanner, which read its expanded_ documents.
  CheckReferences();
  CheckReferenceCycles();
  Expand();
  CheckProductValues();
  CheckBanner();
  CheckActionLists();
  CheckDescriptions();
  CheckDialogTexts();

  // A stable sort keeps faults on the same line in the order the checks found them.
  std::stable_sort(faults_.begin(), faults_.end(),
                   [](const ScriptFault& a, const ScriptFault& b) { return a.line < b.line; });
  return faults_;
}

}  // namespace check

std::string FormatFault(const std::string& fileName, const ScriptFault& fault) {
  return fileName + ":" + std::to_string(fault.line) + ": " + (fault.warning ? "warning: " : "") +
         fault.message;
}

bool HasErrors(const std::vector<ScriptFault>& faults) {
  // An empty list has no errors.
  return std::any_of(faults.begin(), faults.end(),
                     [](const ScriptFault& fault) { return !fault.warning; });
}

ScriptChecker::ScriptChecker(const ActionFactory& factory, std::wstring productFolder)
    : factory_(factory), productFolder_(std::move(productFolder)) {
  // Trailing backslashes and slashes are stripped, so "C:\P\\" becomes "C:\P", and a folder made
  // only of separators becomes empty, which turns off every product-folder lookup.
  while (!productFolder_.empty() &&
         (productFolder_.back() == L'\\' || productFolder_.back() == L'/')) {
    productFolder_.pop_back();
  }
}

bool ScriptChecker::DefinesBanner(const std::string& scriptBytes) {
  const std::string text = WithoutByteOrderMark(scriptBytes);
  tinyxml2::XMLDocument document;
  // Unparsable text gives false.
  if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  tinyxml2::XMLElement* config = document.FirstChildElement("Config");
  // The setup reads values of both sections alike.
  for (tinyxml2::XMLElement* section : check::ChildElements(config)) {
    const std::string name = section->Name();
    if ((name == "SetupInfo" || name == "CustomInfo") && section->FirstChildElement(kKeyBanner)) {
      return true;
    }
  }
  return false;
}

std::vector<ScriptFault> ScriptChecker::Check(const std::string& scriptBytes,
                                              std::vector<std::wstring>* bannerFiles) const {
  // The run keeps references to productFolder_ and scriptBytes, so it lives only within this call.
  check::CheckRun run(factory_, productFolder_, scriptBytes);
  std::vector<ScriptFault> faults = run.Run();
  if (bannerFiles) {
    // Banner paths are appended to what bannerFiles already holds.
    bannerFiles->insert(bannerFiles->end(), run.bannerFiles().begin(), run.bannerFiles().end());
  }
  return faults;
}

}  // namespace zelvane::build
