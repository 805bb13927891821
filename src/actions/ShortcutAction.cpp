// The CreateShortcut action and its service: a .lnk file written through the system's shell link
// object (IShellLinkW, saved with IPersistFile) into one of the common shell folders (Programs,
// Start menu, Startup, desktop), below a sub-folder that is created when missing
// (ShortcutAction.h).
#include "actions/ShortcutAction.h"

#include "actions/FileUndo.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cwchar>
#include <new>
#include <string>

#include "platform/ComScope.h"
#include "platform/FileTree.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/RestartOperations.h"

namespace zelvane {
namespace {

std::wstring TextOf(const wchar_t* text) { return text != nullptr ? text : L""; }

// The extension as _wsplitpath gives it: from the last '.' of the last component.
bool HasLnkExtension(const std::wstring& path) {
  const size_t nameStart = path.find_last_of(L"\\/:");
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart)) {
    return false;
  }
  return CompareStringOrdinal(path.c_str() + dot, -1, L".lnk", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

SetupResult CreateShortcutFile(int csidl, const wchar_t* subFolder, const wchar_t* name,
                               const wchar_t* target, const wchar_t* icon, int32_t iconIndex,
                               const wchar_t* arguments, UndoJournal* undo) {
  if (name == nullptr || name[0] == L'\0' || target == nullptr || target[0] == L'\0') {
    return SETUP_E_INVALID_ARG;
  }
  wchar_t root[kPathBufferChars] = {};
  SetLastError(0);
  if (!SHGetSpecialFolderPathW(nullptr, root, csidl, FALSE)) return LastErrorCode();

  const std::wstring folder = std::wstring(root) + L"\\" + TextOf(subFolder);
  // The chain routine reads a path with a '.' as a file's; the trailing backslash says it
  // is a folder, so that a group such as "App 2.0" is created too.
  std::wstring chain = folder;
  if (chain.back() != L'\\') chain += L'\\';
  std::wstring file = folder + L"\\" + TextOf(name);
  if (!HasLnkExtension(file)) file += L".lnk";

  SetupResult recorded = RecordFolderChain(undo, chain);
  if (recorded != SETUP_OK) return recorded;
  const uint32_t created = CreateDirectoryChain(chain.c_str());
  if (created != 0) return created;
  recorded = RecordFileWrite(undo, file);
  if (recorded != SETUP_OK) return recorded;

  const std::wstring targetText = TextOf(target);
  const size_t lastBackslash = targetText.rfind(L'\\');
  const std::wstring workingFolder =
      lastBackslash == std::wstring::npos ? targetText : targetText.substr(0, lastBackslash);
  const std::wstring iconText = (icon != nullptr && icon[0] != L'\0') ? icon : targetText;

  ScopedComApartment apartment;
  if (!apartment.usable()) return static_cast<SetupResult>(apartment.result());

  ComRef<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out());
  if (FAILED(hr)) return static_cast<SetupResult>(hr);

  // The link keeps whatever of these it accepts; only saving decides the outcome.
  link->SetPath(targetText.c_str());
  link->SetWorkingDirectory(workingFolder.c_str());
  link->SetShowCmd(SW_SHOW);
  link->SetIconLocation(iconText.c_str(), iconIndex);
  if (arguments != nullptr && arguments[0] != L'\0') link->SetArguments(arguments);

  ComRef<IPersistFile> persist;
  hr = link->QueryInterface(IID_IPersistFile, persist.out());
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  hr = persist->Save(LongPath(file).c_str(), TRUE);
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  return SETUP_OK;
}

int ChooseShortcutFolder(const wchar_t* rootPath,
                         const wchar_t* const folderPaths[kShortcutFolderCount]) {
  if (rootPath == nullptr) return -1;
  for (int i = 0; i < kShortcutFolderCount; ++i) {
    const wchar_t* folder = folderPaths[i];
    // An unknown folder must not match: the empty text is inside every root path.
    if (folder == nullptr || folder[0] == L'\0') continue;
    if (wcsstr(rootPath, folder) != nullptr) return kShortcutFolders[i];
  }
  return -1;
}

SetupResult CreateShortcutAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                           DualString* description) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  DualString shown = rootPath_;
  shown += L"\\";
  shown += subFolder_;
  shown += L"\\";
  shown += name_;
  return DescribeWith(descriptionRoot, description, {{L"$[path]", &shown}});
}

SetupResult CreateShortcutAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // Links go only into the shell's special folders, none of them redirected; all the rest is
  // the shell and COM.
  ScopedFsRedirectionOn redirectionOn(redirectionOff_);

  wchar_t paths[kShortcutFolderCount][kPathBufferChars] = {};
  const wchar_t* folders[kShortcutFolderCount] = {};
  for (int i = 0; i < kShortcutFolderCount; ++i) {
    if (SUCCEEDED(SHGetFolderPathW(nullptr, kShortcutFolders[i], nullptr, SHGFP_TYPE_DEFAULT,
                                   paths[i]))) {
      folders[i] = paths[i];
    }
  }
  const int csidl = ChooseShortcutFolder(rootPath_.Wide(), folders);
  if (csidl < 0) return ERROR_INVALID_PARAMETER;

  const SetupResult result =
      CreateShortcutFile(csidl, subFolder_.Wide(), name_.Wide(), target_.Wide(), icon_.Wide(),
                         iconIndex_, arguments_.Wide(), context ? context->undo : nullptr);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return result;
}

SetupAction* CreateCreateShortcutAction(ScriptNode* element) {
  return new (std::nothrow) CreateShortcutAction(element);
}

}  // namespace zelvane
