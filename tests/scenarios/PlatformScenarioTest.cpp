// What a script asks of a 64-bit system, run through the real setup.exe: the 32-bit and the
// native system and program folders, File and DelFile marked os="os64", the registry views
// chosen by Key64, the registry editor chosen by RunRegFile, shortcuts in the common
// folders, program starts, a scheduled task and a certificate of
// the local machine. The machine must end up the
// same whichever flavour runs: the x86_64 build as a native process, or the shipped i686
// build as a WoW64 process, where file-system and registry redirection are real and every
// switch of them matters.
#include <windows.h>
#include <mstask.h>
#include <objbase.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupRunner.h"
#include "support/MachineSnapshot.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ScenarioScript;
using testing::TempDir;
using testing::TestProcess;
using testing::Utf8;
using testing::XmlEscape;

constexpr DWORD kRunMs = 120000;

std::wstring Folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

// A REG_SZ value of HKLM in one view; exists tells whether it is there.
std::wstring ReadValue(const std::wstring& subKey, const wchar_t* name, REGSAM view, bool* exists) {
  *exists = false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return L"";
  }
  wchar_t text[256] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  *exists = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS;
  RegCloseKey(key);
  return text;
}

std::string Attr(const char* name, const std::wstring& value) {
  return std::string(" ") + name + "=\"" + XmlEscape(Utf8(value)) + "\"";
}

std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + XmlEscape(value) + "\"";
}

// The certificate of the fixtures, as the package carries it.
std::string CertificateBytes() {
  return testing::Bytes(testing::TestDataDir() + L"\\actions\\certs\\rsa.cer");
}

// The local machine's TRUST store holds a certificate with these bytes.
bool TrustHolds(const std::string& encoded) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG,
                                   L"TRUST");
  if (!store) return false;
  bool found = false;
  PCCERT_CONTEXT cert = nullptr;
  while (!found && (cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    found = cert->cbCertEncoded == encoded.size() &&
            memcmp(cert->pbCertEncoded, encoded.data(), encoded.size()) == 0;
  }
  if (cert) CertFreeCertificateContext(cert);
  CertCloseStore(store, 0);
  return found;
}

// Removes the certificate from TRUST where the system keeps it, the store's registry key, in
// both views (deleting through the store does not always last under Wine).
void RemoveFromTrust(const std::string& encoded) {
  BYTE hash[20] = {};
  DWORD size = sizeof(hash);
  if (!CryptHashCertificate(0, CALG_SHA1, 0, reinterpret_cast<const BYTE*>(encoded.data()),
                            static_cast<DWORD>(encoded.size()), hash, &size)) {
    return;
  }
  std::wstring key = L"SOFTWARE\\Microsoft\\SystemCertificates\\TRUST\\Certificates\\";
  for (BYTE b : hash) {
    wchar_t digits[3];
    swprintf(digits, 3, L"%02X", b);
    key += digits;
  }
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
  }
}

// The scheduled task of that name exists (read through the machine's own Task Scheduler).
bool TaskExists(const std::wstring& name, bool remove = false) {
  ITaskScheduler* scheduler = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ITaskScheduler, reinterpret_cast<void**>(&scheduler)))) {
    return false;
  }
  ITask* task = nullptr;
  const bool found = SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask,
                                                   reinterpret_cast<IUnknown**>(&task)));
  if (task) task->Release();
  if (remove) scheduler->Delete(name.c_str());
  scheduler->Release();
  return found;
}

// Where a shell link points, read through the shell.
std::wstring LinkTarget(const std::wstring& link) {
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink)))) {
    return L"<no shell link>";
  }
  std::wstring target = L"<unreadable>";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
        SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
      target = path;
    }
    file->Release();
  }
  shellLink->Release();
  return target;
}

class PlatformScenario : public ::testing::Test {
 protected:
  PlatformScenario()
      : productCode_(testing::NewGuid()),
        tag_(L"ZelvanePlatform" + productCode_.substr(1, 8)),
        system64_(WindowsFolder() + L"\\system32\\" + tag_ + L".txt"),
        system32_(WindowsFolder() + L"\\syswow64\\" + tag_ + L".txt"),
        programs32_(Folder(CSIDL_PROGRAM_FILESX86) + L"\\" + tag_),
        programs64_(Folder(CSIDL_PROGRAM_FILES) + L"\\" + tag_),
        links_(Folder(CSIDL_COMMON_PROGRAMS) + L"\\" + tag_),
        desktopLink_(Folder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + tag_ + L".lnk"),
        key_(L"SOFTWARE\\" + tag_),
        certificate_(CertificateBytes()) {
    CoInitialize(nullptr);
  }

  ~PlatformScenario() override {
    for (const std::wstring& file : {system64_, system32_, desktopLink_}) DeleteFileW(file.c_str());
    for (const std::wstring& dir : {programs32_, programs64_, links_, dir_.path()}) {
      testing::RemoveTree(dir);
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY software = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) ==
          ERROR_SUCCESS) {
        RegDeleteTreeW(software, tag_.c_str());
        RegCloseKey(software);
      }
    }
    TaskExists(tag_, true);
    RemoveFromTrust(certificate_);
    testing::RemoveUninstallEntry(productCode_);
    CoUninitialize();
  }

  // The .reg file that writes "By"=<editor> under the product's key.
  PackageNode RegFile(const char* name, const char* editor) const {
    return PackageNode::File(name, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + Utf8(key_) +
                                       "\\Imported]\r\n\"" + editor + "\"=\"yes\"\r\n");
  }

  std::wstring Installer(const ScenarioScript& script, const std::vector<PackageNode>& files) {
    const std::wstring path = dir_ / L"PlatformSetup.exe";
    testing::MakeInstaller(path, testing::ScriptXml(script), files);
    return path;
  }

  TempDir dir_;
  const std::wstring productCode_, tag_, system64_, system32_, programs32_, programs64_, links_,
      desktopLink_, key_;
  const std::string certificate_;
};

TEST_F(PlatformScenario, FoldersViewsAndSystemServicesAreTheNativeOnesWhereTheScriptSaysSo) {
  ASSERT_FALSE(certificate_.empty() || certificate_ == "<unreadable>");
  RemoveFromTrust(certificate_);
  ASSERT_FALSE(TrustHolds(certificate_)) << "the certificate cannot be removed from TRUST";
  const std::wstring tag = tag_;
  const std::wstring file = L"\\" + tag + L".txt";
  const std::wstring started32 = dir_ / L"started32.txt";
  const std::wstring started64 = dir_ / L"started64.txt";
  const std::string key = Utf8(key_);

  ScenarioScript script;
  script.productCode = productCode_;
  script.productName = L"Zelvane Platform Scenario";
  script.installDir = programs32_;
  script.install =
      // The folder macros: the 32-bit folders unless the script names the native ones.
      "<File Src=\"$(srcroot)PackageFiles\\native.txt\"" + Attr("Dest", L"$(sys64)" + file) +
      " os=\"os64\"/>" +
      "<File Src=\"$(srcroot)PackageFiles\\wow.txt\"" + Attr("Dest", L"$(sys)" + file) + "/>" +
      "<File Src=\"$(srcroot)PackageFiles\\wow.txt\"" + Attr("Dest", L"$(pf)\\" + tag + L"\\pf.txt") + "/>" +
      "<File Src=\"$(srcroot)PackageFiles\\native.txt\"" +
      Attr("Dest", L"$(pf64)\\" + tag + L"\\pf64.txt") + " os=\"os64\"/>" +
      // The registry views.
      "<AddRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key) +
      " ValueName=\"View\" ValueType=\"REG_SZ\" ValueData=\"native\" Key64=\"true\" os=\"os64\"/>" +
      "<AddRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key) +
      " ValueName=\"View\" ValueType=\"REG_SZ\" ValueData=\"32-bit\" Key64=\"false\"/>" +
      // The registry editors: the native one writes the native view, the 32-bit one the other.
      "<RunRegFile Src=\"$(srcroot)PackageFiles\\native.reg\" Key64=\"true\" os=\"os64\"/>" +
      "<RunRegFile Src=\"$(srcroot)PackageFiles\\wow.reg\" Key64=\"false\" os=\"os64\"/>" +
      // Shortcuts in the common folders, to the files just installed.
      "<CreateShortcut RootPath=\"$(commonprograms)\"" + Attr("SubDirName", tag) +
      " Name=\"Native\"" + Attr("Src", L"$(pf64)\\" + tag + L"\\pf64.txt") + "/>" +
      "<CreateShortcut RootPath=\"$(commondesktop)\"" + Attr("Name", tag) +
      Attr("Src", L"$(pf)\\" + tag + L"\\pf.txt") + "/>" +
      // Program starts: the system's 32-bit command interpreter and a native program.
      "<StartProcess Src=\"$(sys)\\cmd.exe\"" +
      Attr("CmdLine", L"/c echo cmd> \"" + started32 + L"\"") + " Silent=\"true\" Wait=\"true\"/>" +
      "<StartProcess" + Attr("Src", testing::TestExeDir() + L"\\zl_scenario_helper.exe") +
      Attr("CmdLine", L"--done \"" + started64 + L"\"") + " Silent=\"true\" Wait=\"true\"/>" +
      // A scheduled task and a certificate of the local machine.
      "<SetAppTaskScheduler" + Attr("Name", tag) + " Type=\"Create\"" +
      Attr("AppPath", L"$(pf)\\" + tag + L"\\pf.txt") + " Interval=\"60\" Description=\"probe\"/>" +
      "<RegCertFile Src=\"$(srcroot)PackageFiles\\probe.cer\"" + " StoreName=\"TRUST\"/>";
  script.uninstall =
      "<DelFile" + Attr("Src", L"$(sys64)" + file) + " os=\"os64\"/>" +
      "<DelFile" + Attr("Src", L"$(sys)" + file) + "/>" +
      "<DelRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key) +
      " ValueName=\"View\" Key64=\"true\" os=\"os64\"/>" +
      "<SetAppTaskScheduler" + Attr("Name", tag) + " Type=\"Delete\"/>";
  const std::wstring exe = Installer(
      script, {PackageNode::File("native.txt", "native"), PackageNode::File("wow.txt", "32-bit"),
               RegFile("native.reg", "native editor"), RegFile("wow.reg", "32-bit editor"),
               PackageNode::File("probe.cer", certificate_)});

  TestProcess install(exe, L"/VERYSILENT");
  ASSERT_EQ(0u, install.Wait(kRunMs));

  EXPECT_EQ("native", testing::Bytes(system64_));
  EXPECT_EQ("32-bit", testing::Bytes(system32_));
  EXPECT_EQ("32-bit", testing::Bytes(programs32_ + L"\\pf.txt"));
  EXPECT_EQ("native", testing::Bytes(programs64_ + L"\\pf64.txt"));
  EXPECT_NE(programs32_, programs64_);

  bool exists = false;
  EXPECT_EQ(L"native", ReadValue(key_, L"View", KEY_WOW64_64KEY, &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(L"32-bit", ReadValue(key_, L"View", KEY_WOW64_32KEY, &exists));
  EXPECT_TRUE(exists);
  const std::wstring imported = key_ + L"\\Imported";
  ReadValue(imported, L"native editor", KEY_WOW64_64KEY, &exists);
  EXPECT_TRUE(exists) << "the native registry editor wrote no native value";
  ReadValue(imported, L"native editor", KEY_WOW64_32KEY, &exists);
  EXPECT_FALSE(exists) << "the native registry editor wrote the 32-bit view";
  ReadValue(imported, L"32-bit editor", KEY_WOW64_32KEY, &exists);
  EXPECT_TRUE(exists) << "the 32-bit registry editor wrote no 32-bit value";
  ReadValue(imported, L"32-bit editor", KEY_WOW64_64KEY, &exists);
  EXPECT_FALSE(exists) << "the 32-bit registry editor wrote the native view";

  EXPECT_EQ(programs64_ + L"\\pf64.txt", LinkTarget(links_ + L"\\Native.lnk"));
  EXPECT_EQ(programs32_ + L"\\pf.txt", LinkTarget(desktopLink_));

  EXPECT_EQ(0u, testing::Bytes(started32).rfind("cmd", 0)) << testing::Bytes(started32);
  EXPECT_TRUE(testing::FileExists(started64));

  EXPECT_TRUE(TaskExists(tag_));
  EXPECT_TRUE(TrustHolds(certificate_));

  TestProcess uninstall(exe, L"/UNINSTALL /VERYSILENT");
  ASSERT_EQ(0u, uninstall.Wait(kRunMs));
  EXPECT_FALSE(testing::FileExists(system64_));
  EXPECT_FALSE(testing::FileExists(system32_));
  ReadValue(key_, L"View", KEY_WOW64_64KEY, &exists);
  EXPECT_FALSE(exists);
  EXPECT_EQ(L"32-bit", ReadValue(key_, L"View", KEY_WOW64_32KEY, &exists));
  EXPECT_FALSE(TaskExists(tag_));
}

// A value of HKLM in one view, written as the test's starting state.
void WriteValue(const std::wstring& subKey, const wchar_t* name, const std::wstring& text, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0,
                                           KEY_SET_VALUE | view, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// Every kind of change a script can make, over a machine that already holds an older state
// of some of them; the run fails after the first k actions, for every k, and must leave the
// machine exactly as it found it. The action that fails is of three kinds in turn: a copy
// whose source is missing, a program that cannot start, a registry value it cannot write.
TEST_F(PlatformScenario, EveryChangeOfARunThatFailsIsTakenBackWhereverItFails) {
  const std::wstring tag = tag_;
  const std::string key = Utf8(key_);
  // The older state: a file the run replaces, a folder it deletes, a value it replaces and
  // one it deletes, in the 32-bit view; a key of the native view it deletes whole.
  ASSERT_TRUE(CreateDirectoryW(programs32_.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((programs32_ + L"\\old").c_str(), nullptr));
  ASSERT_TRUE(testing::WriteBytes(programs32_ + L"\\pf.txt", "older"));
  ASSERT_TRUE(testing::WriteBytes(programs32_ + L"\\gone.txt", "deleted by the run"));
  ASSERT_TRUE(testing::WriteBytes(programs32_ + L"\\old\\inner.txt", "inner"));
  WriteValue(key_, L"View", L"older", KEY_WOW64_32KEY);
  WriteValue(key_, L"Doomed", L"deleted by the run", KEY_WOW64_32KEY);
  WriteValue(key_ + L"\\Tree\\Leaf", L"Deep", L"native tree", KEY_WOW64_64KEY);

  const std::vector<std::string> actions = {
      "<File Src=\"$(srcroot)PackageFiles\\native.txt\"" + Attr("Dest", L"$(sys64)\\" + tag + L".txt") +
          " os=\"os64\"/>",
      "<File Src=\"$(srcroot)PackageFiles\\wow.txt\"" + Attr("Dest", L"$(sys)\\" + tag + L".txt") + "/>",
      "<File Src=\"$(srcroot)PackageFiles\\tree\\*\"" + Attr("Dest", L"$(pf)\\" + tag + L"\\*") + "/>",
      "<File Src=\"$(srcroot)PackageFiles\\native.txt\"" +
          Attr("Dest", L"$(pf64)\\" + tag + L"\\new\\pf64.txt") + " os=\"os64\"/>",
      "<DelFile" + Attr("Src", L"$(pf)\\" + tag + L"\\gone.txt") + "/>",
      "<DelDir" + Attr("Src", L"$(pf)\\" + tag + L"\\old") + " CheckIsEmpty=\"false\"/>",
      "<AddRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key) +
          " ValueName=\"View\" ValueType=\"REG_SZ\" ValueData=\"32-bit\" Key64=\"false\"/>",
      "<AddRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key + "\\Made\\Deeper") +
          " ValueName=\"New\" ValueType=\"REG_DWORD\" ValueData=\"7\" Key64=\"true\" os=\"os64\"/>",
      "<DelRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key) +
          " ValueName=\"Doomed\" Key64=\"false\"/>",
      "<DelRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key + "\\Tree") +
          " Key64=\"true\" os=\"os64\"/>",
      "<RunRegFile Src=\"$(srcroot)PackageFiles\\native.reg\" Key64=\"true\" os=\"os64\"/>",
      "<RunRegFile Src=\"$(srcroot)PackageFiles\\wow.reg\" Key64=\"false\" os=\"os64\"/>",
      "<CreateShortcut RootPath=\"$(commonprograms)\"" + Attr("SubDirName", tag) + " Name=\"Native\"" +
          Attr("Src", L"$(pf64)\\" + tag + L"\\new\\pf64.txt") + "/>",
      "<CreateShortcut RootPath=\"$(commondesktop)\"" + Attr("Name", tag) +
          Attr("Src", L"$(pf)\\" + tag + L"\\pf.txt") + "/>",
      "<StartProcess" + Attr("Src", testing::TestExeDir() + L"\\zl_scenario_helper.exe") +
          " Silent=\"true\" Wait=\"true\"/>",
      "<SetAppTaskScheduler" + Attr("Name", tag) + " Type=\"Create\"" +
          Attr("AppPath", L"$(pf)\\" + tag + L"\\pf.txt") + " Interval=\"60\" Description=\"probe\"/>",
      "<RegCertFile Src=\"$(srcroot)PackageFiles\\probe.cer\" StoreName=\"TRUST\"/>",
      "<AddTrustedSite Url=\"*." + Utf8(tag) + ".example\"/>",
  };
  const std::vector<std::string> failures = {
      "<File Src=\"$(srcroot)PackageFiles\\missing.txt\"" + Attr("Dest", L"$(pf)\\" + tag + L"\\never.txt") + "/>",
      "<StartProcess" + Attr("Src", dir_ / L"no such program.exe") + " Silent=\"true\" Wait=\"true\"/>",
      "<AddRegister Root=\"HKEY_LOCAL_MACHINE\"" + Attr("SubKey", key + "\\Refused") +
          " ValueName=\"Bytes\" ValueType=\"REG_BINARY\" ValueData=\"not hex\" Key64=\"false\"/>",
  };
  const std::vector<PackageNode> files = {
      PackageNode::File("native.txt", "native"), PackageNode::File("wow.txt", "32-bit"),
      PackageNode::Directory("tree", {PackageNode::File("pf.txt", "newer"),
                                      PackageNode::Directory("sub", {PackageNode::File("s.txt", "s")})}),
      RegFile("native.reg", "native editor"), RegFile("wow.reg", "32-bit editor"),
      PackageNode::File("probe.cer", certificate_)};

  testing::SnapshotRequest request;
  request.folders = {programs32_, programs64_, links_};
  request.AddRegistryBothViews(HKEY_LOCAL_MACHINE, key_);
  request.tasks = {tag_};
  request.certificateStores = {{CERT_SYSTEM_STORE_LOCAL_MACHINE, L"TRUST"}};
  request.AddTrustedSiteMaps();
  const testing::MachineSnapshot before = testing::MachineSnapshot::Take(request);

  for (size_t k = 0; k <= actions.size(); ++k) {
    ScenarioScript script;
    script.productCode = productCode_;
    script.productName = L"Zelvane Platform Scenario";
    script.installDir = programs32_;
    for (size_t i = 0; i < k; ++i) script.install += actions[i];
    script.install += failures[k % failures.size()];
    TestProcess install(Installer(script, files), L"/VERYSILENT");
    EXPECT_EQ(1603u, install.Wait(kRunMs)) << "failing after " << k << " actions";
    EXPECT_EQ("", testing::DifferencesBetween(before, testing::MachineSnapshot::Take(request)))
        << "failing after " << k << " actions";
    EXPECT_FALSE(testing::FileExists(system64_)) << "failing after " << k << " actions";
    EXPECT_FALSE(testing::FileExists(system32_)) << "failing after " << k << " actions";
    EXPECT_FALSE(testing::FileExists(desktopLink_)) << "failing after " << k << " actions";
  }
}

}  // namespace
}  // namespace zelvane
