/*
 * Supplies the builder tests' setup scripts: the base script read from the test data folder,
 * variants of it made by literal find-and-replace edits, the element names under its <Action>
 * lists, and product folders that hold a script.
 */
#include "ScriptFixture.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zelvane::testing {

std::string BaseScript() {
  std::string bytes;
  // A missing or unreadable fixture fails the test, and the test goes on with an empty string.
  EXPECT_TRUE(ReadBytes(TestDataDir() + L"\\tools\\fixtures\\BaseScript.xml", &bytes));
  return bytes;
}

std::string EditedScript(const std::string& base, const std::vector<ScriptEdit>& edits) {
  std::string script = base;
  for (const ScriptEdit& edit : edits) {
    // Each edit searches the script as earlier edits left it, so a later find can match text that
    // an earlier replace put in.
    const size_t at = script.find(edit.find);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the base script has no \"" << edit.find << "\"";
      continue;
    }
    script.replace(at, edit.find.size(), edit.replace);
  }
  return script;
}

std::set<std::string> ActionTypesOf(const std::string& script) {
  std::set<std::string> names;
  tinyxml2::XMLDocument document;
  // Unparsable text gives an empty set, as does a script without <Config>.
  if (document.Parse(script.c_str(), script.size()) != tinyxml2::XML_SUCCESS) return names;
  tinyxml2::XMLElement* config = document.FirstChildElement("Config");
  for (auto* list = config ? config->FirstChildElement("Action") : nullptr; list;
       list = list->NextSiblingElement("Action")) {
    for (auto* action = list->FirstChildElement(); action; action = action->NextSiblingElement()) {
      names.insert(action->Name());
    }
  }
  return names;
}

std::wstring ExampleFolder() { return TestDataDir() + L"\\..\\examples\\notes"; }

bool WriteProductFolder(const std::wstring& folder, const std::string& script) {
  // Results are not checked, so an existing folder is reused; only the script write decides the
  // return value.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\PackageFiles").c_str(), nullptr);
  return WriteBytes(folder + L"\\PackageFiles\\SetupScript.xml", script);
}

}  // namespace zelvane::testing
