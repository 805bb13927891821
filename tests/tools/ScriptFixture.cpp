#include "ScriptFixture.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zelvane::testing {

std::string BaseScript() {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(TestDataDir() + L"\\tools\\fixtures\\BaseScript.xml", &bytes));
  return bytes;
}

std::string EditedScript(const std::string& base, const std::vector<ScriptEdit>& edits) {
  std::string script = base;
  for (const ScriptEdit& edit : edits) {
    const size_t at = script.find(edit.find);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the base script has no \"" << edit.find << "\"";
      continue;
    }
    script.replace(at, edit.find.size(), edit.replace);
  }
  return script;
}

bool WriteProductFolder(const std::wstring& folder, const std::string& script) {
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\PackageFiles").c_str(), nullptr);
  return WriteBytes(folder + L"\\PackageFiles\\SetupScript.xml", script);
}

}  // namespace zelvane::testing
