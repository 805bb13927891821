// The machine the builder pretends to be while it expands a setup script: a 64-bit Windows with
// the usual folders, the package extracted to a fixed folder and the setup started from a fixed
// path (NeutralFolderMacroSystem.h).
#include "zelvane-build/NeutralFolderMacroSystem.h"

namespace zelvane::build {

namespace {

constexpr SetupResult kInvalidArgument = 0x80070057;  // E_INVALIDARG, as the shell answers

const wchar_t* DefaultFolder(int csidl) {
  switch (csidl) {
    case kCsidlDesktop: return L"C:\\Users\\Setup\\Desktop";
    case kCsidlPrograms:
      return L"C:\\Users\\Setup\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    case kCsidlCommonPrograms:
      return L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    case kCsidlCommonDesktop: return L"C:\\Users\\Public\\Desktop";
    case kCsidlAppData: return L"C:\\Users\\Setup\\AppData\\Roaming";
    case kCsidlCommonAppData: return L"C:\\ProgramData";
    case kCsidlWindows: return L"C:\\Windows";
    case kCsidlSystem: return L"C:\\Windows\\system32";
    case kCsidlProgramFiles: return L"C:\\Program Files";
    case kCsidlSystemX86: return L"C:\\Windows\\SysWOW64";
    case kCsidlProgramFilesX86: return L"C:\\Program Files (x86)";
    default: return nullptr;
  }
}

}  // namespace

SetupResult NeutralFolderMacroSystem::QueryFolder(int csidl, uint32_t codePage, DualString* path) {
  const wchar_t* folder = DefaultFolder(csidl);
  if (!folder || !path) return kInvalidArgument;
  *path = DualString(folder, codePage);
  return SETUP_OK;
}

bool NeutralFolderMacroSystem::ModulePath(DualString* path) {
  if (!path) return false;
  *path = DualString(L"C:\\Setup\\setup.exe", kCodePageUtf8);
  return true;
}

}  // namespace zelvane::build
