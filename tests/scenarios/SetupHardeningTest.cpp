// The setup executable where an attacker or a second run meets it, on the real executable in
// the test prefix: DLLs of system names planted beside the installer and beside the
// uninstaller's temporary copy, the DLLs its import table names, two runs of one product
// started together, and the uninstaller's self-deletion under a foreign COMSPEC from a folder
// whose name the command processor would split.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "FileServicesTestSupport.h"
#include "SetupRunner.h"
#include "support/ScenarioFixture.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::ScratchKey;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::WaitUntil;
using testing::XmlEscape;

// System DLLs the setup uses that Windows does not always take from the system folder.
// version.dll is one too, but it cannot be planted under Wine: Wine's own user32.dll imports
// it, so Wine loads it beside the program before the program runs at all (the user32.dll of
// Windows is a known DLL and does not). The import table test covers it.
// The first three are the setup's delay-loaded DLLs, which its delay-load hook takes from the
// system folder whatever the process's search order is. uxtheme.dll is in no import table of
// the setup: Wine's window code loads it by name while the setup runs (Windows' visual styles
// do the same), so only the process's restricted DLL search (RestrictDllSearchToSystemFolder)
// keeps the planted one out; without that call the install loads it.
const wchar_t* const kPlantableDlls[] = {L"crypt32.dll", L"msimg32.dll", L"comctl32.dll",
                                         L"uxtheme.dll"};

// An environment variable of this process, and so of every program it starts, set for the
// scope's length.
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

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::string Joined(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) text += " " + Utf8(name);
  return text;
}

// The DLL names of an executable's import directory (not its delay-load directory).
std::vector<std::wstring> ImportedDlls(const std::wstring& exe) {
  std::vector<std::wstring> names;
  std::string image;
  if (!testing::ReadBytes(exe, &image) || image.size() < sizeof(IMAGE_DOS_HEADER)) return names;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
      static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > image.size()) {
    return names;
  }
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return names;
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  auto offsetOf = [&](DWORD rva) -> size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& s = sections[i];
      const DWORD size = std::max(s.SizeOfRawData, s.Misc.VirtualSize);
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) {
        return s.PointerToRawData + (rva - s.VirtualAddress);
      }
    }
    return image.size();
  };
  // The i686 product has the 32-bit form of the optional header, with the directories elsewhere.
  const bool pe32 = nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  const IMAGE_DATA_DIRECTORY& directory =
      pe32 ? reinterpret_cast<const IMAGE_NT_HEADERS32*>(nt)
                 ->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
           : nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (size_t at = offsetOf(directory.VirtualAddress);
       at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
    if (entry->Name == 0) break;
    const size_t name = offsetOf(entry->Name);
    if (name >= image.size()) break;
    names.push_back(testing::FromUtf8(image.c_str() + name));
  }
  return names;
}

// A product as the scenario tests make it: the installer copied into the product folder as
// Uninstall.exe, a payload file copied twice (the second time comparing file versions, which
// reads version resources), the uninstall entry; the uninstall removes it all and its finish
// list leaves a mark in the scratch key.
class SetupHardening : public testing::ScenarioFixture {
 protected:
  SetupHardening() : ScenarioFixture(L"Hardening") {}

  ~SetupHardening() override {
    // The temporary copy's deletion is also registered for the next restart.
    testing::ForgetPendingRenames({dir_.path()});
  }

  ScenarioScript Script() const {
    ScenarioScript script;
    script.productCode = productCode_;
    script.productName = productName_;
    script.installDir = productDir_;
    return script;
  }

  std::wstring uninstaller() const { return productDir_ + L"\\Uninstall.exe"; }

  // Makes the product's installer at path.
  void MakeProductInstaller(const std::wstring& path) {
    const std::string payload = Utf8(productDir_) + "\\payload.txt";
    const std::string uninstallKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Utf8(productCode_);
    ScenarioScript script = Script();
    script.install =
        "<File Src=\"$(srcexe)\" Dest=\"" + XmlEscape(Utf8(uninstaller())) + "\"/>" +
        "<File Src=\"$(srcroot)PackageFiles\\payload.txt\" Dest=\"" + XmlEscape(payload) + "\"/>" +
        "<File Src=\"$(srcroot)PackageFiles\\payload.txt\" Dest=\"" + XmlEscape(payload) +
        "\" CmpVer=\"true\"/>" +
        "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(uninstallKey) +
        "\" ValueName=\"DisplayName\" ValueType=\"REG_SZ\" ValueData=\"$(ProductName)\" "
        "Key64=\"false\"/>";
    script.uninstall = "<DelFile Src=\"" + XmlEscape(Utf8(uninstaller())) + "\"/>" +
                       "<DelDir Src=\"" + XmlEscape(Utf8(productDir_)) +
                       "\" CheckIsEmpty=\"false\"/>" +
                       "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" +
                       XmlEscape(uninstallKey) + "\" Key64=\"false\"/>";
    script.uninstallFinish = testing::AddValueXml(key_, "UninstallFinished", "yes");
    testing::MakeInstaller(path, testing::ScriptXml(script),
                           {PackageNode::File("payload.txt", "payload")});
  }

  // Runs the installed uninstaller unattended and waits until its temporary copy (in the
  // temporary folder of this process's environment) has finished and is gone.
  void UninstallThroughTheCopy() {
    TestProcess relaunch(uninstaller(), L"/VERYSILENT");
    EXPECT_EQ(0u, relaunch.Wait()) << "the relaunch ends once the copy runs";
    ASSERT_TRUE(WaitUntil([&] { return key_.Has(L"UninstallFinished"); }))
        << "the uninstall did not finish";
    EXPECT_TRUE(WaitUntil([&] { return testing::UninstallCopies().empty(); }, 15000))
        << "left behind:" << Joined(testing::UninstallCopies());
    EXPECT_FALSE(testing::FileExists(uninstaller()));
    EXPECT_FALSE(testing::DirectoryExists(productDir_));
    EXPECT_FALSE(testing::UninstallEntryExists(productCode_));
  }
};

TEST_F(SetupHardening, TheImportTableNamesOnlyDllsWindowsTakesFromTheSystemFolder) {
  // The known DLLs of every Windows since 7, and the loader itself: Windows maps them from
  // the system folder whatever lies beside the executable.
  const std::set<std::wstring> known = {
      L"advapi32.dll", L"clbcatq.dll", L"comdlg32.dll",  L"gdi32.dll",    L"imagehlp.dll",
      L"imm32.dll",    L"kernel32.dll", L"msctf.dll",    L"msvcrt.dll",   L"normaliz.dll",
      L"nsi.dll",      L"ntdll.dll",    L"ole32.dll",    L"oleaut32.dll", L"psapi.dll",
      L"rpcrt4.dll",   L"sechost.dll",  L"setupapi.dll", L"shell32.dll",  L"shlwapi.dll",
      L"user32.dll",   L"wldap32.dll",  L"ws2_32.dll"};
  const std::vector<std::wstring> imported =
      ImportedDlls(testing::SetupExeUnderTest(testing::TestExeDir() + L"\\zelvane_setup.exe"));
  ASSERT_FALSE(imported.empty()) << "no import directory read";
  for (const std::wstring& dll : imported) {
    EXPECT_TRUE(known.count(Lower(dll))) << Utf8(dll) << " would be looked for beside setup.exe";
  }
}

TEST_F(SetupHardening, PlantedSystemDllsAreLoadedNeitherByAnInstallNorByTheUninstallersCopy) {
  const std::wstring downloads = dir_ / L"Downloads";
  const std::wstring temp = dir_ / L"Temp";
  const std::wstring markers = dir_ / L"Markers";
  for (const std::wstring& folder : {downloads, temp, markers}) {
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  auto plant = [&](const std::wstring& folder) {
    for (const wchar_t* dll : kPlantableDlls) {
      ASSERT_TRUE(CopyFileW(testing::HelperPath(L"zl_planted_dll.dll").c_str(),
                            (folder + L"\\" + dll).c_str(), FALSE))
          << Utf8(folder) << " " << Utf8(dll);
    }
  };
  plant(downloads);
  plant(temp);
  const std::wstring installer = downloads + L"\\ProductSetup.exe";
  MakeProductInstaller(installer);

  // The planted DLLs write their marks into one folder. (Wine looks beside the program
  // first for these names by the test's own environment: setup_hardening.cmake.)
  ScopedVariable marks(L"ZELVANE_PLANTED_MARKS", markers);
  ScopedVariable tmp(L"TMP", temp);
  ScopedVariable tempVariable(L"TEMP", temp);
  {
    TestProcess install(installer, L"/VERYSILENT");
    EXPECT_EQ(0u, install.Wait());
  }
  EXPECT_EQ("", Joined(testing::ListFolder(markers))) << "loaded by the install";
  ASSERT_TRUE(testing::FileExists(uninstaller()));
  plant(productDir_);

  UninstallThroughTheCopy();
  EXPECT_EQ("", Joined(testing::ListFolder(markers))) << "loaded by the uninstall";
}

// Starts each program suspended, then lets them all go at once.
std::vector<TestProcess> StartTogether(const std::vector<std::wstring>& programs,
                                       const std::wstring& arguments) {
  std::vector<TestProcess> processes;
  std::vector<HANDLE> threads;
  for (const std::wstring& program : programs) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
      ADD_FAILURE() << "cannot start " << Utf8(program) << ": " << GetLastError();
      continue;
    }
    processes.push_back(TestProcess::Attach(info.dwProcessId));
    CloseHandle(info.hProcess);
    threads.push_back(info.hThread);
  }
  for (HANDLE thread : threads) ResumeThread(thread);
  for (HANDLE thread : threads) CloseHandle(thread);
  return processes;
}

// The values of a key in the 32-bit view, by name.
std::set<std::wstring> ValueNames(const std::wstring& subKey) {
  std::set<std::wstring> names;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                    &key) != ERROR_SUCCESS) {
    return names;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[1024];
    DWORD length = 1024;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.insert(name);
  }
  RegCloseKey(key);
  return names;
}

TEST_F(SetupHardening, OfRunsStartedTogetherOneInstallsAndTheOthersTouchNothing) {
  // Four runs a round give six pairs a chance to meet at the check in the same instant.
  constexpr int kRuns = 4;
  constexpr int kRounds = 6;
  const std::wstring helper = testing::TestExeDir() + L"\\zl_scenario_helper.exe";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each run names itself in the scratch key, then holds the product long enough for the
    // others to reach the check.
    ScratchKey key;
    const std::wstring done = dir_ / (L"done" + std::to_wstring(round));
    ScenarioScript script = Script();
    script.install = testing::AddValueXml(key, "$(srcexe)", "installing") +
                     "<StartProcess Src=\"" + XmlEscape(Utf8(helper)) +
                     "\" CmdLine=\"--sleep 3000 --done &quot;" + XmlEscape(Utf8(done)) +
                     "&quot;\" Silent=\"true\" Wait=\"true\"/>";
    std::vector<std::wstring> installers;
    for (int i = 0; i < kRuns; ++i) installers.push_back(dir_ / (L"run" + std::to_wstring(i) + L".exe"));
    testing::MakeInstaller(installers[0], testing::ScriptXml(script));
    for (int i = 1; i < kRuns; ++i) {
      ASSERT_TRUE(CopyFileW(installers[0].c_str(), installers[i].c_str(), FALSE));
    }

    std::vector<TestProcess> runs = StartTogether(installers, L"/VERYSILENT");
    ASSERT_EQ(static_cast<size_t>(kRuns), runs.size());
    std::vector<std::wstring> installed;
    for (int i = 0; i < kRuns; ++i) {
      const DWORD code = runs[i].Wait();
      if (code == 0) {
        installed.push_back(L"run" + std::to_wstring(i) + L".exe");
      } else {
        EXPECT_EQ(1603u, code) << "run " << i;
      }
    }
    std::vector<std::wstring> named;
    for (const std::wstring& name : ValueNames(key.subKey())) {
      named.push_back(Lower(name.substr(name.rfind(L'\\') + 1)));
    }
    EXPECT_EQ(Joined(installed), Joined(named)) << "runs that passed and runs that wrote";
    EXPECT_EQ(1u, installed.size()) << "runs that passed the check:" << Joined(installed);
    EXPECT_TRUE(testing::FileExists(done)) << "the installing run did not finish its work";
  }
}

// Any user can make an object under the name of the product's single-instance mutex before
// the setup runs. Wine has no private namespaces, so the name is the machine-wide one there;
// a mutex that a user owns (made here with the token's user as owner, as Windows owns the
// mutex of a user without administrator rights) is no setup's and stops no install.
TEST_F(SetupHardening, AMutexOfTheProductsNameThatAUserMadeStopsNoInstall) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE userBuffer[256];
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, userBuffer, sizeof(userBuffer), &length));
  CloseHandle(token);
  LPWSTR user = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid, &user));
  const std::wstring sddl = L"O:" + std::wstring(user) + L"D:(D;;GA;;;BA)(D;;GA;;;SY)(A;;GA;;;WD)";
  LocalFree(user);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &sd, nullptr));
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), sd, FALSE};
  const std::wstring name = L"Global\\Mutex" + productCode_;
  HANDLE squatter = CreateMutexW(&attributes, FALSE, name.c_str());
  LocalFree(sd);
  ASSERT_NE(nullptr, squatter) << GetLastError();

  ScenarioScript script = Script();
  script.install = testing::AddValueXml(key_, "Installed", "yes");
  const std::wstring installer = dir_ / L"ProductSetup.exe";
  testing::MakeInstaller(installer, testing::ScriptXml(script));
  {
    TestProcess install(installer, L"/VERYSILENT");
    EXPECT_EQ(0u, install.Wait());
  }
  EXPECT_EQ(L"yes", key_.Read(L"Installed"));
  CloseHandle(squatter);
}

TEST_F(SetupHardening, TheCopyDeletesOnlyItselfWithTheSystemsCommandProcessorNotCOMSPEC) {
  // A temporary folder whose name the command processor would split unquoted, with a file
  // named like the part before the split beside it.
  const std::wstring temp = dir_ / L"Temp & Co (x) ^ 1";
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  ASSERT_TRUE(testing::WriteBytes(temp + L"\\keep.txt", "kept"));
  ASSERT_TRUE(testing::WriteBytes(dir_ / L"Temp", "kept"));
  const std::wstring foreign = dir_ / L"foreign-cmd.exe";
  ASSERT_TRUE(CopyFileW(testing::HelperPath(L"zl_marker_program.exe").c_str(), foreign.c_str(),
                        FALSE));
  MakeProductInstaller(dir_ / L"ProductSetup.exe");
  {
    TestProcess install(dir_ / L"ProductSetup.exe", L"/VERYSILENT");
    ASSERT_EQ(0u, install.Wait());
  }

  ScopedVariable comspec(L"COMSPEC", foreign);
  ScopedVariable tmp(L"TMP", temp);
  ScopedVariable tempVariable(L"TEMP", temp);
  UninstallThroughTheCopy();
  EXPECT_FALSE(testing::FileExists(foreign + L".ran")) << "COMSPEC's program was started";
  EXPECT_EQ(" keep.txt", Joined(testing::ListFolder(temp)));
  EXPECT_EQ("kept", testing::Bytes(dir_ / L"Temp"));
}

}  // namespace
}  // namespace zelvane
