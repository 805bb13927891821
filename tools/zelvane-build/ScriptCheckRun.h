// One check of one script (CheckRun), whose parts are checked in files of their own:
// ScriptChecker.cpp (the run's order, its faults and the helpers below), ScriptEncodingCheck.cpp
// (the declaration and the text's bytes), ScriptReferenceCheck.cpp (references, cycles of
// values, the expansion), ScriptProductCheck.cpp (the product values), ScriptBannerCheck.cpp
// (the banner picture), ScriptActionCheck.cpp (action lists, attributes, descriptions),
// ScriptPackagePathCheck.cpp ($(srcroot) paths) and ScriptDialogTextCheck.cpp (the dialog's
// texts). Internal to the checker.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ActionFactory.h"
#include "engine/SetupMode.h"
#include "package/PackagePath.h"
#include "platform/HostSystem.h"
#include "script/Language.h"
#include "script/ScriptDocument.h"
#include "script/XmlAccess.h"
#include "zelvane-build/ScriptChecker.h"
#include "zelvane-build/ScriptReferences.h"

namespace zelvane::build::check {

using tinyxml2::XMLElement;

// Every script must carry its texts in these languages; reported in this order.
constexpr int32_t kLanguages[] = {kLanguageChineseSimplified, kLanguageChineseTraditional,
                                  kLanguageEnglish};
constexpr size_t kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);

constexpr SetupMode kModes[] = {Install, Repair, Upgrade, Uninstall};

// A result code as "0x%08X".
std::string Hex(uint32_t code);
std::string Join(const std::vector<std::string>& items, const char* separator = ", ");
std::vector<XMLElement*> ChildElements(XMLElement* parent);
// The value text as the setup collects it: the first child when that is text, else "".
std::string ValueText(const XMLElement* element);

struct Definition {
  std::string text;
  uint32_t line = 0;
};
// Name to value for one language; as in the setup, the last definition wins.
using Definitions = std::map<std::string, Definition>;
Definitions CollectDefinitions(XMLElement* config, const char* languageKey);

// Letter case ignored as the file system ignores it, for ASCII names.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b);
// The components of a $(srcroot) path below the extraction folder, resolved by the setup's
// rule; false when the path leaves the folder.
bool ResolveBelowRoot(const std::wstring& relative, ResolvedPath* resolved);
// The product folder's item at the resolved components, found as Windows would open it.
HostPathKind KindBelow(const std::wstring& productFolder, const ResolvedPath& resolved,
                       std::wstring* path);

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

}  // namespace zelvane::build::check
