// The product values the controller reads before anything else: present and not empty in
// every language, and a Version of four numbers of 0..65535; an optional Rollback that is
// true or false.
#include "zelvane-build/ScriptCheckRun.h"

#include <cstring>
#include "platform/PlatformServices.h"
#include "script/ScriptKeys.h"
#include "script/SwitchValue.h"

namespace zelvane::build::check {

namespace {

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

}  // namespace

void CheckRun::CheckProductValues() {
  uint32_t sectionLine = static_cast<uint32_t>(config_->GetLineNum());
  if (XMLElement* setupInfo = config_->FirstChildElement("SetupInfo")) {
    sectionLine = static_cast<uint32_t>(setupInfo->GetLineNum());
  }
  for (const char* name : kProductValueKeys) {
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
      } else if (std::strcmp(name, kKeyVersion) == 0) {
        CheckVersion(i, found->second);
      }
    }
  }
  // Rollback is optional, but a value the setup cannot read would leave it on unnoticed.
  for (size_t i = 0; i < kLanguageCount; ++i) {
    auto found = definitions_[i].find(kKeyRollback);
    if (found == definitions_[i].end()) continue;
    std::wstring wide;
    ToWide(found->second.text.c_str(), codePage_, &wide);
    bool on = true;
    if (!ParseSwitchValue(wide, &on)) {
      Error(found->second.line, "Rollback \"" + Show(found->second.text.c_str()) +
                                    "\" is not true or false: the setup would keep it on");
    }
  }
}

void CheckRun::CheckVersion(size_t language, const Definition& definition) {
  std::string text = definition.text;
  if (text.find("$(") != std::string::npos) {
    // Only the expanded value says what the setup will parse.
    DualString value;
    if (!expanded_[language].document ||
        expanded_[language].document->GetString(kKeyVersion, &value) != SETUP_OK) {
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

}  // namespace zelvane::build::check
