#include "controller/SelfDeletion.h"

namespace zelvane {

namespace {

bool SafeInsideQuotes(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < L' ' || c == L'"' || c == L'%') return false;
  }
  return true;
}

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool SameTextIgnoringAsciiCase(const wchar_t* a, const wchar_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsRelaunchCopy(const std::wstring& tempFolder, const std::wstring& modulePath) {
  if (tempFolder.empty() || tempFolder.back() != L'\\') return false;
  const std::wstring prefix = kRelaunchCopyPrefix;
  const std::wstring suffix = kRelaunchCopySuffix;
  constexpr size_t kDigits = 8;
  if (modulePath.size() != tempFolder.size() + prefix.size() + kDigits + suffix.size()) return false;
  const wchar_t* p = modulePath.c_str();
  if (!SameTextIgnoringAsciiCase(p, tempFolder.c_str(), tempFolder.size())) return false;
  p += tempFolder.size();
  if (!SameTextIgnoringAsciiCase(p, prefix.c_str(), prefix.size())) return false;
  p += prefix.size();
  for (size_t i = 0; i < kDigits; ++i, ++p) {
    if (!((*p >= L'0' && *p <= L'9') || (*p >= L'A' && *p <= L'F'))) return false;
  }
  return SameTextIgnoringAsciiCase(p, suffix.c_str(), suffix.size());
}

std::wstring SelfDeletionCommand(const std::wstring& systemFolder, const std::wstring& path) {
  if (systemFolder.empty() || path.empty()) return std::wstring();
  if (!SafeInsideQuotes(systemFolder) || !SafeInsideQuotes(path)) return std::wstring();
  std::wstring processor = systemFolder;
  if (processor.back() != L'\\') processor += L'\\';
  processor += L"cmd.exe";
  // The program is quoted too: CreateProcess would otherwise try "C:\Program.exe" and the
  // like for a system folder with spaces.
  return L"\"" + processor + L"\" /d /v:off /c del /f /q \"" + path + L"\"";
}

}  // namespace zelvane
