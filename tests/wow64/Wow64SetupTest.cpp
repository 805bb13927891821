// The machine's WoW64 set-up, which every run of the shipped 32-bit flavour depends on: a
// 32-bit probe from the i686 build, started in the test prefix, must find itself under WoW64
// on a 64-bit processor, and what it writes to the system folder and to HKLM\SOFTWARE must
// land where Windows redirects a 32-bit program's writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

std::wstring WindowsFolder(const wchar_t* sub) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\" + sub;
}

bool KeyExists(const std::wstring& subKey, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

TEST(Wow64Setup, PrefixHoldsThe32BitSystem) {
  for (const wchar_t* program : {L"kernel32.dll", L"regedit.exe", L"regsvr32.exe", L"cmd.exe"}) {
    EXPECT_TRUE(FileExists(WindowsFolder(L"syswow64\\") + program)) << ToUtf8(program);
  }
}

TEST(Wow64Setup, ProbeRunsAsWow64AndItsWritesAreRedirected) {
  const std::wstring probe = I686BuildDir() + L"\\tests\\wow64\\zl_wow64_probe.exe";
  ASSERT_TRUE(FileExists(probe)) << ToUtf8(probe) << " is missing: build the i686 target first";
  const std::wstring name = L"zl_wow64_probe_" + std::to_wstring(GetCurrentProcessId());
  const std::wstring native = WindowsFolder(L"system32\\") + name;
  const std::wstring redirected = WindowsFolder(L"syswow64\\") + name;
  const std::wstring key = L"SOFTWARE\\" + name;

  const HANDLE process = StartProgram(probe, name + L" " + name);
  ASSERT_NE(process, nullptr) << "start failed: " << GetLastError();
  EXPECT_TRUE(IsWow64Program(process));
  ASSERT_EQ(WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u) << "10: not 32-bit, 11: not under WoW64, 12: processor not AMD64, 13-16: a write failed";

  EXPECT_EQ(Bytes(redirected), "probe");
  EXPECT_FALSE(FileExists(native));
  EXPECT_TRUE(KeyExists(L"SOFTWARE\\Wow6432Node\\" + name, KEY_WOW64_64KEY));
  EXPECT_TRUE(KeyExists(key, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyExists(key, KEY_WOW64_64KEY));

  DeleteFileW(redirected.c_str());
  DeleteFileW(native.c_str());
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace
}  // namespace zelvane
