// The dialog's texts: the finish button's in every language (without it the dialog never
// shows), the others warned about.
#include "zelvane-build/ScriptCheckRun.h"

#include "script/ScriptKeys.h"

namespace zelvane::build::check {

void CheckRun::CheckDialogTexts() {
  // Faults are placed on the CustomString section's line, or on Config's line when there is none.
  uint32_t line = static_cast<uint32_t>(config_->GetLineNum());
  if (XMLElement* strings = config_->FirstChildElement("CustomString")) {
    line = static_cast<uint32_t>(strings->GetLineNum());
  }
  const std::vector<size_t> missing = MissingLanguages(kKeyFinishButton);
  if (!missing.empty()) {
    std::string message = std::string(kKeyFinishButton) + " is not defined for " +
                          LanguageList(missing) + ": the setup dialog would close before it shows";
    // When the other spelling IDS_BTN_FINISH is defined in at least one language, the message adds
    // the spelling the setup asks for.
    if (MissingLanguages("IDS_BTN_FINISH").size() < kLanguageCount) {
      message += std::string(" (the setup asks for ") + kKeyFinishButton + ", spelled so)";
    }
    Error(line, message);
  }
  for (const char* name : kDialogTextKeys) {
    // Each dialog text missing in some language gets only a warning, naming those languages.
    const std::vector<size_t> absent = MissingLanguages(name);
    if (absent.empty()) continue;
    Warning(line, std::string(name) + " is not defined for " + LanguageList(absent) +
                      ": the setup shows an empty text there");
  }
}

}  // namespace zelvane::build::check
