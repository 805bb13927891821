// The package a setup uses is the one that was started, and whole, on the real executable in
// the test prefix: an installer whose file is renamed and replaced after its process was
// created still installs its own product (the installed uninstaller too), and one flipped
// byte in a file the package stores plain (a payload file that does not compress, the
// script, the banner; in stored and in compressed packages) fails the run before that file
// or anything after it changes the machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupRunner.h"
#include "package/PackageEmbedding.h"
#include "package/PackageWriter.h"
#include "support/BitmapBytes.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::XmlEscape;

constexpr DWORD kExitFailed = 1603;

// Bytes that do not compress, after a text that finds them in the installer.
std::string MarkedNoise(const std::string& mark, size_t size) {
  std::string bytes = mark;
  uint32_t state = 2463534242u;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes += static_cast<char>(state);
  }
  return bytes;
}

// An installer of the setup under test whose package is written as the builder writes it:
// compressed or stored, the script and the files marked plain kept out of the blocks.
void MakeWrittenInstaller(const std::wstring& path, const std::string& scriptXml,
                          std::vector<PackageNode> files, bool compressed) {
  const std::wstring setup = testing::SetupExeUnderTest(testing::TestExeDir() + L"\\zelvane_setup.exe");
  ASSERT_TRUE(CopyFileW(setup.c_str(), path.c_str(), FALSE)) << GetLastError();
  PackageNode script = PackageNode::File("SetupScript.xml", scriptXml);
  script.plain = true;
  files.push_back(script);
  const PackageNode root = PackageNode::Directory("", {PackageNode::Directory("PackageFiles", files)});
  PackageOptions options;
  options.compress = compressed;
  options.level = 3;
  std::vector<uint8_t> package;
  std::string error;
  ASSERT_TRUE(PackageWriter::Build(root, options, &package, &error)) << error;
  ASSERT_EQ(0u, EmbedPackageResource(path.c_str(), package));
}

// Flips one bit of the byte `offset` bytes after the first occurrence of mark in the file.
void FlipAfter(const std::wstring& path, const std::string& mark, size_t offset) {
  std::string bytes;
  ASSERT_TRUE(testing::ReadBytes(path, &bytes));
  const size_t at = bytes.find(mark);
  ASSERT_NE(std::string::npos, at) << mark;
  ASSERT_EQ(std::string::npos, bytes.find(mark, at + 1)) << mark << " is not unique";
  bytes[at + offset] ^= 0x04;
  ASSERT_TRUE(testing::WriteBytes(path, bytes));
}

class PackageIntegrity : public testing::ScenarioFixture {
 protected:
  PackageIntegrity() : ScenarioFixture(L"Integrity") {}

  ScenarioScript Script(const std::wstring& dir, const std::string& install) const {
    ScenarioScript script = ScenarioFixture::Script();
    script.installDir = dir;
    script.install = install;
    return script;
  }

  std::string LogText() const { return testing::Bytes(log_); }

  const std::wstring log_ = dir_ / L"setup.log";
};

TEST_F(PackageIntegrity, AFlippedByteInAPlainFileStopsTheRunBeforeItChangesAnything) {
  const std::string scriptMark = "Script-Mark-7d1c";
  const std::string payloadMark = "Payload-Mark-41e9";
  const std::string bannerMark = "Banner-Mark-93b0";
  // The banner: a bitmap whose pixels the mark's bytes fill, so that a flip changes a pixel
  // and leaves a picture the dialog would happily show.
  std::string banner = testing::BitmapBytes(64, 16, 10, 20, 30);
  banner.replace(banner.size() - bannerMark.size() - 8, bannerMark.size(), bannerMark);

  struct Case {
    const char* what;
    std::string mark;
    size_t offset;  // the flipped byte, after the mark
    const char* damaged;  // the file the log names
  };
  const Case cases[] = {
      {"a payload file", payloadMark, 5000, "data.bin"},
      {"the script", scriptMark, 2, "SetupScript.xml"},
      {"the banner", bannerMark, 3, "banner.bmp"},
  };
  for (const bool compressed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : ", stored"));
      const ScratchKey key;
      testing::RemoveTree(productDir_);
      DeleteFileW(log_.c_str());
      ASSERT_TRUE(CreateDirectoryW(productDir_.c_str(), nullptr));
      ASSERT_TRUE(testing::WriteBytes(productDir_ + L"\\data.bin", "old and whole"));

      // The marker value comes before the file and the script's mark sits in a comment, so
      // that the damaged script would still read as a sound one.
      ScenarioScript script = Script(
          productDir_, testing::AddValueXml(key, "Before", "1") + "<File Src=\"$(srcroot)\\PackageFiles\\data.bin\" Dest=\"" +
                           XmlEscape(Utf8(productDir_)) + "\\data.bin\"/>" +
                           testing::AddValueXml(key, "After", "1"));
      std::string xml = testing::ScriptXml(script);
      xml.replace(xml.find("</SetupInfo>"), 0,
                  "<Banner>$(srcroot)PackageFiles\\banner.bmp</Banner><!-- " + scriptMark + " -->");
      PackageNode picture = PackageNode::File("banner.bmp", banner);
      picture.plain = true;
      const std::wstring exe = dir_ / L"IntegritySetup.exe";
      MakeWrittenInstaller(exe, xml,
                           {PackageNode::File("data.bin", MarkedNoise(payloadMark, 200000)), picture},
                           compressed);
      if (HasFatalFailure()) return;
      FlipAfter(exe, c.mark, c.offset);
      if (HasFatalFailure()) return;

      TestProcess run(exe, L"/VERYSILENT \"/LOG=" + log_ + L"\"");
      EXPECT_EQ(kExitFailed, run.Wait());
      EXPECT_EQ("old and whole", testing::Bytes(productDir_ + L"\\data.bin"));
      EXPECT_FALSE(key.Has(L"After"));
      const std::string log = LogText();
      EXPECT_NE(std::string::npos, log.find("Damaged in the package")) << log;
      EXPECT_NE(std::string::npos, log.find(c.damaged)) << log;
      // A damaged start file stops the setup before any action.
      if (c.mark != payloadMark) {
        EXPECT_FALSE(key.Has(L"Before"));
      }
    }
  }
}

TEST_F(PackageIntegrity, ADamagedScriptIsToldInADialogRun) {
  const std::string scriptMark = "Script-Mark-5a2e";
  ScenarioScript script = Script(productDir_, testing::AddValueXml(key_, "Ran", "1"));
  std::string xml = testing::ScriptXml(script);
  xml.replace(xml.find("</SetupInfo>"), 0, "<!-- " + scriptMark + " -->");
  const std::wstring exe = dir_ / L"DamagedDialogSetup.exe";
  MakeWrittenInstaller(exe, xml, {}, false);
  if (HasFatalFailure()) return;
  FlipAfter(exe, scriptMark, 1);
  if (HasFatalFailure()) return;

  TestProcess run(exe, L"");
  // The setup's own words (the script's are not to be trusted), in the system's language.
  const std::string language = testing::ScriptLanguageKey();
  const std::wstring caption = language == "zh_cn" ? L"\u5B89\u88C5\u7A0B\u5E8F"
                               : language == "zh_tw" ? L"\u5B89\u88DD\u7A0B\u5F0F"
                                                     : L"Setup";
  const HWND box = testing::WaitForMessageBox(run.id(), caption);
  ASSERT_NE(nullptr, box);
  const std::wstring text = testing::MessageBoxText(box);
  EXPECT_TRUE(text.find(L"damaged") != std::wstring::npos || text.find(L"\u640D") != std::wstring::npos ||
              text.find(L"\u635F") != std::wstring::npos)
      << Utf8(text);
  testing::Click(box, IDOK);
  EXPECT_EQ(kExitFailed, run.Wait());
  EXPECT_FALSE(key_.Has(L"Ran"));
}

// The elevation prompt shows the publisher of the file that is started; whatever is put at
// its name afterwards must never be what runs with the rights it was given. The setup then
// stops before it changes anything.
TEST_F(PackageIntegrity, AnInstallerRenamedAndReplacedAfterItStartedNeverRunsTheOther) {
  const std::wstring otherDir = dir_ / L"OtherCompany";
  ScratchKey otherKey;
  ScenarioScript own = Script(productDir_,
                              "<File Src=\"$(srcroot)\\PackageFiles\\own.txt\" Dest=\"" +
                                  XmlEscape(Utf8(productDir_)) + "\\own.txt\"/><File Src=\"$(srcexe)\" Dest=\"" +
                                  XmlEscape(Utf8(productDir_)) + "\\Uninstall.exe\"/>");
  own.uninstall = testing::AddValueXml(key_, "OwnUninstalled", "1");
  ScenarioScript other;
  other.productCode = testing::NewGuid();
  other.productName = L"Zelvane Other " + other.productCode.substr(1, 4);
  other.installDir = otherDir;
  other.install = "<File Src=\"$(srcroot)\\PackageFiles\\own.txt\" Dest=\"" +
                  XmlEscape(Utf8(otherDir)) + "\\planted.txt\"/>" +
                  testing::AddValueXml(otherKey, "OtherRan", "1");
  other.uninstall = testing::AddValueXml(otherKey, "OtherRan", "1");
  const std::wstring exe = dir_ / L"Setup.exe";
  const std::wstring planted = dir_ / L"Planted.exe";
  testing::MakeInstaller(exe, testing::ScriptXml(own), {PackageNode::File("own.txt", "own")});
  testing::MakeInstaller(planted, testing::ScriptXml(other), {PackageNode::File("own.txt", "other")});
  if (HasFatalFailure()) return;

  // Starts path suspended (its image is mapped then), puts the planted installer at its name,
  // then lets it run.
  auto runSwapped = [&](const std::wstring& path, const std::wstring& arguments) -> DWORD {
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
      ADD_FAILURE() << "start: " << GetLastError();
      return 0;
    }
    TestProcess process = TestProcess::Attach(info.dwProcessId);
    CloseHandle(info.hProcess);
    EXPECT_TRUE(MoveFileW(path.c_str(), (path + L".started").c_str())) << GetLastError();
    EXPECT_TRUE(CopyFileW(planted.c_str(), path.c_str(), FALSE)) << GetLastError();
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    return process.Wait();
  };

  const std::wstring log = L"\"/LOG=" + log_ + L"\"";
  EXPECT_EQ(kExitFailed, runSwapped(exe, L"/VERYSILENT " + log));
  EXPECT_FALSE(testing::FileExists(productDir_ + L"\\own.txt")) << LogText();
  EXPECT_FALSE(testing::DirectoryExists(otherDir));
  EXPECT_FALSE(otherKey.Has(L"OtherRan"));
  EXPECT_NE(std::string::npos, LogText().find("could not be held as the one that was started"))
      << LogText();

  // Installed for real, the uninstaller is renamed and replaced the same way: its temporary
  // copy, which runs the uninstall, is never made from the planted file.
  MoveFileExW((exe + L".started").c_str(), exe.c_str(), MOVEFILE_REPLACE_EXISTING);
  TestProcess install(exe, L"/VERYSILENT");
  ASSERT_EQ(0u, install.Wait());
  ASSERT_EQ("own", testing::Bytes(productDir_ + L"\\own.txt"));
  const std::wstring uninstaller = productDir_ + L"\\Uninstall.exe";
  EXPECT_EQ(kExitFailed, runSwapped(uninstaller, L"/VERYSILENT"));
  Sleep(2000);  // time for a copy, had one been started, to run
  EXPECT_FALSE(otherKey.Has(L"OtherRan"));
  EXPECT_FALSE(key_.Has(L"OwnUninstalled"));
  EXPECT_EQ("own", testing::Bytes(productDir_ + L"\\own.txt"));
}

}  // namespace
}  // namespace zelvane
