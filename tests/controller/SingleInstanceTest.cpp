#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ProbeProcess.h"
#include "controller/ObjectNamespace.h"
#include "controller/SetupController.h"
#include "platform/PlatformServices.h"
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

// Two runs that start together meet at the check in the same instant: the other run makes
// the mutex just before this one does. This executable's import of CreateMutexA is pointed,
// for the scope's length, at a stand-in that lets the other run (a second handle, as another
// process would hold) make the mutex first.
class OtherRunJustAhead {
 public:
  OtherRunJustAhead() {
    slot_ = ImportSlot("kernel32.dll", "CreateMutexA");
    if (!slot_) return;
    real_ = reinterpret_cast<CreateMutexAFunction>(*slot_);
    Point(reinterpret_cast<void*>(&CreateMutexAfterTheOtherRun));
  }
  ~OtherRunJustAhead() {
    if (slot_) Point(reinterpret_cast<void*>(real_));
    if (other_) CloseHandle(other_);
    other_ = nullptr;
  }
  bool active() const { return slot_ != nullptr; }
  bool otherRunStarted() const { return other_ != nullptr; }

 private:
  using CreateMutexAFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);

  static HANDLE WINAPI CreateMutexAfterTheOtherRun(LPSECURITY_ATTRIBUTES attributes, BOOL owner,
                                                   LPCSTR name) {
    // The other run makes it as every run does, with the same security.
    if (!other_) other_ = real_(attributes, FALSE, name);
    return real_(attributes, owner, name);
  }

  // The import address slot of this executable for dll!function, or null.
  static void** ImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
      if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
      auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
          return reinterpret_cast<void**>(&slots->u1.Function);
        }
      }
    }
    return nullptr;
  }

  void Point(void* target) {
    DWORD old = 0;
    VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &old);
    *slot_ = target;
    VirtualProtect(slot_, sizeof(*slot_), old, &old);
  }

  void** slot_ = nullptr;
  static CreateMutexAFunction real_;
  static HANDLE other_;
};

OtherRunJustAhead::CreateMutexAFunction OtherRunJustAhead::real_ = nullptr;
HANDLE OtherRunJustAhead::other_ = nullptr;

TEST(SingleInstanceTest, ARunThatMakesTheMutexJustAheadOfThisOneKeepsThisOneOut) {
  const char* name = "{5A1E0C3B-7D2F-4E61-9B88-0C4D2E6F1A13}";
  {
    OtherRunJustAhead race;
    ASSERT_TRUE(race.active()) << "no import of CreateMutexA to point elsewhere";
    SetupController controller;
    EXPECT_FALSE(controller.CheckSingleInstance(name)) << "both runs would go on";
    EXPECT_TRUE(race.otherRunStarted());
  }
  // Once the other run has gone, this one passes.
  EXPECT_TRUE(SetupController().CheckSingleInstance(name));
}

// Any user can make an object in the machine-wide namespace, which is the mutex's where there
// is no private namespace (Wine has none: its boundary descriptors are stubs, so this is
// where Wine runs it). An object of the name that no setup made keeps no setup out; the
// runs of the product still exclude each other. Under Wine every process has the same
// administrator token, so the other user's mutex is made here with that user's SID as its
// owner, as Windows gives it to the mutex of a user without administrator rights.
TEST(SingleInstanceTest, AnObjectOfTheNameThatNoSetupMadeKeepsNoSetupOut) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE userBuffer[256];
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, userBuffer, sizeof(userBuffer), &length));
  CloseHandle(token);
  LPWSTR user = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid, &user));
  const std::wstring userSid = user;
  LocalFree(user);

  const struct {
    const char* what;
    std::wstring sddl;  // empty: an event, not a mutex
  } cases[] = {
      {"a user's mutex open to everyone", L"O:" + userSid + L"D:(A;;GA;;;WD)"},
      {"a user's mutex that shuts administrators out",
       L"O:" + userSid + L"D:(D;;GA;;;BA)(D;;GA;;;SY)(A;;GA;;;WD)"},
      {"an event of the name", L""},
  };
  unsigned long index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char code[64];
    std::snprintf(code, sizeof(code), "{5A1E0C3B-7D2F-4E61-%04lX-%012lX}", ++index,
                  static_cast<unsigned long>(GetCurrentProcessId()));
    const std::string name = MutexName(NamespacePrefix(GetOsVersionCode(), PrivateNamespaceOpen()), code);
    PSECURITY_DESCRIPTOR sd = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (!c.sddl.empty()) {
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl.c_str(), SDDL_REVISION_1,
                                                                       &sd, nullptr));
      attributes.lpSecurityDescriptor = sd;
    }
    HANDLE squatter = c.sddl.empty() ? CreateEventA(nullptr, TRUE, FALSE, name.c_str())
                                     : CreateMutexA(&attributes, FALSE, name.c_str());
    ASSERT_NE(nullptr, squatter) << GetLastError();
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    if (sd) LocalFree(sd);

    SetupController first;
    EXPECT_TRUE(first.CheckSingleInstance(code)) << "kept out by " << c.what;
    SetupController second;
    EXPECT_FALSE(second.CheckSingleInstance(code)) << "the product's runs no longer meet";
    first.Cleanup();
    EXPECT_TRUE(SetupController().CheckSingleInstance(code));
    CloseHandle(squatter);
  }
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
