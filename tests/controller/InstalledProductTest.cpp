// The installed-copy check against the real registry of the Wine prefix (a 64-bit system):
// the test writes the product's uninstall entry itself, in the 32-bit view the check reads
// (or, to show it is not seen, only in the native view), and removes it afterwards.
#include "controller/InstalledProduct.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "controller/SetupController.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

constexpr wchar_t kProductCode[] = L"{7C3E9A14-5B2D-4F80-9E61-A2D4C8B0F315}";
// KEY_WOW64_32KEY selects the 32-bit registry view, which is the view the check reads; kView64 is
// the native view of the 64-bit prefix.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;
constexpr REGSAM kView64 = KEY_WOW64_64KEY;

// The subkey the check looks up: kUninstallKey followed by the product code.
std::wstring EntryPath() { return std::wstring(kUninstallKey) + L"\\" + kProductCode; }

ProductVersion Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  ProductVersion version;
  version.fields[0] = a;
  version.fields[1] = b;
  version.fields[2] = c;
  version.fields[3] = d;
  return version;
}

// The uninstall entry in one view; a null text makes the key without "DisplayVersion".
void WriteEntry(REGSAM view, const wchar_t* displayVersion) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, EntryPath().c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
  // 12 bytes are "Probe" plus its terminator in UTF-16.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"DisplayName", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(L"Probe"), 12));
  if (displayVersion) {
    // The size includes the terminating null, as a REG_SZ value expects.
    const DWORD bytes = static_cast<DWORD>((wcslen(displayVersion) + 1) * sizeof(wchar_t));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(displayVersion), bytes));
  }
  RegCloseKey(key);
}

void RemoveEntry() {
  // The key is deleted from both views and errors are ignored, so a missing key is fine. SetUp and
  // TearDown both call this, so no entry outlives a test.
  for (REGSAM view : {kView32, kView64}) {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, EntryPath().c_str(), view, 0);
  }
}

class InstalledProductTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveEntry();
    controller_.context().productCode = DualString(kProductCode, kCodePageUtf8);
  }
  void TearDown() override { RemoveEntry(); }

  // The check's answer; *state starts at a value the check never leaves on failure.
  bool Check(const ProductVersion& package, InstalledState* state) {
    controller_.context().version = package;
    *state = static_cast<InstalledState>(-1);
    return controller_.CheckInstalledVersion(state);
  }

  SetupController controller_;
};

TEST_F(InstalledProductTest, NoEntryOrNoDisplayVersionIsNotInstalled) {
  InstalledState state;
  EXPECT_TRUE(Check(Version(1, 0, 0, 0), &state));
  EXPECT_EQ(NotInstalled, state);

  // A key with no DisplayVersion still counts as not installed and the check succeeds, while
  // ReadInstalledVersion reports ERROR_FILE_NOT_FOUND.
  WriteEntry(kView32, nullptr);
  EXPECT_TRUE(Check(Version(1, 0, 0, 0), &state));
  EXPECT_EQ(NotInstalled, state);
  ProductVersion untouched = Version(7, 7, 7, 7);
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND),
            ReadInstalledVersion(kProductCode, &untouched));
}

TEST_F(InstalledProductTest, AnEntryOnlyInTheNativeViewIsNotSeen) {
  // The check reads only the 32-bit view, so this entry is never found.
  WriteEntry(kView64, L"9.9.9.9");
  InstalledState state;
  EXPECT_TRUE(Check(Version(1, 0, 0, 0), &state));
  EXPECT_EQ(NotInstalled, state);
}

TEST_F(InstalledProductTest, VersionsCompareFieldByFieldAsNumbers) {
  const struct {
    const wchar_t* installed;
    ProductVersion package;
    InstalledState expected;
  } cases[] = {
      {L"1.2.3.4", Version(1, 2, 3, 4), SameVersionInstalled},
      {L"1.2.3.4", Version(1, 2, 3, 5), OlderVersionInstalled},
      {L"1.2.10.0", Version(1, 2, 9, 9), NewerVersionInstalled},
      {L"1, 2, 3, 4", Version(1, 2, 3, 4), SameVersionInstalled},
      {L"2.0", Version(1, 0, 0, 0), OlderVersionInstalled},  // unreadable: 0.0.0.0
      {L"2.0", Version(0, 0, 0, 0), SameVersionInstalled},
      {L"", Version(0, 0, 0, 1), OlderVersionInstalled},
      {L"65535.0.0.0", Version(65534, 65535, 65535, 65535), NewerVersionInstalled},
  };
  for (const auto& c : cases) {
    WriteEntry(kView32, c.installed);
    InstalledState state;
    EXPECT_TRUE(Check(c.package, &state)) << testing::ToUtf8(c.installed);
    EXPECT_EQ(c.expected, state) << testing::ToUtf8(c.installed);
  }
}

TEST_F(InstalledProductTest, VersionTextReadsAsFourFields) {
  const struct {
    const wchar_t* text;
    ProductVersion expected;
  } cases[] = {
      {L"1, 2, 3, 4", Version(1, 2, 3, 4)},
      {L" 10 .0. 19041 .1 ", Version(10, 0, 19041, 1)},
      {L"2.0", Version(0, 0, 0, 0)},
      {L"1.2.3.4 beta", Version(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    WriteEntry(kView32, c.text);
    ProductVersion version = Version(7, 7, 7, 7);
    ASSERT_EQ(SETUP_OK, ReadInstalledVersion(kProductCode, &version)) << testing::ToUtf8(c.text);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.expected.fields[i], version.fields[i]) << testing::ToUtf8(c.text) << " " << i;
    }
  }
  ProductVersion version;
  // An empty or null product code, or a null output, is rejected before the registry is read.
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadInstalledVersion(L"", &version));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadInstalledVersion(nullptr, &version));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadInstalledVersion(kProductCode, nullptr));
}

TEST_F(InstalledProductTest, A127CharacterTextIsReadAnd128FailTheCheck) {
  // Spaces are dropped by the version parser, so the long texts still read as 1.2.3.4.
  const std::wstring text127 = L"1.2.3.4" + std::wstring(120, L' ');
  const std::wstring text128 = text127 + L" ";
  WriteEntry(kView32, text127.c_str());
  InstalledState state;
  EXPECT_TRUE(Check(Version(1, 2, 3, 4), &state));
  EXPECT_EQ(SameVersionInstalled, state);

  WriteEntry(kView32, text128.c_str());
  EXPECT_FALSE(Check(Version(1, 2, 3, 4), &state));
  EXPECT_EQ(static_cast<InstalledState>(-1), state) << "left untouched";
  ProductVersion version;
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, ReadInstalledVersion(kProductCode, &version));
}

}  // namespace
}  // namespace zelvane
