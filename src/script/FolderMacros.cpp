// Folder macros of the setup script ("pf", "sys64", "userdesktop", "srcroot", ...) are defined
// from the machine's shell folders by ScriptDocument::SetFolderMacros (FolderMacros.h).
#include "script/FolderMacros.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#endif

namespace zelvane {

namespace {

#ifdef _WIN32
// SHGetFolderPathW writes into a buffer of MAX_PATH characters.
constexpr DWORD kPathCapacity = MAX_PATH;
#else
constexpr SetupResult kNotImplemented = 0x80004001;  // E_NOTIMPL
#endif

class RealSystem : public FolderMacroSystem {
 public:
#ifdef _WIN32
  bool IsSystem64Bit() override { return zelvane::IsSystem64Bit(); }
  void SwitchFsRedirection(bool off) override { zelvane::SwitchFsRedirection(off); }
  bool ModulePath(DualString* path) override {
    // Never a shortened path: the whole of it, however long, or nothing.
    const std::wstring module = ModuleFilePath();
    if (module.empty()) return false;
    *path = DualString(module.c_str(), kCodePageUtf8);
    return true;
  }
#else
  // Off Windows there is no Windows to ask (FolderPath fails too): only a tool's own
  // FolderMacroSystem, with folders of its choosing, defines the macros there.
  bool IsSystem64Bit() override { return false; }
  void SwitchFsRedirection(bool) override {}
  bool ModulePath(DualString*) override { return false; }
#endif
  SetupResult QueryFolder(int csidl, uint32_t codePage, DualString* path) override {
    return FolderPath(csidl, codePage, path);
  }
};

}  // namespace

SetupResult FolderPath(int csidl, uint32_t codePage, DualString* path) {
  if (!path) return SETUP_E_INVALID_ARG;
#ifndef _WIN32
  (void)csidl;
  (void)codePage;
  return kNotImplemented;
#else
  wchar_t buffer[kPathCapacity] = {};
  const HRESULT hr = SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND,
                                      nullptr, SHGFP_TYPE_DEFAULT, buffer);
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  buffer[kPathCapacity - 1] = L'\0';
  DualString folder(buffer, kCodePageUtf8);
  if (!folder.SetTargetCodePage(codePage)) {
    path->Clear();
    return static_cast<SetupResult>(-1);
  }
  *path = folder;
  return SETUP_OK;
#endif
}

bool ParentFolder(DualString* path) {
  if (!path) return false;
  const std::wstring text = path->Wide();
  if (text.empty()) return false;
  std::wstring parent = text;
  if (parent.back() == L'\\') parent.pop_back();
  const size_t slash = parent.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  parent.resize(slash + 1);
  *path = DualString(parent.c_str(), path->TargetCodePage());
  return true;
}

FolderMacroSystem& RealFolderMacroSystem() {
  static RealSystem system;
  return system;
}

}  // namespace zelvane
