// Unix symbolic links and Unix permissions in the Wine prefix, for the tests of what the
// setup does about links: the only links Wine 8 has (CreateSymbolicLinkW does nothing there),
// made by Unix programs that Wine starts from their Unix paths. Outside Wine UnixPath is empty
// and the rest fails.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zelvane {
namespace testing {

// The Unix path of a Windows path in the prefix; empty outside Wine.
inline std::string UnixPath(const std::wstring& path) {
  using Call = char*(CDECL*)(LPCWSTR);
  const auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!call) return std::string();
  char* text = call(path.c_str());
  if (!text) return std::string();
  std::string out = text;
  HeapFree(GetProcessHeap(), 0, text);
  return out;
}

// Runs a Unix program (its Unix path) with the arguments: Wine starts it as a Unix process.
inline bool RunUnix(const wchar_t* program, const std::vector<std::string>& arguments) {
  std::wstring image = std::wstring(L"Z:") + program;
  for (wchar_t& c : image) {
    if (c == L'/') c = L'\\';
  }
  std::wstring command = program;
  for (const std::string& argument : arguments) {
    command += L" \"" + FromUtf8(argument) + L"\"";
  }
  std::vector<wchar_t> line(command.begin(), command.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(image.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Waits up to ten seconds for done: Wine starts a Unix program without waiting for it.
template <typename Done>
inline bool WaitFor(Done done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return false;
}

// Plants a Unix symbolic link at link (a Windows path) pointing to target.
inline bool PlantLink(const std::wstring& link, const std::wstring& target) {
  const std::string from = UnixPath(target);
  const std::string at = UnixPath(link);
  if (from.empty() || at.empty()) return false;
  return RunUnix(L"/bin/ln", {"-s", from, at}) &&
         WaitFor([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

// Whether Wine shows Everyone allowed to delete entries of the folder (its "others" write bit).
inline bool EveryoneMayDeleteChildren(const std::wstring& folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(everyone);
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  bool found = false;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&ace->SidStart), everyone) &&
        (ace->Mask & FILE_DELETE_CHILD)) {
      found = true;
    }
  }
  LocalFree(descriptor);
  return found;
}

// Lets everybody write the folder (Wine shows Everyone holding write and delete-child).
inline bool LetOthersWrite(const std::wstring& folder) {
  const std::string at = UnixPath(folder);
  return !at.empty() && RunUnix(L"/bin/chmod", {"777", at}) && WaitFor([&] {
    return EveryoneMayDeleteChildren(folder);
  });
}

// Removes a folder with rm -rf, which, unlike the Windows calls that clean up after a test,
// does not follow the links in it.
inline void RemoveAsUnixSeesIt(const std::wstring& folder) {
  const std::string at = UnixPath(folder);
  if (!at.empty() && RunUnix(L"/bin/rm", {"-rf", at})) {
    WaitFor([&] { return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES; });
  }
}

}  // namespace testing
}  // namespace zelvane
