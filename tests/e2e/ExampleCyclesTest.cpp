// Fifty installs and uninstalls of the example product in one prefix leave the machine as
// it was: every file and folder below the places a product touches, and every registry key
// and value of the machine's and the user's software, compared before and after.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <set>
#include <string>

#include "ExampleSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

constexpr int kCycles = 50;



void FilesInto(const std::wstring& folder, const std::wstring& skip, std::set<std::wstring>* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (_wcsicmp(path.c_str(), skip.c_str()) == 0) continue;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->insert(path + (directory ? L"\\" : L""));
    if (directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      FilesInto(path, skip, out);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void RegistryInto(HKEY root, const std::wstring& path, REGSAM view, std::set<std::wstring>* out) {
  // Wine's own settings and its bookkeeping of host menu entries are not the product's.
  if (root == HKEY_CURRENT_USER && _wcsicmp(path.c_str(), L"Software\\Wine") == 0) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
  out->insert(path + L"\\");
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameChars = 16384;
    BYTE data[4096];
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) break;
    std::wstring entry = path + L"\\@" + name + L"=" + std::to_wstring(type) + L":";
    if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      entry.append(reinterpret_cast<const wchar_t*>(data), wcsnlen(reinterpret_cast<const wchar_t*>(data), size / 2));
    } else {
      entry += std::to_wstring(size);
    }
    out->insert(entry);
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameChars = 256;
    if (RegEnumKeyExW(key, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegistryInto(root, path + L"\\" + name, view, out);
  }
  RegCloseKey(key);
}

std::set<std::wstring> MachineState(const std::wstring& skip) {
  std::set<std::wstring> state;
  for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA, CSIDL_PROFILE,
                    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_WINDOWS}) {
    const std::wstring folder = Folder(csidl);
    // The Windows folder's own files change with the prefix's life; its temporary and task
    // folders are where a setup could leave something.
    if (csidl == CSIDL_WINDOWS) {
      FilesInto(folder + L"\\temp", skip, &state);
      FilesInto(folder + L"\\tasks", skip, &state);
    } else {
      FilesInto(folder, skip, &state);
    }
  }
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    RegistryInto(HKEY_LOCAL_MACHINE, L"SOFTWARE", view, &state);
  }
  RegistryInto(HKEY_CURRENT_USER, L"Software", 0, &state);
  return state;
}

TEST(ExampleCycles, FiftyInstallsAndUninstallsLeaveNothingBehind) {
  TempDir dir;
  const std::wstring installer = dir / L"MarvickNotesSetup.exe";
  ASSERT_EQ(0, BuildExampleInstaller(installer));
  const std::wstring uninstaller = Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn\\Marvick\\Uninstall.exe";

  const std::set<std::wstring> before = MachineState(dir.path());
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(0, RunSetup(installer, L"/S"));
    ASSERT_TRUE(FileExists(uninstaller));
    ASSERT_EQ(0, RunSetup(uninstaller, L"/VERYSILENT"));
    // The uninstaller's own copy goes once its process has ended.
    const DWORD start = GetTickCount();
    while (DirectoryExists(Folder(CSIDL_PROGRAM_FILESX86) + L"\\Holbrenn\\Marvick") &&
           GetTickCount() - start < 60000) {
      Sleep(50);
    }
  }
  // Give the last self-deleting copy its moment.
  std::set<std::wstring> after;
  const DWORD start = GetTickCount();
  do {
    Sleep(250);
    after = MachineState(dir.path());
  } while (after != before && GetTickCount() - start < 30000);

  std::wstring added;
  std::wstring removed;
  for (const std::wstring& item : after) {
    if (!before.count(item)) added += L"\n  " + item;
  }
  for (const std::wstring& item : before) {
    if (!after.count(item)) removed += L"\n  " + item;
  }
  EXPECT_TRUE(added.empty()) << "left behind:" << ToUtf8(added);
  EXPECT_TRUE(removed.empty()) << "gone or changed:" << ToUtf8(removed);
}

}  // namespace
}  // namespace zelvane
