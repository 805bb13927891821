// A File action that copies over an installed file on a volume without room for the new one:
// the run fails and the installed file is still whole. The volume is a 1 MiB tmpfs that the
// test run mounts (seen through drive Z:).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "SetupRunner.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::XmlEscape;

TEST(FullVolumeInstall, AFileActionThatDoesNotFitFailsTheRunAndKeepsTheInstalledFile) {
  const std::wstring volume = testing::PathFromEnvironment(L"ZELVANE_SMALL_VOLUME");
  if (volume.empty() || !testing::DirectoryExists(volume)) {
    GTEST_SKIP() << "no small volume mounted for this run";
  }
  TempDir dir;
  const std::wstring folder = volume + L"\\install-" + std::to_wstring(GetCurrentProcessId());
  testing::RemoveTree(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring installed = folder + L"\\data.bin";
  ASSERT_TRUE(testing::WriteBytes(installed, "installed and whole"));
  // The new version, three times the volume's size, beside the installer.
  const std::wstring source = dir / L"data.bin";
  ASSERT_TRUE(testing::WriteBytes(source, std::string(3 << 20, 'n')));

  const std::wstring productCode = testing::NewGuid();
  testing::ScenarioScript script;
  script.productCode = productCode;
  script.productName = L"Zelvane Full Volume " + productCode.substr(1, 4);
  script.installDir = folder;
  script.install = "<File Src=\"" + XmlEscape(Utf8(source)) + "\" Dest=\"" +
                   XmlEscape(Utf8(installed)) + "\"/>";
  const std::wstring exe = dir / L"FullVolumeSetup.exe";
  testing::MakeInstaller(exe, testing::ScriptXml(script));

  TestProcess run(exe, L"/VERYSILENT");
  EXPECT_EQ(1603u, run.Wait());
  const std::string kept = testing::Bytes(installed);
  EXPECT_TRUE(kept == "installed and whole") << kept.size() << " bytes in place of the installed file";
  testing::RemoveTree(folder);
  testing::RemoveUninstallEntry(productCode);
}

}  // namespace
}  // namespace zelvane
