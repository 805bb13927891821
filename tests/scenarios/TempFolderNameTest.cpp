// The setup started by a user whose temporary folder's name the ANSI code page cannot write
// (the user's own name is part of it): the package's script is read, the product installs
// from the package and the extraction folder goes again. One name has characters no ANSI
// code page the tests run under has; the other has look-alikes that a best-fit conversion
// turns into the name of another folder ("Temp" for a Greek Tau and Latin letters).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupRunner.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::XmlEscape;

class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    std::vector<wchar_t> old(32768);
    const DWORD length = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    had_ = length > 0 && length < old.size();
    if (had_) old_ = old.data();
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring old_;
};

bool IsEmptyFolder(const std::wstring& folder) {
  return testing::DirectoryExists(folder) && testing::ListFolder(folder).empty();
}

TEST(TempFolderName, TheSetupInstallsFromATemporaryFolderTheAnsiCodePageCannotName) {
  struct Case {
    const wchar_t* name;
    const char* what;
  } cases[] = {
      // Greek and Devanagari: in none of the code pages 1252, 936 and 950.
      {L"\x03A4\x03B5\x03BC\x03C0 \x0939\x093F\x0928\x094D\x0926\x0940", "no ANSI form"},
      // Greek capital Tau, then "emp": best fit makes it "Temp", a folder beside it.
      {L"\x03A4" L"emp", "a best-fit look-alike"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScratchKey key;
    const std::wstring temp = dir / c.name;
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    // The look-alike's folder, which must stay untouched.
    ASSERT_TRUE(CreateDirectoryW((dir / L"Temp").c_str(), nullptr));
    const std::wstring productCode = testing::NewGuid();
    const std::wstring productDir = dir / L"Product";
    ScenarioScript script;
    script.productCode = productCode;
    script.productName = L"Zelvane Temp " + productCode.substr(1, 4);
    script.installDir = productDir;
    script.install = "<File Src=\"$(srcroot)PackageFiles\\payload.txt\" Dest=\"" +
                     XmlEscape(Utf8(productDir + L"\\payload.txt")) + "\"/>" +
                     testing::AddValueXml(key, "Installed", "yes");
    const std::wstring installer = dir / L"ProductSetup.exe";
    testing::MakeInstaller(installer, testing::ScriptXml(script),
                           {PackageNode::File("payload.txt", "payload")});

    {
      ScopedVariable tmp(L"TMP", temp);
      ScopedVariable tempVariable(L"TEMP", temp);
      TestProcess run(installer, L"/VERYSILENT");
      EXPECT_EQ(0u, run.Wait());
    }
    EXPECT_EQ(L"yes", key.Read(L"Installed"));
    EXPECT_EQ("payload", testing::Bytes(productDir + L"\\payload.txt"));
    EXPECT_TRUE(IsEmptyFolder(temp)) << "the extraction folder was left in " << Utf8(temp);
    EXPECT_TRUE(IsEmptyFolder(dir / L"Temp"));
    testing::RemoveUninstallEntry(productCode);
  }
}

}  // namespace
}  // namespace zelvane
