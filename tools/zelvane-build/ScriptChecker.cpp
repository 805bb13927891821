#include "zelvane-build/ScriptChecker.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "app/BannerGeometry.h"
#include "script/BannerPath.h"
#include "app/BitmapFile.h"
#include "app/PngImage.h"
#include "engine/SetupMode.h"
#include "platform/HostSystem.h"
#include "platform/PlatformServices.h"
#include "script/Language.h"
#include "script/ScriptDocument.h"
#include "script/ScriptNode.h"
#include "script/VariableExpansion.h"
#include "script/XmlAccess.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"
#include "zelvane-build/ScriptReferences.h"

namespace zelvane::build {

namespace {

using tinyxml2::XMLElement;

// Every script must carry its texts in these languages; reported in this order.
constexpr int32_t kLanguages[] = {kLanguageChineseSimplified, kLanguageChineseTraditional,
                                  kLanguageEnglish};
constexpr size_t kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);

// The controller reads these before anything else and gives up without any of them.
constexpr const char* kProductValues[] = {"ProductCode", "ProductName", "Publisher", "Version",
                                          "InstallDir"};

// Without it the dialog closes during its initialisation.
constexpr char kFinishButtonText[] = "IDS_BTN_FININSH";

// The other texts the dialog and the runner ask for; without one a caption or message is
// empty.
constexpr const char* kDialogTexts[] = {
    "IDS_MAIN_UI_INSTALL_TITLE", "IDS_MAIN_UI_UNINSTALL_TITLE", "IDS_WELCOME_INSTALL",
    "IDS_WELCOME_UNINSTALL",     "IDS_BTN_INSTALL",             "IDS_BTN_CANCEL",
    "IDS_BTN_UNINSTALL",         "IDS_TIP_INSTALLING_PRODUCT",  "IDS_TIP_UNINSTALLING_PRODUCT",
    "IDS_INSTALL_OK",            "IDS_UNINSTALL_OK",            "IDS_INSTALL_FAILED",
    "IDS_UNINSTALL_FAILED",      "IDS_INSTANCE_EXISTED",        "IDS_INSTAL_HIGHER_WARNING",
    "IDS_NEED_ADMIN"};

constexpr SetupMode kModes[] = {Install, Repair, Upgrade, Uninstall};

constexpr char kPackageFolderName[] = "PackageFiles";

std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(code));
  return text;
}

std::string Join(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

std::vector<XMLElement*> ChildElements(XMLElement* parent) {
  std::vector<XMLElement*> children;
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

struct Definition {
  std::string text;
  uint32_t line = 0;
};
// Name to value for one language; as in the setup, the last definition wins.
using Definitions = std::map<std::string, Definition>;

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

// The four numbers of a version text must each fit 16 bits; the setup's parser would keep
// only the low 16 bits of a larger one.
bool VersionFieldsFit(const std::wstring& text) {
  unsigned long long field = 0;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      field = field * 10 + static_cast<unsigned long long>(c - L'0');
      if (field > 65535) return false;
    } else if (c == L'.' || c == L',') {
      field = 0;
    }
  }
  return true;
}

// A path below the extraction folder as Windows resolves it when it is opened: "/" and "\"
// alike, a run of separators as one, "." components dropped, ".." taking back the component
// before it, trailing dots and spaces cut from the last component. Letter case is left to
// the file system, which ignores it.
struct ResolvedPath {
  std::vector<std::wstring> components;
  bool escapes = false;  // a ".." went above the extraction folder
};

ResolvedPath ResolveBelowRoot(const std::wstring& relative) {
  ResolvedPath resolved;
  std::wstring component;
  auto close = [&](bool last) {
    if (last) {
      while (!component.empty() && (component.back() == L'.' || component.back() == L' ')) {
        // "." and ".." themselves are components of their own, not trailing dots.
        if (component == L"." || component == L"..") break;
        component.pop_back();
      }
    }
    if (component.empty() || component == L".") {
      // nothing
    } else if (component == L"..") {
      if (resolved.components.empty()) {
        resolved.escapes = true;
      } else {
        resolved.components.pop_back();
      }
    } else {
      resolved.components.push_back(component);
    }
    component.clear();
  };
  for (wchar_t c : relative) {
    if (c == L'\\' || c == L'/') {
      close(false);
    } else {
      component.push_back(c);
    }
  }
  close(true);
  return resolved;
}

// Letter case ignored as the file system ignores it; the names compared here (PackageFiles, the
// extension png) are ASCII.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The product folder's item at the resolved components, found as Windows would open it.
HostPathKind KindBelow(const std::wstring& productFolder, const ResolvedPath& resolved,
                       std::wstring* path) {
  std::wstring relative;
  for (const std::wstring& component : resolved.components) {
    if (!relative.empty()) relative += L"\\";
    relative += component;
  }
  *path = HostFindPath(productFolder, relative);
  return HostPathKindOf(*path);
}

// One check of one script.
class CheckRun {
 public:
  CheckRun(const ActionFactory& factory, const std::wstring& productFolder,
           const std::string& scriptBytes)
      : factory_(factory), productFolder_(productFolder), bytes_(scriptBytes),
        text_(WithoutByteOrderMark(scriptBytes)) {}

  std::vector<ScriptFault> Run();
  // The files the Banner values name (found by CheckBanner), below the extraction folder.
  const std::vector<std::wstring>& bannerFiles() const { return bannerFiles_; }

 private:
  struct ExpandedScript {
    std::unique_ptr<ScriptDocument> document;
    std::vector<XMLElement*> sections;  // children of Config, paired by index with the raw ones
  };

  void Error(uint32_t line, std::string message) { Add(line, false, std::move(message)); }
  void MarkExpansionFails() {
    referenceFaults_ = true;
    for (bool& fails : expansionFails_) fails = true;
  }
  void Warning(uint32_t line, std::string message) { Add(line, true, std::move(message)); }
  void Add(uint32_t line, bool warning, std::string message);

  // Script bytes (names, values) shown in UTF-8.
  std::string Show(const char* bytes) const;
  std::string LanguageList(const std::vector<size_t>& languages) const;
  // Languages (indexes into kLanguages) in which name is neither a value nor a folder macro.
  std::vector<size_t> MissingLanguages(const std::string& name) const;
  bool IsFolderMacro(const std::string& name) const;

  void CheckDeclaration(tinyxml2::XMLDocument& document);
  void CheckTextBytes(const std::string& encodingName);
  void CheckReferences();
  void CheckReferenceCycles();
  void Expand();
  void CheckProductValues();
  void CheckVersion(size_t language, const Definition& definition);
  void CheckBanner();
  void CheckActionLists();
  void CheckAction(XMLElement* element, size_t sectionIndex, size_t childIndex, bool described);
  void CheckAttributes(XMLElement* element, uint32_t line, int32_t languageCode);
  std::vector<std::string> EmptyAttributesRefused(XMLElement* element, int32_t languageCode);
  void CheckPackagePaths(XMLElement* element, uint32_t line);
  void CheckDescriptions();
  void CheckDialogTexts();

  const ActionFactory& factory_;
  const std::wstring& productFolder_;
  const std::string& bytes_;
  const std::string text_;

  std::vector<ScriptFault> faults_;
  std::vector<std::wstring> bannerFiles_;
  std::set<std::string> seen_;
  size_t errors_ = 0;
  bool referenceFaults_ = false;
  // Languages in which the setup's expansion is known to fail (a reference fault).
  bool expansionFails_[kLanguageCount] = {};

  int32_t encoding_ = kEncodingUnknown;
  uint32_t codePage_ = 0;
  XMLElement* config_ = nullptr;
  std::vector<XMLElement*> sections_;
  Definitions definitions_[kLanguageCount];
  ScriptDocument macros_;
  ExpandedScript expanded_[kLanguageCount];
  // Action names of described lists, in order of first use, with the line of that use.
  std::vector<std::pair<std::string, uint32_t>> describedActions_;
  bool hasActionList_ = false;
};

void CheckRun::Add(uint32_t line, bool warning, std::string message) {
  // Checks that run once per language find the same fault up to three times.
  const std::string key = std::to_string(line) + (warning ? "w" : "e") + message;
  if (!seen_.insert(key).second) return;
  if (!warning) ++errors_;
  faults_.push_back({line, warning, std::move(message)});
}

std::string CheckRun::Show(const char* bytes) const {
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
  for (size_t index : languages) keys.push_back(LanguageKey(kLanguages[index]));
  return Join(keys);
}

bool CheckRun::IsFolderMacro(const std::string& name) const {
  return macros_.RawValues() && macros_.RawValues()->Get(name.c_str()) != nullptr;
}

std::vector<size_t> CheckRun::MissingLanguages(const std::string& name) const {
  std::vector<size_t> missing;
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
  if (document.Parse(text_.c_str(), text_.size()) != tinyxml2::XML_SUCCESS) {
    std::string detail = document.ErrorStr() ? document.ErrorStr() : "";
    const size_t colon = detail.find(": ");
    detail = colon == std::string::npos ? std::string() : detail.substr(colon + 2);
    std::string message = "the XML is not well-formed (";
    message += document.ErrorName();
    if (!detail.empty()) message += ": " + detail;
    message += ")";
    Error(static_cast<uint32_t>(std::max(1, document.ErrorLineNum())), message);
    return faults_;
  }

  CheckDeclaration(document);

  config_ = document.FirstChildElement("Config");
  if (!config_) {
    XMLElement* root = document.RootElement();
    Error(root ? static_cast<uint32_t>(root->GetLineNum()) : 1,
          "no <Config> element: the setup reads its whole script from it");
    return faults_;
  }
  sections_ = ChildElements(config_);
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
  if (macros_.LoadText(kEmptyScript, sizeof(kEmptyScript) - 1) == SETUP_OK) {
    macros_.DefineFolderMacros(kNeutralSourceRoot, neutral);
  }

  CheckReferences();
  CheckReferenceCycles();
  Expand();
  CheckProductValues();
  CheckBanner();
  CheckActionLists();
  CheckDescriptions();
  CheckDialogTexts();

  std::stable_sort(faults_.begin(), faults_.end(),
                   [](const ScriptFault& a, const ScriptFault& b) { return a.line < b.line; });
  return faults_;
}

void CheckRun::CheckDeclaration(tinyxml2::XMLDocument& document) {
  if (XmlGetEncoding(&document, &encoding_) != SETUP_OK) {
    encoding_ = kEncodingUnknown;
    codePage_ = CodePageForEncoding(encoding_);
    Error(1, "the script does not begin with an XML declaration "
             "(<?xml version=\"1.0\" encoding=\"utf-8\"?>): the setup refuses it");
    return;
  }
  codePage_ = CodePageForEncoding(encoding_);
  const tinyxml2::XMLDeclaration* declaration = document.FirstChild()->ToDeclaration();
  const uint32_t line = static_cast<uint32_t>(declaration->GetLineNum());
  std::string name;
  if (!EncodingNameFromDeclaration(declaration->Value(), &name)) {
    Error(line, "the XML declaration names no encoding; the setup knows utf-8, gbk, gb18030 "
                "and gb2312");
    return;
  }
  if (encoding_ == kEncodingUnknown) {
    std::string shown;
    for (char c : name) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    Error(line, "unknown encoding \"" + shown + "\"; the setup knows utf-8, gbk, gb18030 and "
                "gb2312 and would read this script in the system's code page");
    return;
  }
  CheckTextBytes(name);
}

void CheckRun::CheckTextBytes(const std::string& encodingName) {
  const std::vector<size_t> starts = LineStarts(text_);
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t begin = starts[i];
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text_.size();
    if (end == begin) continue;
    if (!HostIsText(text_.data() + begin, end - begin, codePage_)) {
      Error(static_cast<uint32_t>(i + 1),
            "this line is not " + encodingName + " text: save the script in the encoding its "
            "declaration names");
    }
  }
}

void CheckRun::CheckReferences() {
  for (const ScriptReference& reference : FindScriptReferences(text_)) {
    if (!reference.closed) {
      MarkExpansionFails();
      Error(reference.line, "\"$(\" without a closing \")\": the setup cannot expand the script");
      continue;
    }
    if (reference.name.find_first_of("\n<>\"") != std::string::npos) {
      // Names never hold markup; the ")" that ends this one belongs to something else.
      MarkExpansionFails();
      Error(reference.line,
            "\"$(\" without a closing \")\" on its line: the setup would read a name up to "
            "line " + std::to_string(LineOfOffset(text_, reference.offset + 2 + reference.name.size())) +
                " and find no such value");
      continue;
    }
    if (reference.name.empty()) {
      MarkExpansionFails();
      Error(reference.line, "$() names nothing: the setup cannot expand the script");
      continue;
    }
    if (reference.name.size() > kMaxReferenceName) {
      MarkExpansionFails();
      Error(reference.line, "a reference name of " + std::to_string(reference.name.size()) +
                                " bytes: names longer than " + std::to_string(kMaxReferenceName) +
                                " bytes are never defined");
      continue;
    }
    const std::vector<size_t> missing = MissingLanguages(reference.name);
    if (missing.empty()) continue;
    referenceFaults_ = true;
    for (size_t language : missing) expansionFails_[language] = true;
    const std::string shown = "$(" + Show(reference.name.c_str()) + ")";
    if (missing.size() == kLanguageCount) {
      Error(reference.line, shown + " is not defined: no value or folder macro has that name");
    } else {
      Error(reference.line, shown + " is not defined for " + LanguageList(missing) +
                                ": its entry has no text in that language");
    }
  }
}

void CheckRun::CheckReferenceCycles() {
  for (size_t language = 0; language < kLanguageCount; ++language) {
    const Definitions& definitions = definitions_[language];
    // The values each value refers to.
    std::map<std::string, std::vector<std::string>> edges;
    for (const auto& entry : definitions) {
      for (const ScriptReference& reference : FindScriptReferences(entry.second.text)) {
        if (reference.closed && definitions.count(reference.name)) {
          edges[entry.first].push_back(reference.name);
        }
      }
    }
    // Depth-first with an explicit stack: a long chain of values must not exhaust ours.
    std::map<std::string, int> state;  // 1 on the current path, 2 finished
    for (const auto& root : definitions) {
      if (state.count(root.first)) continue;
      std::vector<std::pair<std::string, size_t>> path{{root.first, 0}};
      state[root.first] = 1;
      while (!path.empty()) {
        const std::string name = path.back().first;
        const std::vector<std::string>& next = edges[name];
        if (path.back().second == next.size()) {
          state[name] = 2;
          path.pop_back();
          continue;
        }
        const std::string target = next[path.back().second++];
        const int seen = state.count(target) ? state[target] : 0;
        if (seen == 0) {
          state[target] = 1;
          path.emplace_back(target, 0);
        } else if (seen == 1) {
          std::vector<std::string> cycle;
          bool inCycle = false;
          for (const auto& step : path) {
            inCycle = inCycle || step.first == target;
            if (inCycle) cycle.push_back(Show(step.first.c_str()));
          }
          cycle.push_back(Show(target.c_str()));
          if (cycle.size() > 8) {
            cycle.erase(cycle.begin() + 3, cycle.end() - 3);
            cycle.insert(cycle.begin() + 3, "...");
          }
          referenceFaults_ = true;
          expansionFails_[language] = true;
          Error(definitions.at(target).line,
                "the value " + cycle.front() + " refers back to itself (" + Join(cycle, " -> ") +
                    "): the setup's expansion would never end");
        }
      }
    }
  }
}

void CheckRun::Expand() {
  NeutralFolderMacroSystem neutral;
  for (size_t i = 0; i < kLanguageCount; ++i) {
    ExpandedScript& expanded = expanded_[i];
    if (expansionFails_[i]) continue;  // said already, and a cycle would cost a thousand passes
    expanded.document = std::make_unique<ScriptDocument>();
    SetupResult result = expanded.document->LoadText(bytes_.data(), bytes_.size());
    if (result != SETUP_OK) {
      // The declaration and Config checks have said why, unless the setup saw more.
      if (errors_ == 0) Error(1, "the setup cannot load this script (" + Hex(result) + ")");
      expanded.document.reset();
      continue;
    }
    expanded.document->DefineFolderMacros(kNeutralSourceRoot, neutral);
    result = expanded.document->SetLanguage(kLanguages[i]);
    if (result != SETUP_OK) {
      if (!referenceFaults_) {
        Error(1, "the script does not expand in " + std::string(LanguageKey(kLanguages[i])) +
                     " (" + Hex(result) + ")");
      }
      expanded.document.reset();
      continue;
    }
    XMLElement* config = expanded.document->ExpandedDocument()->FirstChildElement("Config");
    expanded.sections = ChildElements(config);
    // Expansion changes text only; should the shape differ, the raw elements serve.
    if (expanded.sections.size() != sections_.size()) expanded.sections.clear();
  }
}

void CheckRun::CheckProductValues() {
  uint32_t sectionLine = static_cast<uint32_t>(config_->GetLineNum());
  if (XMLElement* setupInfo = config_->FirstChildElement("SetupInfo")) {
    sectionLine = static_cast<uint32_t>(setupInfo->GetLineNum());
  }
  for (const char* name : kProductValues) {
    const std::vector<size_t> missing = MissingLanguages(name);
    if (missing.size() == kLanguageCount) {
      Error(sectionLine, std::string("no ") + name + " value: the setup stops at once without it");
      continue;
    }
    if (!missing.empty()) {
      Error(sectionLine, std::string(name) + " is not defined for " + LanguageList(missing) +
                             ": the setup stops at once without it");
    }
    for (size_t i = 0; i < kLanguageCount; ++i) {
      auto found = definitions_[i].find(name);
      if (found == definitions_[i].end()) continue;
      if (found->second.text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Error(found->second.line, std::string(name) + " is empty");
      } else if (std::strcmp(name, "Version") == 0) {
        CheckVersion(i, found->second);
      }
    }
  }
}

void CheckRun::CheckVersion(size_t language, const Definition& definition) {
  std::string text = definition.text;
  if (text.find("$(") != std::string::npos) {
    // Only the expanded value says what the setup will parse.
    DualString value;
    if (!expanded_[language].document ||
        expanded_[language].document->GetString("Version", &value) != SETUP_OK) {
      return;
    }
    if (!ToMultiByte(value.Wide(), codePage_, &text)) return;
  }
  std::wstring wide;
  ToWide(text.c_str(), codePage_, &wide);
  uint64_t packed = 0;
  if (!ParseVersionText(wide.c_str(), &packed)) {
    Error(definition.line, "Version \"" + Show(text.c_str()) +
                               "\" is not four numbers a.b.c.d: the setup refuses it");
  } else if (!VersionFieldsFit(wide)) {
    Error(definition.line, "Version \"" + Show(text.c_str()) +
                               "\": each of its four numbers must be 0 to 65535");
  }
}

void CheckRun::CheckBanner() {
  for (size_t i = 0; i < kLanguageCount; ++i) {
    auto found = definitions_[i].find(kBannerValueName);
    if (found == definitions_[i].end()) continue;
    const uint32_t line = found->second.line;
    // The expanded value, as the dialog reads it.
    std::string value = found->second.text;
    if (expanded_[i].document) {
      DualString expanded;
      if (expanded_[i].document->GetString(kBannerValueName, &expanded) != SETUP_OK) continue;
      if (!ToMultiByte(expanded.Wide(), codePage_, &value)) continue;
    } else if (value.find("$(") != std::string::npos && value.compare(0, 10, "$(srcroot)") != 0) {
      continue;  // the reference fault is reported already
    }
    const size_t rootLength = std::strlen(kNeutralSourceRoot);
    std::string rest;
    if (value.compare(0, rootLength, kNeutralSourceRoot) == 0) {
      rest = value.substr(rootLength);
    } else if (value.compare(0, 10, "$(srcroot)") == 0) {
      rest = value.substr(10);
    } else {
      Error(line, "Banner \"" + Show(value.c_str()) +
                      "\" is not a file of the package: name it as $(srcroot)PackageFiles\\...");
      continue;
    }
    const std::string shown = "Banner $(srcroot)" + Show(rest.c_str());
    std::wstring relative;
    ToWide(rest.c_str(), codePage_, &relative);
    const ResolvedPath resolved = ResolveBelowRoot(relative);
    std::wstring packageFolder;
    ToWide(kPackageFolderName, kCodePageAnsi, &packageFolder);
    if (resolved.escapes || relative.find(L"..") != std::wstring::npos ||
        resolved.components.empty() ||
        !SameNameIgnoringCase(resolved.components.front(), packageFolder)) {
      Error(line, shown + " is outside PackageFiles, the only folder the package holds");
      continue;
    }
    std::wstring below;
    for (const std::wstring& component : resolved.components) {
      below += (below.empty() ? L"" : L"\\") + component;
    }
    bannerFiles_.push_back(below);
    if (productFolder_.empty()) continue;
    std::wstring path;
    const HostPathKind kind = KindBelow(productFolder_, resolved, &path);
    if (kind == HostPathKind::Missing) {
      Error(line, shown + " is not in the product folder");
      continue;
    }
    if (kind == HostPathKind::Folder) {
      Error(line, shown + " is a folder, not a picture");
      continue;
    }
    std::string text;
    HostReadFile(path, &text);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const std::wstring& name = resolved.components.back();
    const bool pngName =
        name.size() >= 3 && SameNameIgnoringCase(name.substr(name.size() - 3), L"png");
    // The setup draws no banner beyond the limit (its memory is a 32-bit process's).
    auto tooLarge = [&](long long width, long long height) {
      if (BannerSizeAllowed(width, height)) return false;
      Error(line, shown + " is " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels: the dialog shows no banner wider or taller than " +
                      std::to_string(kMaxBannerSide) + " pixels");
      return true;
    };
    BitmapFileInfo bitmap;
    if (ReadBitmapFile(bytes.data(), bytes.size(), &bitmap)) {
      tooLarge(bitmap.width, bitmap.height);
      continue;
    }
    uint32_t pngWidth = 0, pngHeight = 0;
    if (ReadPngSize(bytes.data(), bytes.size(), &pngWidth, &pngHeight) &&
        tooLarge(pngWidth, pngHeight)) {
      continue;
    }
    PngImage png;
    if (png.Decode(bytes.data(), bytes.size())) {
      if (!pngName) {
        Error(line, shown + " is a PNG picture, but its name does not end in .png: the setup "
                            "would load it as a Windows bitmap and show no banner");
      }
      continue;
    }
    Error(line, shown + " does not decode as a BMP or PNG picture");
  }
}

void CheckRun::CheckActionLists() {
  std::set<std::string> described;
  std::set<std::string> finish;
  std::vector<std::string> knownNames;
  for (SetupMode mode : kModes) {
    if (const char* name = ActionListForMode(mode)) {
      described.insert(name);
      knownNames.push_back(std::string("\"") + name + "\"");
    }
    if (const char* name = FinishListForMode(mode)) {
      finish.insert(name);
      knownNames.push_back(std::string("\"") + name + "\"");
    }
  }
  const char* installList = ActionListForMode(Install);

  std::map<std::string, uint32_t> firstList;
  for (size_t i = 0; i < sections_.size(); ++i) {
    XMLElement* section = sections_[i];
    if (std::strcmp(section->Name(), "Action") != 0) continue;
    hasActionList_ = true;
    const uint32_t line = static_cast<uint32_t>(section->GetLineNum());
    const char* listName = section->Attribute("name");
    if (!listName) {
      Error(line, "an <Action> list without a name attribute is never run");
    } else if (!described.count(listName) && !finish.count(listName)) {
      std::string message = "the <Action> list \"" + Show(listName) +
                            "\" is never run: the setup runs the lists " + Join(knownNames);
      if (installList && EqualsIgnoringAsciiCase(listName, "Install")) {
        message += std::string(" (the install list is spelled \"") + installList + "\")";
      }
      Error(line, message);
    } else if (firstList.count(listName)) {
      Error(line, "a second <Action> list named \"" + Show(listName) +
                      "\" is never run: the setup runs only the first, at line " +
                      std::to_string(firstList[listName]));
    } else {
      firstList[listName] = line;
    }
    // Finish lists run without descriptions; every other list describes each action.
    const bool describedList = !(listName && finish.count(listName));
    const std::vector<XMLElement*> actions = ChildElements(section);
    for (size_t j = 0; j < actions.size(); ++j) CheckAction(actions[j], i, j, describedList);
  }
  if (installList && !firstList.count(installList)) {
    Error(static_cast<uint32_t>(config_->GetLineNum()),
          std::string("no <Action> list named \"") + installList +
              "\": the install would end with an error at once");
  }
}

void CheckRun::CheckAction(XMLElement* element, size_t sectionIndex, size_t childIndex,
                           bool described) {
  const uint32_t line = static_cast<uint32_t>(element->GetLineNum());
  const std::string name = element->Name();
  const std::string shown = "<" + Show(name.c_str()) + ">";
  {
    ScriptNode node(element, encoding_, kLanguageEnglish);
    std::unique_ptr<SetupAction> action(factory_.CreateAction(&node));
    if (!action) {
      std::string message = "no action type is named " + shown;
      for (uint32_t i = 0; i < factory_.count(); ++i) {
        if (EqualsIgnoringAsciiCase(name.c_str(), factory_.NameAt(i))) {
          message += std::string(" (the action type is spelled ") + factory_.NameAt(i) + ")";
          break;
        }
      }
      Error(line, message);
      return;
    }
  }
  if (described && std::none_of(describedActions_.begin(), describedActions_.end(),
                                [&](const auto& used) { return used.first == name; })) {
    describedActions_.emplace_back(name, line);
  }

  bool checked = false;
  for (size_t i = 0; i < kLanguageCount; ++i) {
    const ExpandedScript& expanded = expanded_[i];
    if (expanded.sections.empty()) continue;
    const std::vector<XMLElement*> actions = ChildElements(expanded.sections[sectionIndex]);
    if (childIndex >= actions.size()) continue;
    CheckAttributes(actions[childIndex], line, kLanguages[i]);
    CheckPackagePaths(actions[childIndex], line);
    checked = true;
  }
  // Without an expanded script the raw attributes still show what is missing or empty.
  if (!checked) CheckAttributes(element, line, kLanguageEnglish);
}

void CheckRun::CheckAttributes(XMLElement* element, uint32_t line, int32_t languageCode) {
  ScriptNode node(element, encoding_, languageCode);
  std::unique_ptr<SetupAction> action(factory_.CreateAction(&node));
  if (!action) return;
  const SetupResult result = action->Load(1);
  if (result == SETUP_OK) return;
  const std::string shown = "<" + Show(element->Name()) + ">";
  if (result == SETUP_E_NO_ATTRIBUTE) {
    std::vector<std::string> present;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
      present.push_back(Show(a->Name()));
    }
    Error(line, shown + " lacks a required attribute (it has " +
                    (present.empty() ? std::string("none") : Join(present)) + ")");
    return;
  }
  if (result == SETUP_E_INVALID_ARG) {
    const std::vector<std::string> empty = EmptyAttributesRefused(element, languageCode);
    if (empty.empty()) {
      Error(line, shown + ": a required attribute is empty");
    }
    for (const std::string& attribute : empty) {
      Error(line, shown + ": the attribute " + attribute + " is empty, which the action refuses");
    }
    return;
  }
  Error(line, shown + " refuses its attributes (" + Hex(result) + ")");
}

std::vector<std::string> CheckRun::EmptyAttributesRefused(XMLElement* element,
                                                         int32_t languageCode) {
  std::vector<std::string> empty;
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    if (!*a->Value()) empty.push_back(a->Name());
  }
  // Fill every other empty attribute in a copy; if the action still refuses it, this one is
  // the reason.
  std::vector<std::string> refused;
  for (const std::string& candidate : empty) {
    tinyxml2::XMLDocument scratch;
    XMLElement* copy = element->DeepClone(&scratch)->ToElement();
    scratch.InsertEndChild(copy);
    for (const std::string& other : empty) {
      if (other != candidate) copy->SetAttribute(other.c_str(), "x");
    }
    ScriptNode node(copy, encoding_, languageCode);
    std::unique_ptr<SetupAction> action(factory_.CreateAction(&node));
    if (action && action->Load(1) == SETUP_E_INVALID_ARG) refused.push_back(Show(candidate.c_str()));
  }
  return refused;
}

void CheckRun::CheckPackagePaths(XMLElement* element, uint32_t line) {
  if (productFolder_.empty()) return;
  const size_t rootLength = std::strlen(kNeutralSourceRoot);
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    const std::string value = a->Value();
    if (value.compare(0, rootLength, kNeutralSourceRoot) != 0) continue;
    const std::string rest = value.substr(rootLength);
    const std::string where = "<" + Show(element->Name()) + "> " + Show(a->Name()) +
                              ": $(srcroot)" + Show(rest.c_str());
    // Src is what an action reads: there a path the package cannot hold certainly fails. Any
    // other attribute may hold a path only in part (a command line, registry data), so it is
    // only warned about.
    const bool certain = std::strcmp(a->Name(), "Src") == 0;
    auto fault = [&](const std::string& message) {
      if (certain) {
        Error(line, where + message);
      } else {
        Warning(line, where + message);
      }
    };
    std::wstring relative;
    ToWide(rest.c_str(), codePage_, &relative);
    // The action's own rule: a path ending in "*" or "\" names a folder.
    const bool folder = !relative.empty() && (relative.back() == L'*' || relative.back() == L'\\');
    if (!relative.empty() && relative.back() == L'*') relative.pop_back();
    const ResolvedPath resolved = ResolveBelowRoot(relative);
    if (resolved.escapes) {
      Warning(line, where + " leaves the extraction folder: the package cannot hold it, so it "
                            "must be on the installing machine");
      continue;
    }
    if (resolved.components.empty() && folder) continue;  // the extraction folder itself
    std::wstring packageFolder;
    ToWide(kPackageFolderName, kCodePageAnsi, &packageFolder);
    if (resolved.components.empty() ||
        !SameNameIgnoringCase(resolved.components.front(), packageFolder)) {
      fault(" is outside PackageFiles, the only folder the package holds");
      continue;
    }
    std::wstring path;
    const HostPathKind kind = KindBelow(productFolder_, resolved, &path);
    if (kind == HostPathKind::Missing) {
      fault(" is not in the product folder");
    } else if (folder && kind != HostPathKind::Folder) {
      fault(" names a folder, but the product folder holds a file there");
    } else if (!folder && kind == HostPathKind::Folder) {
      fault(" is a folder, not a file (a folder is copied with a path ending in \\*)");
    }
  }
}

void CheckRun::CheckDescriptions() {
  XMLElement* descriptions = config_->FirstChildElement("ActionDescString");
  if (!descriptions) {
    if (hasActionList_) {
      Error(static_cast<uint32_t>(config_->GetLineNum()),
            "no <ActionDescString> section: the setup ends every action list at once without it");
    }
    return;
  }
  for (const auto& used : describedActions_) {
    const std::string shown = "<" + Show(used.first.c_str()) + ">";
    XMLElement* entry = descriptions->FirstChildElement(used.first.c_str());
    if (!entry) {
      Error(used.second, shown + " has no entry under <ActionDescString>: the action list stops "
                                 "at this action");
      continue;
    }
    // An entry's own text serves every language.
    if (entry->GetText()) continue;
    std::vector<size_t> missing;
    for (size_t i = 0; i < kLanguageCount; ++i) {
      if (!entry->FirstChildElement(LanguageKey(kLanguages[i]))) missing.push_back(i);
    }
    if (!missing.empty()) {
      Error(static_cast<uint32_t>(entry->GetLineNum()),
            "the <ActionDescString> entry " + shown + " has no " + LanguageList(missing) + " text");
    }
  }
}

void CheckRun::CheckDialogTexts() {
  uint32_t line = static_cast<uint32_t>(config_->GetLineNum());
  if (XMLElement* strings = config_->FirstChildElement("CustomString")) {
    line = static_cast<uint32_t>(strings->GetLineNum());
  }
  const std::vector<size_t> missing = MissingLanguages(kFinishButtonText);
  if (!missing.empty()) {
    std::string message = std::string(kFinishButtonText) + " is not defined for " +
                          LanguageList(missing) + ": the setup dialog would close before it shows";
    if (MissingLanguages("IDS_BTN_FINISH").size() < kLanguageCount) {
      message += std::string(" (the setup asks for ") + kFinishButtonText + ", spelled so)";
    }
    Error(line, message);
  }
  for (const char* name : kDialogTexts) {
    const std::vector<size_t> absent = MissingLanguages(name);
    if (absent.empty()) continue;
    Warning(line, std::string(name) + " is not defined for " + LanguageList(absent) +
                      ": the setup shows an empty text there");
  }
}

}  // namespace

std::string FormatFault(const std::string& fileName, const ScriptFault& fault) {
  return fileName + ":" + std::to_string(fault.line) + ": " + (fault.warning ? "warning: " : "") +
         fault.message;
}

bool HasErrors(const std::vector<ScriptFault>& faults) {
  return std::any_of(faults.begin(), faults.end(),
                     [](const ScriptFault& fault) { return !fault.warning; });
}

ScriptChecker::ScriptChecker(const ActionFactory& factory, std::wstring productFolder)
    : factory_(factory), productFolder_(std::move(productFolder)) {
  while (!productFolder_.empty() &&
         (productFolder_.back() == L'\\' || productFolder_.back() == L'/')) {
    productFolder_.pop_back();
  }
}

bool ScriptChecker::DefinesBanner(const std::string& scriptBytes) {
  const std::string text = WithoutByteOrderMark(scriptBytes);
  tinyxml2::XMLDocument document;
  if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  XMLElement* config = document.FirstChildElement("Config");
  // The setup reads values of both sections alike.
  for (XMLElement* section : ChildElements(config)) {
    const std::string name = section->Name();
    if ((name == "SetupInfo" || name == "CustomInfo") && section->FirstChildElement(kBannerValueName)) {
      return true;
    }
  }
  return false;
}

std::vector<ScriptFault> ScriptChecker::Check(const std::string& scriptBytes,
                                              std::vector<std::wstring>* bannerFiles) const {
  CheckRun run(factory_, productFolder_, scriptBytes);
  std::vector<ScriptFault> faults = run.Run();
  if (bannerFiles) {
    bannerFiles->insert(bannerFiles->end(), run.bannerFiles().begin(), run.bannerFiles().end());
  }
  return faults;
}

}  // namespace zelvane::build
