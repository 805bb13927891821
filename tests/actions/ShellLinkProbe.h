// What the shortcut tests read back from the machine: the paths of the shell folders as the
// system gives them, and the contents of a .lnk file as IShellLinkW reports them. The caller
// has COM initialised on its thread.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include <gtest/gtest.h>

namespace zelvane::testing {

// The folder's current path (as CreateShortcutFile uses it).
inline std::wstring FolderOf(int csidl) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) << "CSIDL " << csidl;
  return path;
}

struct LinkContents {
  HRESULT loaded = E_FAIL;
  std::wstring path;
  std::wstring idListPath;  // the target as the link's item ID list names it
  std::wstring arguments;
  std::wstring workingFolder;
  std::wstring icon;
  int iconIndex = -1;
  int showCmd = -1;
};

inline LinkContents ReadLink(const std::wstring& file) {
  LinkContents contents;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return contents;
  }
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    contents.loaded = persist->Load(file.c_str(), STGM_READ);
    persist->Release();
  }
  if (SUCCEEDED(contents.loaded)) {
    wchar_t text[1024] = {};
    if (SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) contents.path = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetArguments(text, 1024))) contents.arguments = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, 1024))) contents.workingFolder = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetIconLocation(text, 1024, &contents.iconIndex))) contents.icon = text;
    link->GetShowCmd(&contents.showCmd);
    PIDLIST_ABSOLUTE idList = nullptr;
    if (SUCCEEDED(link->GetIDList(&idList)) && idList != nullptr) {
      text[0] = L'\0';
      if (SHGetPathFromIDListW(idList, text)) contents.idListPath = text;
      CoTaskMemFree(idList);
    }
  }
  link->Release();
  return contents;
}

}  // namespace zelvane::testing
