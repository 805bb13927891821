// Every setup script of the repository that is meant to work passes the builder's check
// without a fault: the example product, the benchmark's installer, the fixtures of whole
// setup scripts. The builder must never refuse a script that installs. Any other XML file
// of the repository has to be named as a fixture of something else, so that a new script
// cannot slip past.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "engine/ActionFactory.h"
#include "support/TestSupport.h"
#include "zelvane-build/ScriptChecker.h"

namespace zelvane::build {
namespace {

struct RepositoryScript {
  const wchar_t* path;           // below the repository's root
  const wchar_t* productFolder;  // where its $(srcroot) paths are looked up; empty: not looked up
};

// Whole setup scripts.
const RepositoryScript kSetupScripts[] = {
    {L"examples\\notes\\PackageFiles\\SetupScript.xml", L"examples\\notes"},
    {L"examples\\sketchpad\\PackageFiles\\SetupScript.xml", L"examples\\sketchpad"},
    // Its payload is made when the benchmark runs.
    {L"scripts\\bench\\SetupScript.xml", L""},
    {L"tests\\tools\\fixtures\\BaseScript.xml", L""},
    {L"tests\\script\\fixtures\\ProductScript.xml", L""},
    {L"tests\\script\\fixtures\\ProductScript.gbk.xml", L""},
};

// Fixtures of one family of actions: action lists with only what those tests need, not
// setup scripts.
const wchar_t* const kActionFixtures[] = {
    L"tests\\actions\\certificate_actions\\CertificateActions.xml",
    L"tests\\actions\\file_actions\\FileActions.xml",
    L"tests\\actions\\shortcut_action\\ShortcutActions.xml",
    L"tests\\actions\\system_actions\\RegistryActions.xml",
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring RepositoryRoot() {
  const std::wstring tests = testing::TestDataDir();
  return tests.substr(0, tests.find_last_of(L"\\/"));
}

// The .xml files below folder, as paths relative to the repository's root.
void CollectXmlFiles(const std::wstring& root, const std::wstring& relative,
                     std::vector<std::wstring>* found) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((root + L"\\" + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CollectXmlFiles(root, path, found);
    } else if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == L".xml") {
      found->push_back(path);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

TEST(RepositoryScripts, EveryWorkingSetupScriptPassesTheCheckWithoutAFault) {
  const std::wstring root = RepositoryRoot();
  const ActionFactory factory;
  for (const RepositoryScript& script : kSetupScripts) {
    SCOPED_TRACE(testing::ToUtf8(script.path));
    std::string bytes;
    ASSERT_TRUE(testing::ReadBytes(root + L"\\" + script.path, &bytes));
    const std::wstring productFolder =
        *script.productFolder ? root + L"\\" + script.productFolder : std::wstring();
    std::string shown;
    for (const ScriptFault& fault : ScriptChecker(factory, productFolder).Check(bytes)) {
      if (!fault.warning) shown += "\n  " + FormatFault("SetupScript.xml", fault);
    }
    EXPECT_EQ("", shown);
  }
}

TEST(RepositoryScripts, EveryXmlFileIsEitherASetupScriptOrANamedFixture) {
  const std::wstring root = RepositoryRoot();
  std::vector<std::wstring> found;
  for (const wchar_t* folder : {L"examples", L"scripts", L"tests", L"tools", L"docs"}) {
    CollectXmlFiles(root, folder, &found);
  }
  std::set<std::wstring> named;
  for (const RepositoryScript& script : kSetupScripts) named.insert(Lower(script.path));
  for (const wchar_t* fixture : kActionFixtures) named.insert(Lower(fixture));
  for (const std::wstring& path : found) {
    EXPECT_TRUE(named.count(Lower(path)))
        << testing::ToUtf8(path) << ": name it as a setup script (checked) or as a fixture";
  }
  EXPECT_GE(found.size(), named.size());
}

}  // namespace
}  // namespace zelvane::build
