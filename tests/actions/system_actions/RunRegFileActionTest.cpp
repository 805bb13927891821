// RunRegFile through the runner with the script fixture RegistryActions.xml: the registry
// editor of the Wine prefix imports real .reg files from a folder whose names hold spaces.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "RegistryProbe.h"
#include "RegistryScriptTest.h"
#include "platform/PlatformServices.h"
#include "support/SystemKindScope.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

const std::wstring kImported = ScratchPath(L"Imported");
const std::wstring kImported32 = ScratchPath(L"Imported32");

class RunRegFileActionTest : public RegistryScriptTest {};

TEST_F(RunRegFileActionTest, OnA64BitSystemTheMarkedElementImportsIntoTheNativeView) {
  ASSERT_EQ(SETUP_OK, run_.Run("Import"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());

  EXPECT_EQ(L"os64 element", ReadValue(kImported, L"From", kView64).Text());
  EXPECT_EQ(42u, ReadValue(kImported, L"Count", kView64).Dword());
  EXPECT_FALSE(KeyExists(kImported, kView32));
  for (REGSAM view : {kView64, kView32}) {
    EXPECT_FALSE(KeyExists(kImported32, view)) << "the unmarked element does nothing here";
  }

  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(2u, texts.size());
  // Only the lower-case placeholder is replaced.
  EXPECT_EQ(L"Importing " + SystemActionFixtures() + L"product settings.reg ($[Src])", texts[0]);
}

TEST_F(RunRegFileActionTest, OnA32BitSystemOnlyTheUnmarkedElementRuns) {
  SystemKindScope native32(SystemKind::Native32);
  ASSERT_EQ(SETUP_OK, run_.Run("Import"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());
  // The editor in the Windows folder, whatever Key64 says; the prefix's is the native one.
  EXPECT_EQ(L"unmarked element", ReadValue(kImported32, L"From", kView64).Text());
  for (REGSAM view : {kView64, kView32}) EXPECT_FALSE(KeyExists(kImported, view));
}

TEST_F(RunRegFileActionTest, Key64FalseStartsThe32BitEditorAndReportsWhenItIsMissing) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_NE(0u, GetSystemWindowsDirectoryW(windows, MAX_PATH));
  const std::wstring editor32 = std::wstring(windows) + L"\\SysWOW64\\regedit.exe";
  ASSERT_EQ(SETUP_OK, run_.Run("Import32"));
  ASSERT_EQ(1u, run_.Results().size());
  if (FileExists(editor32)) {
    EXPECT_EQ(SETUP_OK, run_.Results()[0]);
    EXPECT_EQ(L"os64 element", ReadValue(kImported, L"From", kView32).Text());
    EXPECT_FALSE(KeyExists(kImported, kView64));
  } else {
    // A prefix without 32-bit Wine has no SysWOW64: the start fails and nothing is imported.
    EXPECT_NE(SETUP_OK, run_.Results()[0]);
    for (REGSAM view : {kView64, kView32}) EXPECT_FALSE(KeyExists(kImported, view));
  }
}

}  // namespace
}  // namespace zelvane
