// The script's action lists: lists the setup runs, action types it knows, attributes each
// action accepts (through the action's own Load), and a description for every described
// action in every language.
#include "zelvane-build/ScriptCheckRun.h"

#include <algorithm>
#include <cstring>
#include "engine/SetupAction.h"
#include "platform/PlatformServices.h"
#include "script/ScriptNode.h"

namespace zelvane::build::check {

// Gathers the list names the setup runs in each mode, both described lists and finish lists, then
// checks every <Action> section against them. A repeated name is reported with the first one's
// line, and the actions inside are checked even when the list itself is reported.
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
  // Null when the install mode has no list; the spelling hint and the missing-list error below are
  // then skipped.
  const char* installList = ActionListForMode(Install);

  // Maps each run list name to the line of its first section, for the duplicate message.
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
      // Adds the exact spelling when the name differs from "Install" only in ASCII case.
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
    // Passing i and j lets CheckAction find the same element in each language's expanded script,
    // which keeps the raw script's section and child order.
    const std::vector<XMLElement*> actions = ChildElements(section);
    for (size_t j = 0; j < actions.size(); ++j) CheckAction(actions[j], i, j, describedList);
  }
  // No section exists to point at, so the error takes the configuration element's line.
  if (installList && !firstList.count(installList)) {
    Error(static_cast<uint32_t>(config_->GetLineNum()),
          std::string("no <Action> list named \"") + installList +
              "\": the install would end with an error at once");
  }
}

// The raw element is first built as an action in English only to learn whether its type exists;
// the block drops that action before the per-language checks.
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
      // The first case-insensitive match among the factory's type names becomes a spelling hint.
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
  // Keeps one entry for each described action name, with the line of its first use, in the order
  // first seen; CheckDescriptions reports against that line.
  if (described && std::none_of(describedActions_.begin(), describedActions_.end(),
                                [&](const auto& used) { return used.first == name; })) {
    describedActions_.emplace_back(name, line);
  }

  bool checked = false;
  for (size_t i = 0; i < kLanguageCount; ++i) {
    const ExpandedScript& expanded = expanded_[i];
    // A language whose script did not expand has no sections and is skipped here.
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

// Turns Load's result into a message: a missing attribute lists the ones present, an invalid
// argument names the empty attributes to blame, and any other failure shows the code in hex.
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
    // When no single empty attribute is to blame, including when none is empty, one general
    // message is given instead.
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

// For each empty attribute, a copy gets every other empty attribute set to "x" and is loaded
// again; if it is still refused, this attribute alone is enough. E.g. with a="" and b="" where
// only a must have a value, the copy with b="x" fails and a is reported, while the copy with a="x"
// loads and b is not. Each empty attribute costs one clone and one load.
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
    // The clone belongs to scratch, which frees it at the end of each pass.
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

// Reads hasActionList_ and describedActions_, which CheckActionLists fills through CheckAction.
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
    // An entry is the child element of <ActionDescString> named like the action's element.
    XMLElement* entry = descriptions->FirstChildElement(used.first.c_str());
    if (!entry) {
      Error(used.second, shown + " has no entry under <ActionDescString>: the action list stops "
                                 "at this action");
      continue;
    }
    // An entry's own text serves every language.
    if (entry->GetText()) continue;
    // Collects the index of each language with no child element named by its LanguageKey.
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

}  // namespace zelvane::build::check
