// Driving real installers from a test: a copy of the built setup.exe with a package embedded
// (a setup script in all three languages, optional payload files), started as a process
// that is ended when the test is done with it, its dialog and message boxes found and
// clicked through window messages, and the machine state around a run read back (a scratch
// registry key the scripts write to, the temporary uninstaller copies).
//
// Every wait has a limit; a process still running when its owner goes is terminated, so a
// stuck dialog fails a test instead of hanging it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "package/PackageNode.h"

namespace zelvane::testing {

constexpr DWORD kSetupTimeoutMs = 30000;

// The folder of the running test executable, where helper programs and the copy of
// setup.exe are built.
std::wstring TestExeDir();

// A fresh GUID in braces, upper case: unique product codes keep parallel runs apart.
std::wstring NewGuid();

// The system's language as the setup picks its texts: "zh_cn", "zh_tw" or "en_us".
std::string ScriptLanguageKey();

// One text of the setup script in the three languages (UTF-8).
struct ScriptText {
  const char* key;
  const char* zhCn;
  const char* zhTw;
  const char* enUs;
};

// The dialog and message texts every scenario script carries, $(ProductName) unexpanded.
const std::vector<ScriptText>& ScenarioTexts();

// The text of a key in the system's language with $(ProductName) replaced.
std::wstring ExpectedText(const char* key, const std::wstring& productName);

struct ScenarioScript {
  std::wstring productCode;
  std::wstring productName;
  std::string version = "1.0.0.0";
  std::wstring installDir;
  // Action elements (XML) of the four lists.
  std::string install;
  std::string installFinish;
  std::string uninstall;
  std::string uninstallFinish;
};

// The XML of a setup script: product values, the texts in three languages, descriptions
// of every action type, and the four action lists.
std::string ScriptXml(const ScenarioScript& script);

// Copies the built setup.exe to path and embeds a package: PackageFiles\SetupScript.xml
// plus the given nodes beside it under PackageFiles. Fails the calling test on error.
void MakeInstaller(const std::wstring& path, const std::string& scriptXml,
                   const std::vector<PackageNode>& packageFiles = {});
// The same from another build of setup.exe (the 32-bit product, say).
void MakeInstallerFrom(const std::wstring& setupExe, const std::wstring& path,
                       const std::string& scriptXml,
                       const std::vector<PackageNode>& packageFiles = {});

// A process started by the test; terminated at destruction if it still runs.
class TestProcess {
 public:
  TestProcess() = default;
  // Starts exe with the arguments (the command line quotes exe).
  TestProcess(const std::wstring& exe, const std::wstring& arguments);
  // Takes a process that someone else started, by id.
  static TestProcess Attach(DWORD processId);
  TestProcess(TestProcess&& other) noexcept;
  TestProcess& operator=(TestProcess&& other) noexcept;
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;
  ~TestProcess();

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  // The exit code, or STILL_ACTIVE when it has not ended within ms.
  DWORD Wait(DWORD ms = kSetupTimeoutMs) const;
  bool Running() const;
  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  DWORD startError_ = 0;  // CreateProcess's error when the process did not start
};

// Polls condition every 50 ms until it holds or ms have passed; the last answer.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms = kSetupTimeoutMs);

// The setup dialog with this title once it is visible and its controls exist; null after
// the time limit.
HWND WaitForSetupDialog(const std::wstring& title, DWORD ms = kSetupTimeoutMs);

// A message box of the process with this caption (a "#32770" window with the message
// text control); null after the time limit.
HWND WaitForMessageBox(DWORD processId, const std::wstring& caption, DWORD ms = kSetupTimeoutMs);
std::wstring MessageBoxText(HWND box);

std::wstring WindowText(HWND window);
std::wstring ItemText(HWND dialog, int id);
bool ItemVisible(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
// BM_CLICK on a control of the dialog (or message box), sent across the processes.
void Click(HWND dialog, int id);
// The owning process's id.
DWORD WindowProcessId(HWND window);

// A scratch key under HKLM\SOFTWARE in the 32-bit view (where scripts write with
// Key64="false"), removed with its contents at destruction.
class ScratchKey {
 public:
  ScratchKey();
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // The sub-key below HKEY_LOCAL_MACHINE, for SubKey attributes.
  const std::wstring& subKey() const { return subKey_; }
  // A REG_SZ value of the key (empty when absent); exists tells whether it is there.
  std::wstring Read(const std::wstring& name, bool* exists = nullptr) const;
  bool Has(const std::wstring& name) const;

 private:
  std::wstring subKey_;
};

// An AddRegister element writing a REG_SZ value into the scratch key (32-bit view).
std::string AddValueXml(const ScratchKey& key, const std::string& name, const std::string& data);

// A StartProcess element whose program writes the run's extraction folder into file: a
// mark that outlives the undo of a run that fails or is cancelled (what a program does
// stays done). PackageDirMark reads it back, empty when there is none.
std::string PackageDirMarkXml(const std::wstring& file);
std::wstring PackageDirMark(const std::wstring& file);

// The uninstall entry of a product in the 32-bit view: write "DisplayVersion", and remove
// the whole key.
bool WriteInstalledVersion(const std::wstring& productCode, const std::wstring& version);
bool UninstallEntryExists(const std::wstring& productCode);
void RemoveUninstallEntry(const std::wstring& productCode);

// The temporary uninstaller copies ("ZelvaneUninstall_*\\Uninstallation_*.exe") now in the
// temporary folder, and any such folder left without its copy.
std::vector<std::wstring> UninstallCopies();
// Ids of the running processes whose executable file name is fileName (ignoring case).
std::vector<DWORD> ProcessesNamed(const std::wstring& fileName);

// XML attribute text: &, <, > and " escaped.
std::string XmlEscape(const std::string& text);
std::string Utf8(const std::wstring& text);

}  // namespace zelvane::testing
