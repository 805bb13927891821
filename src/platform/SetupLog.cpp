// The log of one run (SetupLog.h): the file opened, each line appended as it is written.
#include "platform/SetupLog.h"

#include <windows.h>

#include <mutex>

#include "platform/EngineCodes.h"
#include "platform/LongPath.h"
#include "platform/NumberText.h"
#include "platform/PlatformServices.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

namespace {

struct LogState {
  std::mutex lock;
  bool active = false;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring path;
  std::string kept;  // lines written before the file has its name
  bool keeping = false;
  LogTime started{};
  std::string language = "en_us";
};

// The folder the setup was started in. The controller makes the temporary folder current
// before the command line is read, and a relative "/LOG=setup.log" means the starting one.
std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH * 4] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, folder);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(folder, n) : std::wstring();
}
const std::wstring g_startFolder = CurrentFolder();

LogState& State() {
  static LogState* state = new LogState();  // outlives the static destructors that log
  return *state;
}

LogTime Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
          now.wMilliseconds};
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The log is opened elevated at a path any user may have named, so it must be the file that
// path names and no other: not a link to one (a reparse point, or a Unix symbolic link under
// Wine, which shows no reparse point: the file's own final path then differs from its
// folder's path and its name), and not one of several names of a file (a hard link made to
// a file of the system). Otherwise the log's lines would be appended to that other file.
bool IsThePathsOwnFile(HANDLE file, const std::wstring& target) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof(tag)) &&
      (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks > 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  const size_t slash = target.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 >= target.size()) return false;
  // The folder may be reached through links (a drive letter, a junction): only the last
  // step, from the folder to the file, must be the plain name.
  std::wstring folder = target.substr(0, slash);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  ScopedHandle parent(CreateFileW(LongPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent.valid()) return false;
  std::wstring expected = UsualFormOfPath(FinalPathOf(parent.get()));
  const std::wstring actual = UsualFormOfPath(FinalPathOf(file));
  if (expected.empty() || actual.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  return SameText(expected + target.substr(slash + 1), actual);
}

// Caller holds the lock.
void OpenFile(LogState& state, const std::wstring& path) {
  if (path.empty()) return;
  std::wstring named = path;
  const bool rooted = (path.size() >= 2 && path[1] == L':') || path[0] == L'\\' || path[0] == L'/';
  if (!rooted && !g_startFolder.empty()) named = g_startFolder + L"\\" + path;
  const std::wstring target = FullPathOf(named);
  // Appends only: another process (the uninstall copy) may write the same file. An existing
  // file is opened as it is, without following a link; a new one is created only where no
  // name is (a dangling link is a name, and is refused).
  const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT;
  const LongPath longTarget(target);
  ScopedHandle file;
  for (int tries = 0; tries < 2 && !file.valid(); ++tries) {
    file.Reset(CreateFileW(longTarget.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
    if (file.valid() || GetLastError() != ERROR_FILE_NOT_FOUND) break;
    file.Reset(CreateFileW(longTarget.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr));
    if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!file.valid() || !IsThePathsOwnFile(file.get(), target)) return;
  state.file = file.Release();
  state.path = target;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(state.file, &size) && size.QuadPart == 0) {
    // Editors that guess the code page read a marked file as UTF-8.
    DWORD written = 0;
    WriteFile(state.file, "\xEF\xBB\xBF", 3, &written, nullptr);
  }
}

void WriteLocked(LogState& state, const std::string& line) {
  if (state.keeping) {
    state.kept += line;
    return;
  }
  if (state.file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(state.file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Format(LogState& state, LogMessage message,
                   std::initializer_list<std::string> arguments) {
  return FormatLogPattern(LogMessagePattern(message, state.language.c_str()), arguments);
}

LANGID LanguageIdOf(const std::string& key) {
  if (key == "zh_cn") return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  if (key == "zh_tw") return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
  return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

const char* EngineCodeName(uint32_t code) {
  switch (code) {
    case SETUP_E_OUT_OF_MEMORY: return "SETUP_E_OUT_OF_MEMORY";
    case SETUP_E_NO_DATA: return "SETUP_E_NO_DATA";
    case SETUP_E_BUFFER_TOO_SMALL: return "SETUP_E_BUFFER_TOO_SMALL";
    case SETUP_E_INVALID_ARG: return "SETUP_E_INVALID_ARG";
    case SETUP_E_NOT_FOUND: return "SETUP_E_NOT_FOUND";
    case SETUP_E_CANCELLED: return "SETUP_E_CANCELLED";
    case SETUP_E_NO_ATTRIBUTE: return "SETUP_E_NO_ATTRIBUTE";
    case SETUP_E_XML_PARSE: return "SETUP_E_XML_PARSE";
    case SETUP_E_NO_DESCRIPTION: return "SETUP_E_NO_DESCRIPTION";
    case SETUP_E_FAILED: return "SETUP_E_FAILED";
    default: return nullptr;
  }
}

}  // namespace

void StartSetupLog(const std::wstring& path) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.active) return;
  state.active = true;
  state.started = Now();
  if (path.empty()) {
    state.keeping = true;
  } else {
    OpenFile(state, path);
  }
}

void NameSetupLog(const std::wstring& name) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active || !state.keeping) return;
  state.keeping = false;
  wchar_t temp[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n > 0 && n < MAX_PATH) OpenFile(state, temp + DefaultLogFileName(name, state.started));
  WriteLocked(state, state.kept);
  state.kept.clear();
}

std::wstring SetupLogPath() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.file == INVALID_HANDLE_VALUE ? std::wstring() : state.path;
}

bool SetupLogActive() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.active;
}

void SetSetupLogLanguage(const char* languageKey) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.language = languageKey ? languageKey : "en_us";
}

void Log(LogMessage message, std::initializer_list<std::string> arguments) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active) return;
  WriteLocked(state, FormatLogLine(Now(), GetCurrentProcessId(), Format(state, message, arguments)));
}

std::string LogWord(LogMessage message) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return Format(state, message, {});
}

std::string ResultText(uint32_t code) {
  if (const char* name = EngineCodeName(code)) return name;
  std::string language;
  {
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Without a log nobody reads the text; the system's message tables are not cheap.
    if (!state.active) return std::string();
    language = state.language;
  }
  wchar_t text[512] = {};
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, code, LanguageIdOf(language), text, 512, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, text, 512, nullptr);
  std::string utf8 = Utf8FromWide(text);
  while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' ')) {
    utf8.pop_back();
  }
  if (utf8.empty()) return "?";
  return utf8;
}

void LogSystem() {
  if (!SetupLogActive()) return;
  // The version as the kernel knows it: the compatibility layer does not pretend here.
  RTL_OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!rtlGetVersion || rtlGetVersion(&version) != 0) version = {};
  std::string versionText = NumberText(version.dwMajorVersion) + "." +
                            NumberText(version.dwMinorVersion) + "." +
                            NumberText(version.dwBuildNumber);
  if (version.szCSDVersion[0]) versionText += " " + Utf8FromWide(version.szCSDVersion);
  const std::string language = NumberText(GetSystemDefaultLangID(), 4, 16);
  Log(LogMessage::kSystem,
      {versionText,
       LogWord(version.wProductType == VER_NT_WORKSTATION ? LogMessage::kWorkstation
                                                          : LogMessage::kServer),
       LogWord(IsSystem64Bit() ? LogMessage::kSystem64 : LogMessage::kSystem32), language,
       std::to_string(GetACP())});
}

void EndSetupLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.keeping) {
    // Never named (the run ended before the product was known): the kept lines still go out.
    state.keeping = false;
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n > 0 && n < MAX_PATH) OpenFile(state, temp + DefaultLogFileName(L"", state.started));
    WriteLocked(state, state.kept);
    state.kept.clear();
  }
  state.active = false;
  if (state.file != INVALID_HANDLE_VALUE) CloseHandle(state.file);
  state.file = INVALID_HANDLE_VALUE;
}

}  // namespace zelvane
