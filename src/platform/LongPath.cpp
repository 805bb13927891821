// Long paths (LongPath.h): the "\\?\" form of a path, its usual form again, and the full,
// final and module paths read from the system at whatever length they have.
#include "platform/LongPath.h"

namespace zelvane {

namespace {

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether the path names its place without the current folder or drive: "C:\..." or a
// UNC path. Any other one is as long as the folder it is relative to makes it.
bool IsFullyQualified(const std::wstring& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
  return path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
}

}  // namespace

std::wstring ExtendedFormOfFullPath(const std::wstring& fullPath) {
  if (StartsWith(fullPath, kExtendedPrefix) || StartsWith(fullPath, kDevicePrefix)) {
    return fullPath;
  }
  std::wstring path = fullPath;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    return std::wstring(kExtendedPrefix) + L"UNC\\" + path.substr(2);
  }
  return kExtendedPrefix + path;
}

std::wstring UsualFormOfPath(const std::wstring& path) {
  if (!StartsWith(path, kExtendedPrefix)) return path;
  const std::wstring rest = path.substr(4);
  if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
      (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
      rest[3] == L'\\') {
    return L"\\\\" + rest.substr(4);
  }
  return rest;
}

std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0],
                                     nullptr);
    if (n == 0) return path;  // the call that uses it reports the error
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n + 1);
  }
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (path.empty() || StartsWith(path, kExtendedPrefix) || StartsWith(path, kDevicePrefix)) {
    return path;
  }
  if (path.size() < kLongPathThreshold && IsFullyQualified(path)) return path;
  // The system resolves ".", "..", separators and the current folder as it would for the
  // usual form; the "\\?\" form is then taken literally.
  const std::wstring full = FullPathOf(path);
  if (path.size() < kLongPathThreshold && full.size() < kLongPathThreshold) return path;
  return ExtendedFormOfFullPath(full);
}

std::wstring FinalPathOf(HANDLE handle) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, &text[0], static_cast<DWORD>(text.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(n + 1);
  }
}

std::wstring ModuleFilePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(0);
    const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    // A name cut short fills the whole buffer (and says so on newer systems).
    if (n < path.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

std::wstring VolumeRootOf(const std::wstring& path) {
  wchar_t volume[MAX_PATH] = {};
  if (!GetVolumePathNameW(UsualFormOfPath(path).c_str(), volume, MAX_PATH)) return L"";
  std::wstring root = volume;
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  return root;
}

}  // namespace zelvane
