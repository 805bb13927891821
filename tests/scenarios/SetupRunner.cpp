/*
 * Builds scenario installers and drives them from outside the process. ScriptXml turns a
 * ScenarioScript into the setup's XML config, adding every localized text from ScenarioTexts and a
 * description for each action type; MakeInstallerFrom copies a setup executable and embeds a
 * package holding that script beside the given files. TestProcess owns the handle of a started or
 * attached process and kills it when it goes out of scope. The window helpers poll through
 * WaitUntil and read or click controls across process boundaries. ScratchKey and the
 * uninstall-entry helpers all work in the 32-bit registry view under HKEY_LOCAL_MACHINE, which is
 * where AddValueXml asks scripts to write their marks.
 */
#include "SetupRunner.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <utility>

#include "package/PackageEmbedding.h"
#include "package/PackageWriter.h"
#include "platform/PlatformServices.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

namespace {

// Ends in a backslash, so a product code is appended directly to form the entry's subkey.
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Added to the access mask of every registry call here, so reads, writes and deletes all see the
// same 32-bit view.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;
// The message text control of a system message box.
constexpr int kMessageBoxTextId = 0xFFFF;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again: Replace("aa", "a", "ab") finds 0 and gives "aba", then searches from 2, finds 2
// and gives "abab", then searches from 4 and stops.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The children always come in the order zh_cn, zh_tw, en_us, the same order as the columns of
// ScriptText.
std::string LanguageElements(const char* zhCn, const char* zhTw, const char* enUs) {
  return std::string("<zh_cn>") + zhCn + "</zh_cn><zh_tw>" + zhTw + "</zh_tw><en_us>" + enUs +
         "</en_us>";
}

// Descriptions of every action type: the runner stops a list whose element has none.
const char* const kDescribedActions[][2] = {
    {"File", "$[src] -> $[dest]"},
    {"DelFile", "$[src]"},
    {"DelDir", "$[src]"},
    {"KillProcess", "$[pname]"},
    {"StartProcess", "$[src]"},
    {"CreateShortcut", "$[path]"},
    {"AddRegister", "$[path]"},
    {"RunRegFile", "$[src]"},
    {"DelRegister", "$[path]"},
    {"AddTrustedSite", "$[url]"},
    {"DelTrustedSite", "$[url]"},
    {"RegCertFile", "$[src]"},
    {"UnRegCert", "$[store]"},
    {"SetAppTaskScheduler", "$[name] $[type]"},
};

}  // namespace

// Cuts at the last backslash, so the result has no trailing separator; a path without one comes
// back whole.
std::wstring TestExeDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.rfind(L'\\'));
}

// Uppercases the text and adds braces when NewGuidString gives none, so every product code and
// scratch key name built from it has the same form.
std::wstring NewGuid() {
  char text[kGuidTextBuffer] = {};
  NewGuidString(text);
  std::wstring guid = FromUtf8(text);
  for (wchar_t& c : guid) c = static_cast<wchar_t>(towupper(c));
  if (!guid.empty() && guid.front() != L'{') guid = L"{" + guid + L"}";
  return guid;
}

// Language ID 0x0804 picks the zh_cn column, 0x0404 picks zh_tw, and every other ID picks en_us;
// ExpectedText uses the result to choose which translation the dialog should show.
std::string ScriptLanguageKey() {
  switch (GetSystemDefaultLangID()) {
    case 0x0804:
      return "zh_cn";
    case 0x0404:
      return "zh_tw";
    default:
      return "en_us";
  }
}

// A function-local static that is built once. ScriptXml writes these rows into the installer and
// ExpectedText reads the same rows back, so a wording change here changes the script and the
// expectation together; $(ProductName) stays unexpanded in the table.
const std::vector<ScriptText>& ScenarioTexts() {
  static const std::vector<ScriptText> texts = {
      {"IDS_MAIN_UI_INSTALL_TITLE", "$(ProductName) 安装向导", "$(ProductName) 安裝精靈",
       "$(ProductName) Setup"},
      {"IDS_MAIN_UI_UNINSTALL_TITLE", "卸载 $(ProductName)", "解除安裝 $(ProductName)",
       "Uninstall $(ProductName)"},
      {"IDS_WELCOME_INSTALL", "欢迎安装 $(ProductName)。点击“安装”开始。",
       "歡迎安裝 $(ProductName)。按一下「安裝」開始。",
       "Welcome to $(ProductName). Click Install to begin."},
      {"IDS_WELCOME_UNINSTALL", "将从本机卸载 $(ProductName)。", "將從本機解除安裝 $(ProductName)。",
       "$(ProductName) will be removed."},
      {"IDS_BTN_INSTALL", "安装", "安裝", "Install"},
      {"IDS_BTN_UNINSTALL", "卸载", "解除安裝", "Uninstall"},
      {"IDS_BTN_CANCEL", "取消", "取消", "Cancel"},
      {"IDS_BTN_FININSH", "完成", "完成", "Finish"},
      {"IDS_TIP_INSTALLING_PRODUCT", "正在安装 $(ProductName)……", "正在安裝 $(ProductName)……",
       "Installing $(ProductName)..."},
      {"IDS_TIP_UNINSTALLING_PRODUCT", "正在卸载 $(ProductName)……", "正在解除安裝 $(ProductName)……",
       "Removing $(ProductName)..."},
      {"IDS_INSTALL_OK", "$(ProductName) 已成功安装。", "$(ProductName) 已成功安裝。",
       "$(ProductName) has been installed."},
      {"IDS_INSTALL_FAILED", "$(ProductName) 安装失败。", "$(ProductName) 安裝失敗。",
       "$(ProductName) could not be installed."},
      {"IDS_UNINSTALL_OK", "$(ProductName) 已从本机卸载。", "$(ProductName) 已從本機解除安裝。",
       "$(ProductName) has been removed."},
      {"IDS_UNINSTALL_FAILED", "$(ProductName) 卸载失败。", "$(ProductName) 解除安裝失敗。",
       "$(ProductName) could not be removed."},
      {"IDS_INSTANCE_EXISTED", "$(ProductName) 安装程序已在运行。",
       "$(ProductName) 安裝程式已在執行。", "The $(ProductName) setup is already running."},
      {"IDS_INSTAL_HIGHER_WARNING", "本机已安装更高版本的 $(ProductName)。是否继续安装？",
       "本機已安裝較新版本的 $(ProductName)。是否繼續安裝？",
       "A newer version of $(ProductName) is installed. Install anyway?"},
      {"IDS_NEED_ADMIN", "请以管理员身份运行。", "請以系統管理員身分執行。",
       "Please run the setup as an administrator."},
  };
  return texts;
}

// With en_us, key "IDS_INSTALL_OK" and product L"Foo", the row's English text becomes L"Foo has
// been installed.". An unknown key records a test failure and returns an empty string, which then
// fails any comparison with it.
std::wstring ExpectedText(const char* key, const std::wstring& productName) {
  const std::string language = ScriptLanguageKey();
  for (const ScriptText& text : ScenarioTexts()) {
    if (std::string(text.key) != key) continue;
    const char* chosen = language == "zh_cn" ? text.zhCn : language == "zh_tw" ? text.zhTw
                                                                              : text.enUs;
    return FromUtf8(Replace(chosen, "$(ProductName)", Utf8(productName)));
  }
  ADD_FAILURE() << "no text " << key;
  return L"";
}

// Produces SetupInfo, then CustomString with one element per text row, then ActionDescString, then
// the four action lists in a fixed order. Product name and install dir are XML-escaped here; the
// list contents are inserted as given, so callers pass ready-made XML.
std::string ScriptXml(const ScenarioScript& script) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>";
  s += "<ProductCode>" + Utf8(script.productCode) + "</ProductCode>";
  s += "<ProductName>" + XmlEscape(Utf8(script.productName)) + "</ProductName>";
  s += "<Publisher>Zelvane Tests</Publisher>";
  s += "<Version>" + script.version + "</Version>";
  s += "<InstallDir>" + XmlEscape(Utf8(script.installDir)) + "</InstallDir>";
  s += "</SetupInfo>\n<CustomString>\n";
  for (const ScriptText& text : ScenarioTexts()) {
    s += std::string("<") + text.key + ">" + LanguageElements(text.zhCn, text.zhTw, text.enUs) +
         "</" + text.key + ">\n";
  }
  s += "</CustomString>\n<ActionDescString>\n";
  // Each description uses the same text in all three languages, so the action descriptions do not
  // depend on the system language.
  for (const auto& action : kDescribedActions) {
    s += std::string("<") + action[0] + ">" +
         LanguageElements(action[1], action[1], action[1]) + "</" + action[0] + ">\n";
  }
  s += "</ActionDescString>\n";
  s += "<Action name=\"Insall\">" + script.install + "</Action>\n";
  s += "<Action name=\"Install Finish\">" + script.installFinish + "</Action>\n";
  s += "<Action name=\"Uninstall\">" + script.uninstall + "</Action>\n";
  s += "<Action name=\"Uninstall Finish\">" + script.uninstallFinish + "</Action>\n";
  s += "</Config>\n";
  return s;
}

// Builds on the zelvane_setup.exe that sits beside the test executable, after SetupExeUnderTest
// has had its say.
void MakeInstaller(const std::wstring& path, const std::string& scriptXml,
                   const std::vector<PackageNode>& packageFiles) {
  MakeInstallerFrom(SetupExeUnderTest(TestExeDir() + L"\\zelvane_setup.exe"), path, scriptXml,
                    packageFiles);
}

// Overwrites any file already at path. The ASSERT macros only return from this function, so after
// a failure the test is marked failed and the file at path may be missing or carry no package.
void MakeInstallerFrom(const std::wstring& setupExe, const std::wstring& path,
                       const std::string& scriptXml,
                       const std::vector<PackageNode>& packageFiles) {
  ASSERT_TRUE(CopyFileW(setupExe.c_str(), path.c_str(), FALSE))
      << "copy of " << Utf8(setupExe) << ": " << GetLastError();
  std::vector<PackageNode> files = packageFiles;
  files.push_back(PackageNode::File("SetupScript.xml", scriptXml));
  // The unnamed root holds only PackageFiles, so scripts refer to the files as
  // $(srcroot)PackageFiles\name, and SetupScript.xml sits beside them.
  const PackageNode root = PackageNode::Directory("", {PackageNode::Directory("PackageFiles", files)});
  std::vector<uint8_t> package;
  std::string error;
  ASSERT_TRUE(PackageWriter::Build(root, &package, &error)) << error;
  ASSERT_EQ(0u, EmbedPackageResource(path.c_str(), package));
}

// GetLastError is read at once, before any later call can overwrite it, so Wait can report why the
// start failed.
TestProcess::TestProcess(const std::wstring& exe, const std::wstring& arguments)
    : process_(StartProgram(exe, arguments)) {
  if (!process_) {
    startError_ = GetLastError();
    return;
  }
  id_ = GetProcessId(process_);
  // Every program these tests start is a setup: in the runs of the shipped flavour it must
  // really be the 32-bit one under WoW64. (Other runs may start it on purpose, as the
  // long-path test does beside the 64-bit one.)
  if (SetupRunsAsWow64()) {
    EXPECT_TRUE(IsWow64Program(process_)) << Utf8(exe);
  }
}

// Asks only for the rights that Wait, Running and Kill need. If the open fails, process_ stays
// null and a later Wait records a failure instead of waiting.
TestProcess TestProcess::Attach(DWORD processId) {
  TestProcess attached;
  attached.process_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                  FALSE, processId);
  if (attached.process_) attached.id_ = processId;
  return attached;
}

// Leaves the source with a null handle and id 0, so its destructor neither kills nor closes the
// process that was moved out.
TestProcess::TestProcess(TestProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      id_(std::exchange(other.id_, 0)),
      startError_(other.startError_) {}

// Kills and closes the process this object already holds before taking over the other one, so the
// old process is not leaked.
TestProcess& TestProcess::operator=(TestProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    if (process_) CloseHandle(process_);
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
    startError_ = other.startError_;
  }
  return *this;
}

// A setup that is still running is terminated with exit code 99, so it cannot outlive its test and
// keep files or keys in use.
TestProcess::~TestProcess() {
  Kill();
  if (process_) CloseHandle(process_);
}

// Returns STILL_ACTIVE both on timeout and when there is no process, so comparisons against
// expected codes such as 0 or 3010 fail visibly.
DWORD TestProcess::Wait(DWORD ms) const {
  // A process that never started must not read as one that hangs.
  if (!process_) ADD_FAILURE() << "the process did not start: error " << startError_;
  if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

bool TestProcess::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Waits up to 5000 ms after terminating, so the process is normally gone before the handle is
// closed and the caller cleans up.
void TestProcess::Kill() {
  if (!Running()) return;
  TerminateProcess(process_, 99);
  WaitForSingleObject(process_, 5000);
}

// Polls every 50 ms and checks once more after the deadline, so ms = 0 still evaluates the
// condition once.
bool WaitUntil(const std::function<bool()>& condition, DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (GetTickCount64() < deadline) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

// Accepts a window only when it is visible and has a child with id 1005; MatchMessageBox uses the
// same id to tell the setup dialog apart from a message box.
HWND WaitForSetupDialog(const std::wstring& title, DWORD ms) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        HWND window = FindWindowW(L"#32770", title.c_str());
        // FindWindow can answer before the controls exist.
        if (window && IsWindowVisible(window) && GetDlgItem(window, 1005)) found = window;
        return found != nullptr;
      },
      ms);
  return found;
}

namespace {

// Carries the search through EnumWindows' LPARAM; caption points to the caller's string, which
// lives for the whole search.
struct BoxSearch {
  DWORD processId;
  const std::wstring* caption;
  HWND found;
};

// Returning TRUE lets the enumeration go on; returning FALSE stops it at the first window that
// passes every test.
BOOL CALLBACK MatchMessageBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<BoxSearch*>(data);
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (std::wcscmp(className, L"#32770") != 0) return TRUE;
  if (WindowProcessId(window) != search->processId) return TRUE;
  if (WindowText(window) != *search->caption) return TRUE;
  // The setup dialog shares the class and may share the caption; it has no message text.
  if (!GetDlgItem(window, kMessageBoxTextId) || GetDlgItem(window, 1005)) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

// Each poll enumerates every top-level window again, and once found is set it stays set.
HWND WaitForMessageBox(DWORD processId, const std::wstring& caption, DWORD ms) {
  BoxSearch search{processId, &caption, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(MatchMessageBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      ms);
  return search.found;
}

std::wstring MessageBoxText(HWND box) { return ItemText(box, kMessageBoxTextId); }

// The buffer holds 511 characters plus the terminator, so longer text is cut off. When the window
// hangs, the send gives up after 5000 ms and the result is an empty string.
std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  // Across processes GetWindowText does not send WM_GETTEXT; ask explicitly.
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, nullptr);
  return text;
}

std::wstring ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? WindowText(item) : std::wstring();
}

// Reads the control's own WS_VISIBLE style rather than calling IsWindowVisible, so a control
// counts as shown even while its dialog is hidden.
bool ItemVisible(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool ItemEnabled(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item && IsWindowEnabled(item);
}

// Sends BM_CLICK with a timeout, so a hung dialog cannot block the test. The result is ignored,
// and a missing control makes the call do nothing.
void Click(HWND dialog, int id) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

DWORD WindowProcessId(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  return id;
}

// Every instance gets a fresh GUID subkey, so concurrent runs and tests never share marks.
ScratchKey::ScratchKey() : subKey_(L"SOFTWARE\\ZelvaneScenarioTests\\" + NewGuid()) {}

ScratchKey::~ScratchKey() {
  HKEY parent;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZelvaneScenarioTests", 0,
                    KEY_ALL_ACCESS | kView32, &parent) == ERROR_SUCCESS) {
    // The text after the last backslash is the GUID part, which names the subkey relative to the
    // parent that was just opened.
    RegDeleteTreeW(parent, subKey_.substr(subKey_.rfind(L'\\') + 1).c_str());
    RegCloseKey(parent);
    // Only when no other run still has a key there.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZelvaneScenarioTests", kView32, 0);
  }
}

// Returns an empty string when the key or value is missing or the value is not REG_SZ; exists
// tells an empty value apart from an absent one. Passing the buffer size less one character keeps
// the data terminated even when the stored string lacks a terminator. Values longer than 1023
// characters fail the query and read as absent.
std::wstring ScratchKey::Read(const std::wstring& name, bool* exists) const {
  if (exists) *exists = false;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey_.c_str(), 0, KEY_QUERY_VALUE | kView32, &key) !=
      ERROR_SUCCESS) {
    return L"";
  }
  wchar_t data[1024] = {};
  DWORD bytes = sizeof(data) - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return L"";
  if (exists) *exists = true;
  return data;
}

bool ScratchKey::Has(const std::wstring& name) const {
  bool exists = false;
  Read(name, &exists);
  return exists;
}

// The script runs cmd.exe to echo the expanded $(srcroot) into file; the &gt; becomes the output
// redirect once the XML is unescaped, and Wait makes the list continue only after the file is
// written.
std::string PackageDirMarkXml(const std::wstring& file) {
  return "<StartProcess Src=\"$(sys)\\cmd.exe\" CmdLine=\"/c echo $(srcroot)&gt; &quot;" +
         XmlEscape(Utf8(file)) + "&quot;\" Silent=\"true\" Wait=\"true\"/>";
}

// Strips the trailing CR, LF and spaces that echo leaves behind. A missing file gives an empty
// string.
std::wstring PackageDirMark(const std::wstring& file) {
  std::string bytes;
  if (!ReadBytes(file, &bytes)) return L"";
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' ')) {
    bytes.pop_back();
  }
  return FromUtf8(bytes);
}

// Key64="false" pairs with the 32-bit view that ScratchKey::Read opens. The name and data are
// escaped because they land inside attribute values.
std::string AddValueXml(const ScratchKey& key, const std::string& name, const std::string& data) {
  return "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + XmlEscape(Utf8(key.subKey())) +
         "\" ValueName=\"" + XmlEscape(name) + "\" ValueType=\"REG_SZ\" ValueData=\"" +
         XmlEscape(data) + "\" Key64=\"false\"/>";
}

// Creates the entry if it is missing. The size counts the terminator: L"1.2" is 4 characters,
// which makes 8 bytes.
bool WriteInstalledVersion(const std::wstring& productCode, const std::wstring& version) {
  HKEY key;
  const std::wstring subKey = kUninstallRoot + productCode;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kView32,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status =
      RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// Tests only that the key exists; its values are not read.
bool UninstallEntryExists(const std::wstring& productCode) {
  HKEY key;
  const std::wstring subKey = kUninstallRoot + productCode;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | kView32, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Deletes the whole entry with its subkeys; when the root cannot be opened, nothing happens and
// nothing is reported.
void RemoveUninstallEntry(const std::wstring& productCode) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRoot, 0, KEY_ALL_ACCESS | kView32, &key) ==
      ERROR_SUCCESS) {
    RegDeleteTreeW(key, productCode.c_str());
    RegCloseKey(key);
  }
}

std::vector<std::wstring> UninstallCopies() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::vector<std::wstring> found;
  // Each copy lies in a folder of its own; a folder left without its copy counts too.
  WIN32_FIND_DATAW data;
  // The path from GetTempPathW ends in a backslash, so names are appended directly.
  HANDLE find = FindFirstFileW((std::wstring(temp) + L"ZelvaneUninstall_*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring folder = std::wstring(temp) + data.cFileName;
    WIN32_FIND_DATAW inner;
    HANDLE copies = FindFirstFileW((folder + L"\\Uninstallation_*.exe").c_str(), &inner);
    if (copies == INVALID_HANDLE_VALUE) {
      found.push_back(folder);
      continue;
    }
    do found.push_back(folder + L"\\" + inner.cFileName);
    while (FindNextFileW(copies, &inner));
    FindClose(copies);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

// Compares only the part after the last backslash, ignoring case, so "SETUP.EXE" matches
// L"setup.exe".
std::vector<DWORD> ProcessesNamed(const std::wstring& fileName) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const wchar_t* name = entry.szExeFile;
    if (const wchar_t* slash = std::wcsrchr(name, L'\\')) name = slash + 1;
    if (_wcsicmp(name, fileName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// Escapes the four characters that could break the double-quoted attributes and element text built
// here, for example "a<b" becomes "a&lt;b". The apostrophe is left as it is.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Utf8(const std::wstring& text) { return ToUtf8(text); }

}  // namespace zelvane::testing
