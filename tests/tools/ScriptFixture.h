// The builder tests' setup scripts: one sound base script (fixtures/BaseScript.xml) and
// faulty variants made by editing single lines of it, so that the line of each fault is
// known; and product folders to build from.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace zelvane::testing {

// The sound base script. Lines worth knowing: 1 declaration, 2 <Config>, 3 <SetupInfo>,
// 4-8 ProductCode, ProductName, Publisher, Version, InstallDir, 11 the value Tag,
// 13 <CustomString>, 21 IDS_BTN_FININSH, 32 <ActionDescString>, 33 the entry Probe,
// 36 "<!-- install -->" inside Insall, 39 "<!-- uninstall -->", 42 "<!-- finish -->"
// inside "Install Finish".
std::string BaseScript();

struct ScriptEdit {
  std::string find;     // replaced at its first occurrence
  std::string replace;
};

// base with the edits applied in order; a find text that is not there fails the test.
std::string EditedScript(const std::string& base, const std::vector<ScriptEdit>& edits);

// Element names used in the script's <Action> lists.
std::set<std::string> ActionTypesOf(const std::string& script);

// The example product of the repository (examples/notes).
std::wstring ExampleFolder();

// Makes folder\PackageFiles holding SetupScript.xml with the given bytes.
bool WriteProductFolder(const std::wstring& folder, const std::string& script);

}  // namespace zelvane::testing
