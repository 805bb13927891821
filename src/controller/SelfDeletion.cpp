// Which executable an uninstall deletes when it ends, and the command that deletes it once its
// process has gone (SelfDeletion.h).
#include "controller/SelfDeletion.h"

namespace zelvane {

namespace {

// A double quote would end the quoted argument, and a percent sign could be expanded by cmd.
// Control characters are rejected as well.
bool SafeInsideQuotes(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < L' ' || c == L'"' || c == L'%') return false;
  }
  return true;
}

// Only a to z are upper-cased, by subtracting 32; other characters stay as they are.
wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// Reads exactly n characters of each string. IsRelaunchCopy checks the total length first, so
// neither read passes the end.
bool SameTextIgnoringAsciiCase(const wchar_t* a, const wchar_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// The folder must end in a backslash with eight characters before it. Those characters are reused
// in the name: a folder ending "\00A1B2C3\" gives kRelaunchCopyPrefix + "00A1B2C3" +
// kRelaunchCopySuffix inside it.
std::wstring RelaunchCopyPath(const std::wstring& folder) {
  constexpr size_t kDigits = 8;
  if (folder.size() < kDigits + 1 || folder.back() != L'\\') return std::wstring();
  return folder + kRelaunchCopyPrefix + folder.substr(folder.size() - 1 - kDigits, kDigits) +
         kRelaunchCopySuffix;
}

bool IsRelaunchCopy(const std::wstring& tempFolder, const std::wstring& modulePath) {
  if (tempFolder.empty() || tempFolder.back() != L'\\') return false;
  const std::wstring folderPrefix = kRelaunchFolderPrefix;
  const std::wstring prefix = kRelaunchCopyPrefix;
  const std::wstring suffix = kRelaunchCopySuffix;
  constexpr size_t kDigits = 8;
  // The exact length is checked first, so the pointer walk below stays inside modulePath.
  if (modulePath.size() != tempFolder.size() + folderPrefix.size() + kDigits + 1 + prefix.size() +
                               kDigits + suffix.size()) {
    return false;
  }
  const wchar_t* p = modulePath.c_str();
  if (!SameTextIgnoringAsciiCase(p, tempFolder.c_str(), tempFolder.size())) return false;
  p += tempFolder.size();
  if (!SameTextIgnoringAsciiCase(p, folderPrefix.c_str(), folderPrefix.size())) return false;
  p += folderPrefix.size();
  const wchar_t* digits = p;
  for (size_t i = 0; i < kDigits; ++i, ++p) {
    // Only digits and upper-case A to F pass; a lower-case hex digit fails.
    if (!((*p >= L'0' && *p <= L'9') || (*p >= L'A' && *p <= L'F'))) return false;
  }
  if (*p++ != L'\\') return false;
  if (!SameTextIgnoringAsciiCase(p, prefix.c_str(), prefix.size())) return false;
  p += prefix.size();
  // The eight characters in the file name must equal the folder's, case included.
  if (std::wstring(p, kDigits) != std::wstring(digits, kDigits)) return false;
  p += kDigits;
  return SameTextIgnoringAsciiCase(p, suffix.c_str(), suffix.size());
}

std::wstring SelfDeletionCommand(const std::wstring& systemFolder, const std::wstring& path,
                                 const std::wstring& folder) {
  // An empty result means no command to run. Only folder may be empty; the command then has no
  // folder removal.
  if (systemFolder.empty() || path.empty()) return std::wstring();
  if (!SafeInsideQuotes(systemFolder) || !SafeInsideQuotes(path) || !SafeInsideQuotes(folder)) {
    return std::wstring();
  }
  std::wstring processor = systemFolder;
  if (processor.back() != L'\\') processor += L'\\';
  processor += L"cmd.exe";
  // The program is quoted too: CreateProcess would otherwise try "C:\Program.exe" and the
  // like for a system folder with spaces.
  std::wstring command = L"\"" + processor + L"\" /d /v:off /c del /f /q \"" + path + L"\"";
  // & runs rd whatever del's result. rd /q without /s removes the folder only when it is empty.
  if (!folder.empty()) command += L" & rd /q \"" + folder + L"\"";
  return command;
}

}  // namespace zelvane
