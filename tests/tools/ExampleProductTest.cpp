// The example product in examples/notes passes the builder's checks: script, texts in the
// three languages, descriptions, package paths, and a banner the dialog can load.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "engine/ActionFactory.h"
#include "engine/SetupAction.h"
#include "support/TestSupport.h"
#include "zelvane-build/InstallerBuilder.h"

namespace zelvane::build {
namespace {

using testing::ActionTypesOf;
using testing::ExampleFolder;

// Stands in for an action type that the setup does not register yet; it accepts any
// attributes, so only the script-wide checks apply to its elements.
class StandInAction : public SetupAction {
 public:
  explicit StandInAction(ScriptNode* element) : SetupAction(element) {}
  SetupResult Describe(ScriptNode*, SetupContext*, DualString*) override { return SETUP_OK; }
  SetupResult Execute(SetupContext*) override { return SETUP_OK; }

 protected:
  SetupResult ReadAttributes() override { return SETUP_OK; }
};

SetupAction* CreateStandIn(ScriptNode* element) { return new StandInAction(element); }

bool Registered(const ActionFactory& factory, const std::string& name) {
  for (uint32_t i = 0; i < factory.count(); ++i) {
    if (name == factory.NameAt(i)) return true;
  }
  return false;
}

size_t CountEntries(const std::wstring& folder) {
  size_t count = 0;
  size_t children = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    ++children;
    count += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CountEntries(folder + L"\\" + name) : 1;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return children == 0 ? 1 : count;  // an empty folder is one entry of its own
}

TEST(ExampleProduct, PassesTheBuildersChecks) {
  std::string script;
  ASSERT_TRUE(testing::ReadBytes(ExampleFolder() + L"\\PackageFiles\\SetupScript.xml", &script));
  const std::set<std::string> types = ActionTypesOf(script);
  // The common actions of an installer, at least.
  for (const char* type : {"File", "DelFile", "DelDir", "StartProcess", "CreateShortcut",
                           "AddRegister", "DelRegister"}) {
    EXPECT_TRUE(types.count(type)) << type;
  }

  ActionFactory factory;
  std::string standIns;
  for (const std::string& type : types) {
    if (Registered(factory, type)) continue;
    factory.RegisterActionType(type.c_str(), CreateStandIn);
    standIns += " " + type;
  }
  if (!standIns.empty()) {
    std::printf("note: not registered by the setup yet, attributes unchecked:%s\n", standIns.c_str());
  }

  BuildRequest request;
  request.productFolder = ExampleFolder();
  request.checkOnly = true;
  const BuildReport report = BuildInstaller(request, factory);
  std::string shown;
  for (const ScriptFault& fault : report.scriptFaults) {
    shown += "\n  " + FormatFault("SetupScript.xml", fault);
  }
  for (const std::string& warning : report.folderWarnings) shown += "\n  " + warning;
  EXPECT_EQ(report.code, BuildExitCode::kOk) << report.error << shown;
  EXPECT_TRUE(report.scriptFaults.empty()) << shown;
  EXPECT_TRUE(report.folderWarnings.empty()) << shown;
  EXPECT_EQ(report.entryCount, CountEntries(ExampleFolder() + L"\\PackageFiles"));
}

}  // namespace
}  // namespace zelvane::build
