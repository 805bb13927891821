// The script's $(name) references: each defined in every language, well formed, no values
// that refer to each other without end; and the expansion of the script in each language.
#include "zelvane-build/ScriptCheckRun.h"

#include <cstring>
#include "platform/PlatformServices.h"
#include "script/VariableExpansion.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"
#include "zelvane-build/ScriptReferences.h"

namespace zelvane::build::check {

// Checks the script's $(name) references against each language's defined values, then expands the
// script once per language. CheckReferences reads every reference of the raw text and reports
// unclosed, malformed, empty, overlong or undefined names. CheckReferenceCycles builds, for each
// language, a graph of which defined values name which, and reports every loop it finds. Both set
// expansionFails_, one flag per language, and referenceFaults_. Expand reads both: it skips
// flagged languages and adds no message of its own when a reference fault was already reported, so
// the two checks must run before it.
void CheckRun::CheckReferences() {
  for (const ScriptReference& reference : FindScriptReferences(text_)) {
    // Only the last reference found can be unclosed, since the scan stops there.
    if (!reference.closed) {
      MarkExpansionFails();
      Error(reference.line, "\"$(\" without a closing \")\": the setup cannot expand the script");
      continue;
    }
    // The reported line is that of the ")" the scan took: the offset of "$(", plus its two bytes,
    // plus the name's length.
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
    // MissingLanguages lists the indices of the languages lacking the name. An empty list means
    // the name is defined in all of them.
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
      // Each path entry pairs a name with the index of the next edge to follow, so a frame resumes
      // where it stopped.
      std::vector<std::pair<std::string, size_t>> path{{root.first, 0}};
      state[root.first] = 1;
      while (!path.empty()) {
        // name and target are copies because emplace_back can move path's elements. next refers
        // into the map, whose elements stay put when it grows.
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
          // A loop of more than eight names keeps its first three and last three around "...", so
          // a ten-name loop prints as seven items.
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
    // Folder macros go in before SetLanguage, so references to them resolve when that language is
    // expanded.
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

}  // namespace zelvane::build::check
