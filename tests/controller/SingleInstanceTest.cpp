#include <gtest/gtest.h>
#include <windows.h>

#include "ProbeProcess.h"
#include "controller/ObjectNamespace.h"
#include "controller/SetupController.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

TEST(SingleInstanceTest, MutexNamesFollowTheVersionCode) {
  const char* code = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  EXPECT_EQ("Global\\Mutex{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
            MutexName(NamespacePrefix(0x121, true), code));
  EXPECT_EQ("Global", NamespacePrefix(0x128, true));  // 2008 and 2008 R2 servers
  EXPECT_EQ(kNamespaceAlias, NamespacePrefix(0x225, true));
  EXPECT_EQ(kNamespaceAlias, NamespacePrefix(0x1000, true));
  EXPECT_EQ(kNamespaceAlias, NamespacePrefix(0xFFFFFFFF, true));
  // Without a private namespace the machine-wide one still keeps setups apart.
  EXPECT_EQ("Global", NamespacePrefix(0x1000, false));
  EXPECT_EQ(259u, MutexName("Global", std::string(300, 'x').c_str()).size());
}

TEST(SingleInstanceTest, SecondInstanceOfOneProductIsRefusedUntilTheFirstCleansUp) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  const std::wstring code = L"{11111111-2222-3333-4444-555555555555}";
  HANDLE first = StartProcess(ProbePath(), L"--hold-instance " + code + L" 6000", log);
  ASSERT_NE(nullptr, first);
  ASSERT_TRUE(WaitForLogLine(log, "instance=1", 20000));

  EXPECT_EQ(1, RunProcess(ProbePath(), L"--hold-instance " + code + L" 0", log));
  // Another product runs side by side.
  EXPECT_EQ(0, RunProcess(ProbePath(), L"--hold-instance {99999999-2222-3333-4444-555555555555} 0", log));

  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 30000));
  CloseHandle(first);
  EXPECT_EQ(0, RunProcess(ProbePath(), L"--hold-instance " + code + L" 0", log));
}

TEST(SingleInstanceTest, InProcessTheHeldMutexIsReleasedByCleanup) {
  SetupController controller;
  controller.context().productCode = L"{ABCDEF00-2222-3333-4444-555555555555}";
  ASSERT_TRUE(controller.CheckSingleInstance(nullptr));
  SetupController other;
  other.context().productCode = L"{ABCDEF00-2222-3333-4444-555555555555}";
  EXPECT_FALSE(other.CheckSingleInstance(nullptr));
  EXPECT_TRUE(other.CheckSingleInstance("SomeOtherName"));
  controller.Cleanup();
  EXPECT_TRUE(SetupController().CheckSingleInstance("{ABCDEF00-2222-3333-4444-555555555555}"));
}

TEST(AdministratorTest, WinesAdministratorTokenPasses) {
  SetupController controller;
  EXPECT_TRUE(controller.IsAdministrator());
  EXPECT_TRUE(controller.IsAdministrator());  // the thread was reverted: the check repeats
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
}

TEST(AdministratorTest, TheAdministratorsGroupForDenyOnlyFails) {
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process));
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof(sid);
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize));
  SID_AND_ATTRIBUTES disable = {sid, 0};
  HANDLE restricted = nullptr;
  ASSERT_TRUE(CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted));
  HANDLE impersonation = nullptr;
  ASSERT_TRUE(DuplicateToken(restricted, SecurityImpersonation, &impersonation));
  HANDLE full = nullptr;
  ASSERT_TRUE(DuplicateToken(process, SecurityImpersonation, &full));

  EXPECT_TRUE(TokenPassesAdministratorCheck(full));
  EXPECT_FALSE(TokenPassesAdministratorCheck(impersonation));
  CloseHandle(full);
  CloseHandle(impersonation);
  CloseHandle(restricted);
  CloseHandle(process);
}

}  // namespace
}  // namespace zelvane
