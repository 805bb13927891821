// Test support: taking a snapshot of the machine state named by a request, and the
// difference between two snapshots (MachineSnapshot.h).
#include "support/MachineSnapshot.h"

#include <mstask.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <taskschd.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/ComScope.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

namespace {

// Task Scheduler 2.0 identifiers, spelled out so that no import library is needed for them.
constexpr CLSID kTaskService2Class = {0x0F87369F, 0xA4E5, 0x4CFC,
                                      {0xBD, 0x3E, 0x73, 0xE6, 0x15, 0x45, 0x72, 0xDD}};
// Passed with kTaskService2Class to CoCreateInstance in TakeTasks, so the created object is asked
// for the interface that ComRef<ITaskService> holds.
constexpr IID kTaskService2Iid = {0x2FABA4C7, 0x4DA9, 0x4013,
                                  {0x96, 0x97, 0x20, 0xCC, 0x3F, 0xD4, 0x0F, 0x85}};

// Absent things are not problems: they are simply not in the snapshot.
bool MeansAbsent(DWORD error) {
  // Callers check this after opening a file, folder, key or store. These two codes make the thing
  // drop silently from the snapshot; any other code becomes a problem line.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Win32 and registry status codes render as "(error 5)". The 32-byte buffer holds any unsigned
// long in decimal.
std::string ErrorText(unsigned long error) {
  char text[32];
  std::snprintf(text, sizeof(text), "(error %lu)", error);
  return text;
}

// Writes two upper-case hex digits per byte, high nibble first: bytes 0A FF give "0AFF". Used for
// certificate thumbprints and short registry data.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// Always 16 zero-padded hex digits after the prefix. Equal hashes therefore give equal texts, and
// facets can be compared as plain strings.
std::string Hash64Text(uint64_t hash) {
  char text[32];
  std::snprintf(text, sizeof(text), "xxh64 %016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Text as a reader wants it in one line: quoted, control characters escaped.
std::string Quoted(const std::wstring& text) {
  // Works on the UTF-8 bytes, so multi-byte characters pass through unchanged, since all their
  // bytes are 0x80 or above. Only bytes below 0x20 become \xNN, so a tab gives \x09. Quotes and
  // backslashes get a backslash before them.
  std::string out = "\"";
  for (const char c : ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// ---- Folder trees

std::string AttributeText(DWORD attributes) {
  // Only these four bits are reported, in this fixed order, joined by spaces: READONLY plus HIDDEN
  // gives "read-only hidden". With none of them set the text is "none", so the facet is never
  // empty.
  static const std::pair<DWORD, const char*> kShown[] = {
      {FILE_ATTRIBUTE_READONLY, "read-only"},
      {FILE_ATTRIBUTE_HIDDEN, "hidden"},
      {FILE_ATTRIBUTE_SYSTEM, "system"},
      {FILE_ATTRIBUTE_REPARSE_POINT, "link"},
  };
  // The archive bit and the like change with every write and copy: not a difference a
  // user would see.
  std::string out;
  for (const auto& shown : kShown) {
    if (attributes & shown.first) out += (out.empty() ? "" : " ") + std::string(shown.second);
  }
  return out.empty() ? "none" : out;
}

// The content's hash, or false with the error.
bool HashFile(const std::wstring& path, std::string* hash, DWORD* error) {
  // Opened with all three share modes so that a file another process holds open can still be
  // hashed.
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  // Hashes the file in 64 KiB pieces with seed 0, so memory use does not grow with file size.
  // Registry data and task XML below use the same seed.
  XXH64_state_t state;
  XXH64_reset(&state, 0);
  std::vector<char> buffer(1 << 16);
  DWORD read = 0;
  bool ok = true;
  // The loop stops when ReadFile fails (ok is false and the error is kept) or when it returns zero
  // bytes at end of file. An empty file hashes the empty input.
  while ((ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr) != FALSE) &&
         read > 0) {
    XXH64_update(&state, buffer.data(), read);
  }
  if (!ok) *error = GetLastError();
  CloseHandle(file);
  // The hash is written only on success. On failure *hash is left untouched and the caller records
  // "unreadable".
  if (ok) *hash = Hash64Text(XXH64_digest(&state));
  return ok;
}

// Each file becomes one entry with size, attributes and content facets. An unreadable file still
// appears, with content "unreadable" and a problem line, so it is not mistaken for an absent file.
void AddFile(const std::wstring& path, DWORD attributes, uint64_t size, MachineSnapshot* out) {
  SnapshotEntry& entry = out->Add("file", path);
  entry.facets["size"] = std::to_string(size);
  entry.facets["attributes"] = AttributeText(attributes);
  std::string hash;
  DWORD error = 0;
  if (HashFile(path, &hash, &error)) {
    entry.facets["content"] = hash;
  } else {
    entry.facets["content"] = "unreadable";
    out->AddProblem("cannot read file " + ToUtf8(path) + " " + ErrorText(error));
  }
}

void WalkFolder(const std::wstring& folder, int depth, MachineSnapshot* out) {
  WIN32_FIND_DATAW data;
  // ERROR_FILE_NOT_FOUND or ERROR_NO_MORE_FILES here means an empty listing, not a problem. Any
  // other code is reported, and the folder's children are skipped.
  HANDLE find = FindFirstFileW(ExtendedLengthPath(folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
      out->AddProblem("cannot list folder " + ToUtf8(folder) + " " + ErrorText(error));
    }
    return;
  }
  do {
    const std::wstring name = data.cFileName;
    // In a do-while, continue jumps to the FindNextFileW condition, so the dot entries are skipped
    // without ending the loop.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->Add("folder", path).facets["attributes"] = AttributeText(data.dwFileAttributes);
      // A link may lead back up the tree: its target is not walked.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      // Depth counts folders below the root passed from TakeTree, which starts at 0. Past 256 the
      // folder itself is listed, its contents are not, and a problem is recorded.
      if (depth > 256) {
        out->AddProblem("folders nested too deep below " + ToUtf8(path));
        continue;
      }
      WalkFolder(path, depth + 1, out);
    } else {
      // The size is built from the listing's two 32-bit halves: high 1 and low 5 give 4294967301.
      AddFile(path, data.dwFileAttributes,
              (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, out);
    }
  } while (FindNextFileW(find, &data));
  // Read straight after the last FindNextFileW failed. Any code other than ERROR_NO_MORE_FILES
  // means the listing stopped early and may be incomplete.
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    out->AddProblem("listing of folder " + ToUtf8(folder) + " ended " + ErrorText(error));
  }
}

// Takes the root by value because it trims it. Trailing separators are dropped only while more
// than three characters remain: "C:\Data\" becomes "C:\Data", but "C:\" keeps its backslash.
void TakeTree(std::wstring root, MachineSnapshot* out) {
  while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A missing root adds neither an entry nor a problem, so a snapshot taken before an install
  // simply lacks it. A root that is a file is recorded as a single file entry.
  if (!GetFileAttributesExW(ExtendedLengthPath(root).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (!MeansAbsent(error)) out->AddProblem("cannot see " + ToUtf8(root) + " " + ErrorText(error));
    return;
  }
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    AddFile(root, data.dwFileAttributes,
            (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, out);
    return;
  }
  out->Add("folder", root).facets["attributes"] = AttributeText(data.dwFileAttributes);
  if (root.back() == L'\\') root.pop_back();  // a drive's root: "C:" + "\name"
  WalkFolder(root, 0, out);
}

// ---- Registry

std::wstring RootName(HKEY root) {
  // Every entry path starts with one of these short names. Any other handle is shown by its
  // numeric value.
  if (root == HKEY_LOCAL_MACHINE) return L"HKLM";
  if (root == HKEY_CURRENT_USER) return L"HKCU";
  if (root == HKEY_CLASSES_ROOT) return L"HKCR";
  if (root == HKEY_USERS) return L"HKU";
  if (root == HKEY_CURRENT_CONFIG) return L"HKCC";
  wchar_t text[32];
  swprintf(text, 32, L"HKEY(%p)", static_cast<void*>(root));
  return text;
}

// The suffix ends every key and value name, so the 64-bit and 32-bit views of one path stay
// separate entries. The 64-bit flag is checked first.
std::wstring ViewSuffix(REGSAM view) {
  if (view & KEY_WOW64_64KEY) return L" (64-bit view)";
  if (view & KEY_WOW64_32KEY) return L" (32-bit view)";
  return L"";
}

// A type outside this list, such as 8, shows as "type 8".
std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "type " + std::to_string(type);
  }
}

// The division drops an odd trailing byte. DataText calls this only with an even size.
std::wstring WideOf(const std::vector<uint8_t>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
  return text;
}

// The data as a reader wants it; equal texts mean equal data.
std::string DataText(DWORD type, const std::vector<uint8_t>& data) {
  // A REG_DWORD shows in hex and in decimal: bytes 01 00 00 00 give "0x00000001 (1)". A DWORD or
  // QWORD of the wrong size falls through to the hex form, so odd data stays visible.
  char number[64];
  if (type == REG_DWORD && data.size() == 4) {
    uint32_t value;
    memcpy(&value, data.data(), 4);
    std::snprintf(number, sizeof(number), "0x%08X (%u)", value, value);
    return number;
  }
  if (type == REG_QWORD && data.size() == 8) {
    uint64_t value;
    memcpy(&value, data.data(), 8);
    std::snprintf(number, sizeof(number), "0x%016llX (%llu)",
                  static_cast<unsigned long long>(value), static_cast<unsigned long long>(value));
    return number;
  }
  if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && data.size() % 2 == 0) {
    std::wstring text = WideOf(data);
    // The terminators are how the text is stored, shown only when they are not the usual.
    const size_t usual = type == REG_MULTI_SZ ? 2 : 1;
    size_t nulls = 0;
    // Example: a REG_SZ stored as a, b, NUL gives the text ab and one NUL, which is the usual
    // count, so the result is just "ab". A REG_SZ with no NUL would get "(0 terminating NULs)".
    while (!text.empty() && text.back() == L'\0') {
      text.pop_back();
      ++nulls;
    }
    std::string out;
    if (type == REG_MULTI_SZ) {
      out = "[";
      size_t start = 0;
      // The loop runs one step past the end so that the last string is emitted. Data x NUL y NUL
      // NUL leaves the text x NUL y, which gives ["x", "y"]. Empty strings in the middle survive
      // as "".
      for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'\0') {
          out += (start == 0 ? "" : ", ") + Quoted(text.substr(start, i - start));
          start = i + 1;
        }
      }
      out += "]";
      // Without this, an empty list would print [""] from the loop's final pass.
      if (text.empty()) out = "[]";
    } else {
      out = Quoted(text);
    }
    if (nulls != usual) out += " (" + std::to_string(nulls) + " terminating NULs)";
    return out;
  }
  // Other types, and strings of odd byte length, show as hex. Beyond 32 bytes only the first 32
  // are shown, along with the size and a hash of all the bytes, so a change past byte 32 still
  // changes the text.
  constexpr size_t kShownBytes = 32;
  if (data.size() <= kShownBytes) return "hex:" + Hex(data.data(), data.size());
  return "hex:" + Hex(data.data(), kShownBytes) + "... (" + std::to_string(data.size()) +
         " bytes, " + Hash64Text(XXH64(data.data(), data.size(), 0)) + ")";
}

// Records the key, then its values, then recurses into its subkeys with the same view and suffix.
// Subkey names are all gathered before any is opened, so the enumeration indexes are not disturbed
// by the recursive walks.
void WalkKey(HKEY key, const std::wstring& path, const std::wstring& suffix, REGSAM view,
             int depth, MachineSnapshot* out) {
  out->Add("key", path + suffix);
  // The longest name and data sizes set the buffer sizes below. The +2 leaves room for
  // terminators.
  DWORD subKeys = 0, longestSubKey = 0, values = 0, longestName = 0, longestData = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longestSubKey,
                                    nullptr, &values, &longestName, &longestData, nullptr,
                                    nullptr);
  if (status != ERROR_SUCCESS) {
    out->AddProblem("cannot read key " + ToUtf8(path + suffix) + " " + ErrorText(status));
    return;
  }
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(longestName + 2);
    std::vector<uint8_t> data(longestData + 2);
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(),
                           &dataLength);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // ERROR_MORE_DATA comes when either buffer is too short. Both limits then grow, the name to at
    // least 16384 characters, and --i with continue retries the same index with new buffers.
    if (status == ERROR_MORE_DATA) {
      // Grown since it was measured: measured again for this value.
      longestName = std::max<DWORD>(longestName * 2, 16384);
      longestData = std::max<DWORD>(longestData * 2, dataLength);
      --i;
      continue;
    }
    if (status != ERROR_SUCCESS) {
      out->AddProblem("cannot read values of " + ToUtf8(path + suffix) + " " + ErrorText(status));
      break;
    }
    // dataLength is the real size, so trimming to it keeps DataText from seeing spare bytes. An
    // empty value name is the key's default value and is listed as "(default)".
    data.resize(dataLength);
    const std::wstring valueName(name.data(), nameLength);
    SnapshotEntry& entry =
        out->Add("value", path + L"\\" + (valueName.empty() ? L"(default)" : valueName) + suffix);
    entry.facets["type"] = TypeName(type);
    entry.facets["data"] = DataText(type, data);
  }
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    // At least 256 characters, room for any registry key name. Any status other than end of list
    // stops the listing and is recorded.
    std::vector<wchar_t> name(std::max<DWORD>(longestSubKey + 2, 256));
    DWORD nameLength = static_cast<DWORD>(name.size());
    status = RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      out->AddProblem("cannot list keys of " + ToUtf8(path + suffix) + " " + ErrorText(status));
      break;
    }
    children.emplace_back(name.data(), nameLength);
  }
  for (const std::wstring& child : children) {
    const std::wstring childPath = path + L"\\" + child;
    // Depth is 0 for the requested key. Subkeys below depth 512 are named in a problem rather than
    // walked.
    if (depth > 512) {
      out->AddProblem("keys nested too deep below " + ToUtf8(childPath + suffix));
      continue;
    }
    HKEY childKey = nullptr;
    // KEY_READ is combined with the view so that each child opens in the same 32-bit or 64-bit
    // view as its parent. A child that is absent by MeansAbsent is skipped without a problem.
    status = RegOpenKeyExW(key, child.c_str(), 0, KEY_READ | view, &childKey);
    if (status != ERROR_SUCCESS) {
      if (!MeansAbsent(status)) {
        out->AddProblem("cannot open key " + ToUtf8(childPath + suffix) + " " + ErrorText(status));
      }
      continue;
    }
    WalkKey(childKey, childPath, suffix, view, depth + 1, out);
    // Each child handle is closed only after its whole subtree is walked. The caller closes the
    // handle it passed in.
    RegCloseKey(childKey);
  }
}

void TakeRegistryTree(const SnapshotRequest::RegistryTree& tree, MachineSnapshot* out) {
  std::wstring subKey = tree.subKey;
  while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
  const std::wstring path = RootName(tree.root) + (subKey.empty() ? L"" : L"\\" + subKey);
  const std::wstring suffix = ViewSuffix(tree.view);
  HKEY key = nullptr;
  const LSTATUS status =
      RegOpenKeyExW(tree.root, subKey.c_str(), 0, KEY_READ | tree.view, &key);
  if (status != ERROR_SUCCESS) {
    if (!MeansAbsent(status)) {
      out->AddProblem("cannot open key " + ToUtf8(path + suffix) + " " + ErrorText(status));
    }
    return;
  }
  WalkKey(key, path, suffix, tree.view, 0, out);
  RegCloseKey(key);
}

// ---- Scheduled tasks

std::wstring TakeBstr(BSTR text) {
  // Takes ownership and frees the BSTR. SysStringLen keeps embedded NULs, and a null BSTR gives an
  // empty string.
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
  SysFreeString(text);
  return out;
}

std::wstring TakeCoText(LPWSTR text) {
  // Copies the task-memory string and then frees it; a null pointer gives an empty string.
  std::wstring out = text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

// The task as registered through the 2.0 interfaces: its XML, or false when there is none.
bool RegisteredTaskXml(ITaskFolder* root, const std::wstring& name, std::wstring* xml,
                       HRESULT* failure) {
  // Not-found codes return false without a failure; other lookup errors set *failure and return
  // false. A task that exists but whose XML cannot be read still counts as registered, with the
  // XML "unreadable".
  BSTR path = SysAllocString(name.c_str());
  ComRef<IRegisteredTask> task;
  HRESULT hr = root->GetTask(path, task.typed());
  SysFreeString(path);
  if (FAILED(hr)) {
    if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) &&
        hr != HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
      *failure = hr;
    }
    return false;
  }
  BSTR text = nullptr;
  hr = task->get_Xml(&text);
  if (FAILED(hr)) {
    *failure = hr;
    *xml = L"unreadable";
  } else {
    *xml = TakeBstr(text);
  }
  return true;
}

// A 1.0 work item's settings, one line, or false when there is no such item.
bool WorkItemText(ITaskScheduler* scheduler, const std::wstring& name, std::string* text,
                  HRESULT* failure) {
  ComRef<ITask> task;
  // Only ERROR_FILE_NOT_FOUND counts as absent here. Each getter below that fails contributes "?"
  // so the line keeps its shape, and value is reset to null before each call.
  HRESULT hr = scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.typed()));
  if (FAILED(hr)) {
    if (hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) *failure = hr;
    return false;
  }
  LPWSTR value = nullptr;
  std::string out;
  out += "program " + Quoted(SUCCEEDED(task->GetApplicationName(&value)) ? TakeCoText(value) : L"?");
  value = nullptr;
  out += ", parameters " + Quoted(SUCCEEDED(task->GetParameters(&value)) ? TakeCoText(value) : L"?");
  value = nullptr;
  out += ", folder " + Quoted(SUCCEEDED(task->GetWorkingDirectory(&value)) ? TakeCoText(value) : L"?");
  value = nullptr;
  out += ", comment " + Quoted(SUCCEEDED(task->GetComment(&value)) ? TakeCoText(value) : L"?");
  DWORD flags = 0;
  char number[160];
  if (SUCCEEDED(task->GetFlags(&flags))) {
    std::snprintf(number, sizeof(number), ", flags 0x%lX", static_cast<unsigned long>(flags));
    out += number;
  }
  WORD triggers = 0;
  if (SUCCEEDED(task->GetTriggerCount(&triggers))) {
    for (WORD i = 0; i < triggers; ++i) {
      ComRef<ITaskTrigger> trigger;
      TASK_TRIGGER t = {};
      t.cbTriggerSize = sizeof(t);
      // A trigger that cannot be fetched or read shows as "trigger ?", so the number of triggers
      // stays visible.
      if (FAILED(task->GetTrigger(i, trigger.typed())) || FAILED(trigger->GetTrigger(&t))) {
        out += ", trigger ?";
        continue;
      }
      // Type, start, duration, interval and flags all go into the text, so a change to any of them
      // changes the work item facet.
      std::snprintf(number, sizeof(number),
                    ", trigger type %d from %04u-%02u-%02u %02u:%02u for %lu min every %lu min "
                    "flags 0x%lX",
                    static_cast<int>(t.TriggerType), t.wBeginYear, t.wBeginMonth, t.wBeginDay,
                    t.wStartHour, t.wStartMinute, static_cast<unsigned long>(t.MinutesDuration),
                    static_cast<unsigned long>(t.MinutesInterval),
                    static_cast<unsigned long>(t.rgFlags));
      out += number;
    }
  }
  *text = out;
  return true;
}

// Line breaks and the indentation after them dropped.
std::string OneLine(const std::string& text) {
  // Each CR or LF is dropped and starts a run in which spaces and tabs are dropped too, until the
  // next other character. So "<a>", a line break, two spaces and "<b>" become "<a><b>". Spaces
  // inside a line are kept.
  std::string out;
  bool lineStart = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      lineStart = true;
    } else if (!(lineStart && (c == ' ' || c == '\t'))) {
      lineStart = false;
      out.push_back(c);
    }
  }
  return out;
}

// Shows the HRESULT as upper-case hex, zero-padded to eight digits, in parentheses.
std::string HresultText(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof(text), "(0x%08lX)", static_cast<unsigned long>(hr));
  return text;
}

// Both scheduler interfaces are tried, and either may be missing; each missing one gives one
// problem, not one per task. The ComRef locals are declared after com, so they are released before
// the apartment scope ends.
void TakeTasks(const std::vector<std::wstring>& names, MachineSnapshot* out) {
  ScopedComApartment com;
  if (!com.usable()) {
    out->AddProblem("no COM for the scheduled tasks " + HresultText(com.result()));
    return;
  }
  ComRef<ITaskService> service;
  ComRef<ITaskFolder> root;
  HRESULT hr = CoCreateInstance(kTaskService2Class, nullptr, CLSCTX_INPROC_SERVER,
                                kTaskService2Iid, service.out());
  if (SUCCEEDED(hr)) {
    VARIANT none;
    VariantInit(&none);
    // Empty VARIANTs connect to the local machine as the current user.
    hr = service->Connect(none, none, none, none);
  }
  if (SUCCEEDED(hr)) {
    BSTR path = SysAllocString(L"\\");
    hr = service->GetFolder(path, root.typed());
    SysFreeString(path);
  }
  if (FAILED(hr)) out->AddProblem("no Task Scheduler 2.0 " + HresultText(hr));

  ComRef<ITaskScheduler> scheduler;
  hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                        scheduler.out());
  if (FAILED(hr)) out->AddProblem("no Task Scheduler 1.0 " + HresultText(hr));

  for (const std::wstring& name : names) {
    std::wstring xml;
    std::string workItem;
    HRESULT failure = S_OK;
    // root stays null if any 2.0 step failed, and then only the 1.0 interface is asked. Both
    // lookups write the same failure variable, so when both fail only the later code is reported.
    const bool registered = root.get() && RegisteredTaskXml(root.get(), name, &xml, &failure);
    const bool scheduled = scheduler.get() && WorkItemText(scheduler.get(), name, &workItem, &failure);
    if (FAILED(failure)) {
      out->AddProblem("cannot read task " + ToUtf8(name) + " " + HresultText(failure));
    }
    // A task known to neither interface is left out, so a task absent in both snapshots never
    // appears.
    if (!registered && !scheduled) continue;
    SnapshotEntry& entry = out->Add("task", name);
    // Hashes the XML as its UTF-16 bytes, two per character, so any edit changes this short facet.
    entry.facets["definition"] = registered ? Hash64Text(XXH64(xml.data(), xml.size() * 2, 0)) : "none";
    entry.facets["work item"] = scheduled ? workItem : "none";
    // The XML is long; a reader who needs it finds it in the listing, on one line.
    if (registered) entry.note = OneLine(ToUtf8(xml));
  }
}

// ---- Certificate stores

std::wstring LocationName(DWORD location) {
  // These names start certificate entry paths, such as LocalMachine\ROOT\<thumbprint>; other
  // locations show in hex.
  if (location == CERT_SYSTEM_STORE_CURRENT_USER) return L"CurrentUser";
  if (location == CERT_SYSTEM_STORE_LOCAL_MACHINE) return L"LocalMachine";
  wchar_t text[32];
  swprintf(text, 32, L"Location 0x%lX", static_cast<unsigned long>(location));
  return text;
}

void TakeCertStore(const SnapshotRequest::CertStore& request, MachineSnapshot* out) {
  const std::wstring storePath = LocationName(request.location) + L"\\" + request.name;
  // CERT_STORE_OPEN_EXISTING_FLAG means a missing store is not created by the snapshot. Such a
  // store fails to open, and if the error counts as absent under MeansAbsent it adds nothing.
  HCERTSTORE store = CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      request.location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG,
      request.name.c_str());
  if (store == nullptr) {
    const DWORD error = GetLastError();
    if (!MeansAbsent(error)) {
      out->AddProblem("cannot open certificate store " + ToUtf8(storePath) + " " +
                      ErrorText(error));
    }
    return;
  }
  PCCERT_CONTEXT cert = nullptr;
  // Passing the previous context back lets CertEnumCertificatesInStore release it and return the
  // next one. The loop ends on null, so no context is left to free, even after the continue below.
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    uint8_t thumbprint[20];
    DWORD size = sizeof(thumbprint);
    if (!CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, thumbprint, &size)) {
      out->AddProblem("no thumbprint for a certificate in " + ToUtf8(storePath) + " " +
                      ErrorText(GetLastError()));
      continue;
    }
    // The SHA-1 thumbprint, 40 hex digits, names the entry, so the same certificate in the same
    // store matches across snapshots. The subject is only a note.
    SnapshotEntry& entry =
        out->Add("certificate", storePath + L"\\" + FromUtf8(Hex(thumbprint, size)));
    wchar_t subject[512] = {};
    CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, subject, 512);
    entry.note = ToUtf8(subject);
  }
  CertCloseStore(store, 0);
}

// Puts the name first, then a NUL, then the kind, so the map sorts by name. NUL sorts below the
// backslash, so key HKLM\A ("HKLM\A" NUL "key") sorts before its values such as HKLM\A\v.
std::string Key(const std::string& kind, const std::string& name) { return name + '\0' + kind; }

}  // namespace

// ---- Request helpers

void SnapshotRequest::AddRegistryBothViews(HKEY root, const std::wstring& subKey) {
  // Adds two requests for one path, one per view; their suffixes keep the entries apart.
  registry.push_back({root, subKey, KEY_WOW64_64KEY});
  registry.push_back({root, subKey, KEY_WOW64_32KEY});
}

void SnapshotRequest::AddTrustedSiteMaps() {
  const std::wstring settings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // Three places under Internet Settings, each read once under HKCU and twice under HKLM.
  for (const wchar_t* place : {L"\\ZoneMap\\Domains", L"\\ZoneMap\\EscDomains", L"\\Zones\\2"}) {
    // The user's software key is one for both kinds of program.
    registry.push_back({HKEY_CURRENT_USER, settings + place, KEY_WOW64_64KEY});
    AddRegistryBothViews(HKEY_LOCAL_MACHINE, settings + place);
  }
}

void SnapshotRequest::AddShortcutFolders(const std::wstring& subFolder) {
  for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
                    CSIDL_DESKTOPDIRECTORY}) {
    // A folder whose path cannot be found is skipped without a problem. A non-empty subFolder is
    // appended after a backslash.
    wchar_t path[MAX_PATH] = {};
    // The kind of path the product's shortcut action writes to.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path))) continue;
    folders.push_back(subFolder.empty() ? std::wstring(path) : std::wstring(path) + L"\\" + subFolder);
  }
}

void SnapshotRequest::AddProductCertificateStores() {
  // Asks for one current-user store and three local-machine stores.
  certificateStores.push_back({CERT_SYSTEM_STORE_CURRENT_USER, L"MY"});
  for (const wchar_t* name : {L"ROOT", L"TRUST", L"CA"}) {
    certificateStores.push_back({CERT_SYSTEM_STORE_LOCAL_MACHINE, name});
  }
}

// ---- MachineSnapshot

MachineSnapshot MachineSnapshot::Take(const SnapshotRequest& request) {
  // Takes folder trees, then registry trees, tasks and certificate stores, all adding entries and
  // problems to one snapshot. With foldersWithRedirectionOff the scope object lives across every
  // TakeTree call and ends before the registry is read.
  MachineSnapshot snapshot;
  if (!request.folders.empty()) {
    if (request.foldersWithRedirectionOff) {
      ScopedFsRedirectionOff off;
      for (const std::wstring& folder : request.folders) TakeTree(folder, &snapshot);
    } else {
      for (const std::wstring& folder : request.folders) TakeTree(folder, &snapshot);
    }
  }
  for (const auto& tree : request.registry) TakeRegistryTree(tree, &snapshot);
  if (!request.tasks.empty()) TakeTasks(request.tasks, &snapshot);
  for (const auto& store : request.certificateStores) TakeCertStore(store, &snapshot);
  return snapshot;
}

// Adding the same kind and name again returns the existing entry and keeps its facets and note.
SnapshotEntry& MachineSnapshot::Add(const std::string& kind, const std::wstring& name) {
  const std::string text = ToUtf8(name);
  SnapshotEntry& entry = entries_[Key(kind, text)];
  entry.kind = kind;
  entry.name = text;
  return entry;
}

const SnapshotEntry* MachineSnapshot::Find(const std::string& kind,
                                           const std::wstring& name) const {
  // Builds the same key that Add builds, so the name must match exactly, view suffix included.
  const auto found = entries_.find(Key(kind, ToUtf8(name)));
  return found == entries_.end() ? nullptr : &found->second;
}

// Writes one line per entry in key order: kind and name, then each facet as ", name value", then
// any note in brackets. Problems follow, each after "! ".
std::string MachineSnapshot::Listing() const {
  std::string out;
  for (const auto& item : entries_) {
    const SnapshotEntry& entry = item.second;
    out += entry.kind + " " + entry.name;
    for (const auto& facet : entry.facets) out += ", " + facet.first + " " + facet.second;
    if (!entry.note.empty()) out += " [" + entry.note + "]";
    out += "\n";
  }
  for (const std::string& problem : problems_) out += "! " + problem + "\n";
  return out;
}

// Walks both key-ordered entry maps in step. A key only in before prints "-", a key only in after
// prints "+", and a key in both prints "~" with the differing facets, or nothing if all match.
// Problems from both snapshots follow, tagged before or after.
std::string DifferencesBetween(const MachineSnapshot& before, const MachineSnapshot& after) {
  std::string out;
  // Notes go on added and removed lines, except for a task, whose note is its whole XML.
  auto noted = [](const SnapshotEntry& entry) {
    return entry.note.empty() || entry.kind == "task" ? std::string() : " (" + entry.note + ")";
  };
  const auto& was = before.entries();
  const auto& now = after.entries();
  auto a = was.begin();
  auto b = now.begin();
  while (a != was.end() || b != now.end()) {
    if (b == now.end() || (a != was.end() && a->first < b->first)) {
      out += "- " + a->second.kind + " " + a->second.name + noted(a->second) + "\n";
      ++a;
    } else if (a == was.end() || b->first < a->first) {
      out += "+ " + b->second.kind + " " + b->second.name + noted(b->second) + "\n";
      ++b;
    } else {
      std::string changes;
      std::set<std::string> facets;
      for (const auto& facet : a->second.facets) facets.insert(facet.first);
      for (const auto& facet : b->second.facets) facets.insert(facet.first);
      // Goes over the union of facet names, and a facet missing on one side compares as "none".
      // Example: size 3 then 5 gives "~ file C:\x.txt: size 3 -> 5".
      for (const std::string& facet : facets) {
        const auto old = a->second.facets.find(facet);
        const auto fresh = b->second.facets.find(facet);
        const std::string oldText = old == a->second.facets.end() ? "none" : old->second;
        const std::string newText = fresh == b->second.facets.end() ? "none" : fresh->second;
        if (oldText == newText) continue;
        changes += changes.empty() ? ": " : ", ";
        // A hash says nothing to a reader beyond that it changed.
        changes += facet == "content" || facet == "definition"
                       ? facet
                       : facet + " " + oldText + " -> " + newText;
      }
      if (!changes.empty()) out += "~ " + a->second.kind + " " + a->second.name + changes + "\n";
      ++a;
      ++b;
    }
  }
  for (const std::string& problem : before.problems()) out += "! before: " + problem + "\n";
  for (const std::string& problem : after.problems()) out += "! after: " + problem + "\n";
  return out;
}

}  // namespace zelvane::testing
