#include "controller/SelfDeletion.h"

namespace zelvane {

namespace {

bool SafeInsideQuotes(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < L' ' || c == L'"' || c == L'%') return false;
  }
  return true;
}

}  // namespace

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
