/*
 * Tests the platform services under a 64-bit Wine, first as the real system answers and then
 * through SystemKindScope, which makes the same calls answer as a native 32-bit or WOW64 system
 * until the scope ends. They cover privilege adjustment for held, unknown and ungranted
 * privileges, OS version codes from the running system and from version numbers, the shape of GUID
 * text, the parsing of version text into four 16-bit fields, and the os64 mark that skips actions
 * only on a 32-bit system.
 */
#include "platform/PlatformServices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "support/SystemKindScope.h"

namespace zelvane {
namespace {

using testing::SystemKindScope;

TEST(PlatformServicesTest, SeesA64BitSystemAndNoWow64UnderWine64) {
  EXPECT_TRUE(IsSystem64Bit());
  EXPECT_FALSE(IsProcessWow64());
}

// Each block's scope ends before the next begins, so each kind holds only inside its block. On a
// 32-bit system no registry view flag is passed. Under WOW64, true asks for the 64-bit view and
// false for the 32-bit one.
TEST(PlatformServicesTest, SeamAnswersAsEachKindOfSystem) {
  {
    SystemKindScope scope(SystemKind::Native32);
    EXPECT_FALSE(IsSystem64Bit());
    EXPECT_FALSE(IsProcessWow64());
    EXPECT_EQ(0u, RegistryViewFlag(true));
    EXPECT_EQ(0u, RegistryViewFlag(false));
  }
  {
    SystemKindScope scope(SystemKind::Wow64);
    EXPECT_TRUE(IsSystem64Bit());
    EXPECT_TRUE(IsProcessWow64());
    EXPECT_EQ(static_cast<uint32_t>(KEY_WOW64_64KEY), RegistryViewFlag(true));
    EXPECT_EQ(static_cast<uint32_t>(KEY_WOW64_32KEY), RegistryViewFlag(false));
  }
  // Once the last scope has ended, the real 64-bit answer is back.
  EXPECT_TRUE(IsSystem64Bit());
}

TEST(PlatformServicesTest, RedirectionSwitchIsHarmlessOutsideWow64AndOnA32BitSystem) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  // Turning redirection on and off again on the real system must leave the system folder
  // reachable.
  SwitchFsRedirection(true);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(system));
  SwitchFsRedirection(false);
  SystemKindScope scope(SystemKind::Native32);
  { ScopedFsRedirectionOff off; }
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(system));
}

TEST(PlatformServicesTest, EnablePrivilegeHeldAndNotHeld) {
  // Wine's administrator token holds the debug privilege.
  EXPECT_TRUE(EnablePrivilege(L"SeDebugPrivilege", true));
  EXPECT_TRUE(EnablePrivilege(L"SeDebugPrivilege", false));
  EXPECT_FALSE(EnablePrivilege(L"SeNoSuchPrivilege", true));
}

TEST(PlatformServicesTest, EnablePrivilegeTheAccountDoesNotHoldIsFalse) {
  // Known to the system but not granted to the account: the adjustment itself succeeds and
  // reports ERROR_NOT_ALL_ASSIGNED.
  EXPECT_FALSE(EnablePrivilege(L"SeCreateTokenPrivilege", true));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED), GetLastError());
}

TEST(PlatformServicesTest, OsVersionCodeOfTheRunningSystemAndTheTable) {
  const uint32_t code = GetOsVersionCode();
  EXPECT_NE(kOsVersionUnknown, code);
  // A second call gives the same code.
  EXPECT_EQ(code, GetOsVersionCode());

  // Version 6.1 is outside what this table knows and maps to unknown, while 6.2, 6.3 and 10.0 each
  // have their own code.
  EXPECT_EQ(0x1000u, OsVersionCodeFromRtl(10, 0));
  EXPECT_EQ(0x603u, OsVersionCodeFromRtl(6, 3));
  EXPECT_EQ(0x408u, OsVersionCodeFromRtl(6, 2));
  EXPECT_EQ(kOsVersionUnknown, OsVersionCodeFromRtl(6, 1));

  // The columns are major, minor, platform id, product type and expected code. One version can
  // give different codes by product type: 6.1 with product 1 gives 0x407, but with product 2 it
  // gives 0x128.
  struct Row { uint32_t major, minor, platform; uint8_t product; uint32_t code; };
  const Row rows[] = {
      {4, 0, 2, 1, 0x104}, {4, 0, 1, 1, 0x95},  {4, 10, 1, 1, 0x98}, {5, 0, 2, 1, 0x120},
      {5, 1, 2, 1, 0x121}, {5, 2, 2, 1, 0x121}, {5, 2, 2, 3, 0x123}, {5, 2, 2, 2, 0x123},
      {6, 0, 2, 1, 0x225}, {6, 0, 2, 3, 0x128}, {6, 1, 2, 1, 0x407}, {6, 1, 2, 2, 0x128},
      {7, 0, 2, 1, kOsVersionUnknown},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.code, OsVersionCodeFromVersionInfo(r.major, r.minor, r.platform, r.product))
        << r.major << "." << r.minor << " product " << int(r.product);
  }
}

TEST(PlatformServicesTest, NewGuidStringIsLowerCaseGroupedAndFresh) {
  char a[kGuidTextBuffer];
  char b[kGuidTextBuffer];
  NewGuidString(a);
  NewGuidString(b);
  // The text has 32 lower-case hex digits, with hyphens at offsets 8, 13, 18 and 23. Two calls
  // that differ show each value is newly made.
  ASSERT_EQ(36u, std::strlen(a));
  for (int i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ('-', a[i]);
    } else {
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f')) << a;
    }
  }
  EXPECT_STRNE(a, b);
}

TEST(PlatformServicesTest, ParseVersionTextAcceptsFourFields) {
  // Each field fills 16 bits, with the first field highest, e.g. 10.0.19041.1 gives 000A 0000 4A61
  // 0001. Spaces and commas are accepted. 70000 keeps only its low 16 bits (0x1170), while
  // 99999999999 gives 0xFFFF.
  struct Case { const wchar_t* text; uint64_t packed; };
  const Case cases[] = {
      {L"1.2.3.4", 0x0001000200030004ull},
      {L" 1 , 2 , 3 , 4 ", 0x0001000200030004ull},
      {L"1, 2, 3, 4", 0x0001000200030004ull},
      {L"10.0.19041.1", 0x000A00004A610001ull},
      {L"1.2.3.70000", 0x0001000200031170ull},
      {L"0.0.0.0", 0},
      {L"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
      {L"1.2.3.99999999999", 0x000100020003FFFFull},
  };
  for (const Case& c : cases) {
    uint64_t packed = 0;
    EXPECT_TRUE(ParseVersionText(c.text, &packed)) << c.text;
    EXPECT_EQ(c.packed, packed) << c.text;
  }
}

TEST(PlatformServicesTest, ParseVersionTextRejectsOtherShapesAndLeavesOutputAlone) {
  const wchar_t* bad[] = {L"1.2.3", L"1..2.3", L".1.2.3", L"1.2.3.", L"1.2.3.4.5",
                          L"1.2a.3.4", L"", L"2.0", L"1.2.3.-4", L" "};
  for (const wchar_t* text : bad) {
    // The output is seeded with 42 so a rejected text can be seen to leave it unwritten.
    uint64_t packed = 42;
    EXPECT_FALSE(ParseVersionText(text, &packed)) << text;
    EXPECT_EQ(42u, packed) << text;
  }
  // A null output pointer is rejected even when the text is valid.
  EXPECT_FALSE(ParseVersionText(L"1.2.3.4", nullptr));
}

TEST(PlatformServicesTest, OsMarkIsExactAndCaseSensitive) {
  // Only the exact lower-case text counts, and null gives false.
  EXPECT_TRUE(IsOs64Mark(L"os64"));
  EXPECT_FALSE(IsOs64Mark(L"OS64"));
  EXPECT_FALSE(IsOs64Mark(L"os64 "));
  EXPECT_FALSE(IsOs64Mark(L""));
  EXPECT_FALSE(IsOs64Mark(nullptr));
}

TEST(PlatformServicesTest, OnlyMarkedActionsAreSkippedAndOnlyOnA32BitSystem) {
  // On the real 64-bit system nothing is skipped. Under the simulated 32-bit system only the exact
  // mark is skipped.
  EXPECT_FALSE(SkippedByOsMark(L"os64"));
  EXPECT_FALSE(SkippedByOsMark(nullptr));
  SystemKindScope scope(SystemKind::Native32);
  EXPECT_TRUE(SkippedByOsMark(L"os64"));
  EXPECT_FALSE(SkippedByOsMark(L"OS64"));
  EXPECT_FALSE(SkippedByOsMark(L""));
}

}  // namespace
}  // namespace zelvane
