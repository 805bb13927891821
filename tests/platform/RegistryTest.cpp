/*
 * Exercises the registry layer against the real registry and checks each effect through raw Win32
 * calls that name a view explicitly, not through the layer itself. The RegistryTest fixture gives
 * each test its own key under HKCU, named after the test. It wipes that tree, and
 * HKLM\Software\ZelvaneTests in both views, before and after every test. User() builds
 * RegistryLocation values whose subKeyPath points into the fixture's list of strings, so those
 * locations stay valid while the fixture lives. TearDown puts the simulated system kind back to
 * Real, so a test that changes it cannot affect the next one.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "platform/PlatformServices.h"
#include "platform/RegistryData.h"
#include "support/SystemKindScope.h"

namespace zelvane {
namespace {

using testing::SystemKindScope;

constexpr wchar_t kMachineScratch[] = L"Software\\ZelvaneTests";
// The raw helpers OR these flags into their access mask to pick a registry view; passing 0 leaves
// the process's own view.
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// Checks go through the raw registry API with an explicit view, not through the layer.
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  // Any failure to open, including a denied access, counts as the key being absent.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The value's type and bytes; false when it cannot be read.
bool RawValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view,
              DWORD* type, std::vector<uint8_t>* bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // This first query passes no buffer and only learns the value's size, so the vector can be sized
  // for the second query.
  LONG r = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    bytes->assign(size, 0);
    r = RegQueryValueExW(key, name, nullptr, type, bytes->data(), &size);
    // Only the byte count that the second query reports is kept.
    bytes->resize(size);
  }
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// A failed ASSERT here returns only from this helper and does not end the calling test; the
// streamed path length only labels the failure.
void RawCreate(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | view, nullptr, &key, nullptr))
      << path.size();
  RegCloseKey(key);
}

// No view flag is given, so this writes into the process's own view; it is only used under HKCU.
void RawSet(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type,
            const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(key);
}

void RawDeleteTree(HKEY root, const wchar_t* parent, const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  // A missing parent makes cleanup a no-op, so it also works on a fresh registry.
  if (RegOpenKeyExW(root, parent, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, name);
  // Deleting the key itself names the view explicitly. Both results are ignored because cleanup
  // here is best-effort.
  RegDeleteKeyExW(key, name, view, 0);
  RegCloseKey(key);
}

// Each test works below HKCU\Software\ZelvaneTests\<test name> and below
// HKLM\Software\ZelvaneTests in both views, all removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each char of the test name is widened one to one, which is enough for gtest's ASCII test
    // names.
    user_ = std::wstring(L"Software\\ZelvaneTests\\") + std::wstring(name, name + std::strlen(name));
    // Clears any leftovers from an earlier interrupted run before the test starts.
    CleanUp();
  }
  void TearDown() override {
    // Reset before cleanup so that no test can leave a simulated system kind in force for later
    // tests.
    SetSystemKindForTesting(SystemKind::Real);
    CleanUp();
  }
  void CleanUp() {
    // HKCU is cleaned without a view flag. HKLM is cleaned in each view, because tests write there
    // under either key64 choice.
    RawDeleteTree(HKEY_CURRENT_USER, L"Software", L"ZelvaneTests", 0);
    RawDeleteTree(HKEY_LOCAL_MACHINE, L"Software", L"ZelvaneTests", kView64);
    RawDeleteTree(HKEY_LOCAL_MACHINE, L"Software", L"ZelvaneTests", kView32);
  }
  RegistryLocation User(const std::wstring& path, const wchar_t* value) {
    // An empty path gives the test's own key; otherwise the path is appended below it.
    paths_.push_back(user_ + (path.empty() ? L"" : L"\\" + path));
    return RegistryLocation{HKEY_CURRENT_USER, paths_.back().c_str(), value, true};
  }
  std::wstring user_;
  std::list<std::wstring> paths_;  // a list: locations keep pointers into it
};

TEST_F(RegistryTest, RootNamesMapExactlyByTheTable) {
  EXPECT_EQ(HKEY_CLASSES_ROOT, RegRootFromName(L"HKEY_CLASSES_ROOT"));
  EXPECT_EQ(HKEY_CURRENT_USER, RegRootFromName(L"HKEY_CURRENT_USER"));
  EXPECT_EQ(HKEY_LOCAL_MACHINE, RegRootFromName(L"HKEY_LOCAL_MACHINE"));
  EXPECT_EQ(HKEY_USERS, RegRootFromName(L"HKEY_USERS"));
  EXPECT_EQ(HKEY_CURRENT_CONFIG, RegRootFromName(L"HKEY_CURRENT_CONFIG"));
  // Matching is exact: a different case, an abbreviation, a trailing space, an empty name and a
  // root that is not in the table all give null.
  for (const wchar_t* other : {L"hkey_local_machine", L"HKLM", L"HKEY_LOCAL_MACHINE ", L"",
                               L"HKEY_PERFORMANCE_DATA"}) {
    EXPECT_EQ(nullptr, RegRootFromName(other));
  }
  // A null name also gives null.
  EXPECT_EQ(nullptr, RegRootFromName(nullptr));
}

// The Native64 and Wow64 rows are identical, so only whether the system is 64-bit matters. On
// Native32 the 64-bit and 32-bit choices give the same mask.
TEST_F(RegistryTest, AccessMaskCarriesTheViewOnlyOn64BitSystems) {
  const struct {
    SystemKind kind;
    REGSAM write64, write32, read64, read32;
  } cases[] = {
      {SystemKind::Native64, 0xF013F, 0xF023F, 0x20119, 0x20219},
      {SystemKind::Wow64, 0xF013F, 0xF023F, 0x20119, 0x20219},
      {SystemKind::Native32, 0xF003F, 0xF003F, 0x20019, 0x20019},
  };
  for (const auto& c : cases) {
    // The scope applies the simulated kind for this one iteration.
    SystemKindScope scope(c.kind);
    EXPECT_EQ(c.write64, RegAccessMask(true, true));
    EXPECT_EQ(c.write32, RegAccessMask(true, false));
    EXPECT_EQ(c.read64, RegAccessMask(false, true));
    EXPECT_EQ(c.read32, RegAccessMask(false, false));
  }
}

// Writes at the same HKLM path must land in separate views, according to key64.
TEST_F(RegistryTest, Key64ChoosesTheViewOfAMachineWrite) {
  const std::wstring path = L"Software\\ZelvaneTests\\Views\\Level1\\Level2";
  // Both views get a different number at the same path.
  RegistryLocation native{HKEY_LOCAL_MACHINE, path.c_str(), L"Count", true};
  RegistryLocation wow{HKEY_LOCAL_MACHINE, path.c_str(), L"Count", false};
  ASSERT_EQ(SETUP_OK, WriteRegDword(&native, 64));
  ASSERT_EQ(SETUP_OK, WriteRegDword(&wow, 32));

  DWORD type = 0;
  std::vector<uint8_t> bytes;
  // The values are read back through raw calls with explicit view flags, independent of the layer.
  ASSERT_TRUE(RawValue(HKEY_LOCAL_MACHINE, path, L"Count", kView64, &type, &bytes));
  EXPECT_EQ((std::vector<uint8_t>{64, 0, 0, 0}), bytes);
  ASSERT_TRUE(RawValue(HKEY_LOCAL_MACHINE, path, L"Count", kView32, &type, &bytes));
  EXPECT_EQ((std::vector<uint8_t>{32, 0, 0, 0}), bytes);
  // The 32-bit view is the Wow6432Node branch of the native view.
  ASSERT_TRUE(RawValue(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\ZelvaneTests\\Views\\Level1\\Level2",
                       L"Count", kView64, &type, &bytes));
  EXPECT_EQ((std::vector<uint8_t>{32, 0, 0, 0}), bytes);

  // The layer reads each view back through the same key64 choice that wrote it.
  uint32_t value = 0;
  EXPECT_EQ(SETUP_OK, ReadRegDword(&native, &value));
  EXPECT_EQ(64u, value);
  EXPECT_EQ(SETUP_OK, ReadRegDword(&wow, &value));
  EXPECT_EQ(32u, value);
}

TEST_F(RegistryTest, A32BitSystemWritesBothKey64ChoicesToItsOneView) {
  // Simulates a 32-bit system, where key64 must make no difference.
  SystemKindScope scope(SystemKind::Native32);
  const std::wstring path = L"Software\\ZelvaneTests\\Seam";
  RegistryLocation first{HKEY_LOCAL_MACHINE, path.c_str(), L"Value", false};
  RegistryLocation second{HKEY_LOCAL_MACHINE, path.c_str(), L"Value", true};
  ASSERT_EQ(SETUP_OK, WriteRegDword(&first, 1));
  uint32_t value = 0;
  // A value written through the key64=false location is read through the key64=true one, and the
  // reverse below, so both choices address one key.
  ASSERT_EQ(SETUP_OK, ReadRegDword(&second, &value));
  EXPECT_EQ(1u, value);
  ASSERT_EQ(SETUP_OK, WriteRegDword(&second, 2));
  ASSERT_EQ(SETUP_OK, ReadRegDword(&first, &value));
  EXPECT_EQ(2u, value);
  // Without a view flag this 64-bit process addresses the native view; nothing went to
  // Wow6432Node.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path, kView64));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, kView32));
  // Key deletion without the extended call.
  EXPECT_EQ(SETUP_OK, DeleteRegKey(HKEY_LOCAL_MACHINE, path.c_str(), false));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, kView64));
}

TEST_F(RegistryTest, ValuesAreStoredAsTheScriptExamplesSay) {
  // The key is Tool under the test's own key, and the value is named Name.
  const RegistryLocation text = User(L"Tool", L"Name");
  ASSERT_EQ(SETUP_OK, WriteRegString(&text, L"Hello"));
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, text.subKeyPath, L"Name", 0, &type, &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // REG_SZ is stored as UTF-16 with its terminator counted: 5 characters plus the null make 12
  // bytes.
  EXPECT_EQ((std::vector<uint8_t>{'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0}), bytes);

  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } dwords[] = {
      {"12", {12, 0, 0, 0}},
      {"-1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"0x10", {0, 0, 0, 0}},
      {"305419896", {0x78, 0x56, 0x34, 0x12}},
  };
  const RegistryLocation count = User(L"Tool", L"Count");
  for (const auto& c : dwords) {
    // Parsed text is written as a REG_DWORD in little-endian order; for example 305419896 is
    // 0x12345678, stored as 78 56 34 12.
    ASSERT_EQ(SETUP_OK, WriteRegDword(&count, ParseRegDwordText(c.text))) << c.text;
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, count.subKeyPath, L"Count", 0, &type, &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(c.bytes, bytes) << c.text;
  }

  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } binaries[] = {
      {"0aFF10", {0x0A, 0xFF, 0x10}},
      {"0G", {0x10}},
  };
  const RegistryLocation blob = User(L"Tool", L"Blob");
  for (const auto& c : binaries) {
    std::vector<uint8_t> parsed;
    ASSERT_EQ(SETUP_OK, ParseRegBinaryText(c.text, &parsed));
    // The parsed bytes are written unchanged as REG_BINARY, whatever their length.
    ASSERT_EQ(SETUP_OK, WriteRegBinary(&blob, parsed.data(), static_cast<uint32_t>(parsed.size())));
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, blob.subKeyPath, L"Blob", 0, &type, &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(c.bytes, bytes) << c.text;
  }
}

TEST_F(RegistryTest, EmptyValueNameSetsTheDefaultValue) {
  // Both a null name and an empty name must address the key's unnamed default value.
  for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
    const RegistryLocation location = User(L"Default", name);
    ASSERT_EQ(SETUP_OK, WriteRegString(&location, L"x"));
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    // The raw check reads the default value with a null name.
    ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, location.subKeyPath, nullptr, 0, &type, &bytes));
    EXPECT_EQ((std::vector<uint8_t>{'x', 0, 0, 0}), bytes);
    // Removing the key lets the second iteration's raw read see only its own write.
    ASSERT_EQ(SETUP_OK, DeleteRegKeyTree(&location));
  }
}

TEST_F(RegistryTest, LeadingBackslashFailsAndCreatesNothing) {
  // The path starts with a backslash.
  RegistryLocation location{HKEY_CURRENT_USER, L"\\ZelvaneTestsLeading\\Key", L"v", true};
  EXPECT_EQ(SETUP_E_FAILED, WriteRegDword(&location, 1));
  // Nothing may be created at the top of HKCU under the name that follows the backslash.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"ZelvaneTestsLeading", 0));
}

TEST_F(RegistryTest, WritePathOf260CharactersOrMoreFailsWithoutWriting) {
  // Levels of 40 characters under the test key, padded so the whole path is exactly 259.
  std::wstring path = user_;
  const std::wstring level(40, L'k');
  while (path.size() + 1 + level.size() < 259) path += L"\\" + level;
  // The last level is padded so the path is exactly 259; from 235 that is a backslash plus 23 e's.
  path += L"\\" + std::wstring(259 - path.size() - 1, L'e');
  ASSERT_EQ(259u, path.size());

  RegistryLocation fits{HKEY_CURRENT_USER, path.c_str(), L"v", true};
  // 259 characters is the longest path that is written.
  ASSERT_EQ(SETUP_OK, WriteRegDword(&fits, 7));
  uint32_t value = 0;
  ASSERT_EQ(SETUP_OK, ReadRegDword(&fits, &value));
  EXPECT_EQ(7u, value);
  const std::wstring firstLevel = user_ + L"\\" + level;
  // Deleting from the first 40-character level removes every key the write created.
  RegistryLocation created{HKEY_CURRENT_USER, firstLevel.c_str(), nullptr, true};
  ASSERT_EQ(SETUP_OK, DeleteRegKeyTree(&created));

  // One extra character gives 260, the shortest length that is refused; 700 lies far beyond it.
  for (size_t extra : {1u, 2u, 700u}) {
    const std::wstring longer = path + std::wstring(extra, L'x');
    RegistryLocation tooLong{HKEY_CURRENT_USER, longer.c_str(), L"v", true};
    EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, WriteRegDword(&tooLong, 9)) << longer.size();
    // The string write is refused the same way as the DWORD write.
    EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, WriteRegString(&tooLong, L"x"));
    // Neither the shortened path nor any level of it was created.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path, 0));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, firstLevel, 0));
  }
}

TEST_F(RegistryTest, RootOutsideTheTableFailsWithInvalidHandle) {
  // A name outside the table gives a null root, which the layer passes on as it is.
  const HKEY none = RegRootFromName(L"HKEY_LOCAL");
  ASSERT_EQ(nullptr, none);
  RegistryLocation location{none, L"Software\\ZelvaneTests\\NoRoot", L"v", false};
  // The expected result is a raw Win32 code: every operation on a null root reports
  // ERROR_INVALID_HANDLE.
  const SetupResult invalid = ERROR_INVALID_HANDLE;
  EXPECT_EQ(invalid, WriteRegDword(&location, 1));
  EXPECT_EQ(invalid, WriteRegString(&location, L"x"));
  const uint8_t byte = 1;
  EXPECT_EQ(invalid, WriteRegBinary(&location, &byte, 1));
  uint32_t value = 0;
  EXPECT_EQ(invalid, ReadRegDword(&location, &value));
  uint32_t count = 0;
  EXPECT_EQ(invalid, ReadRegString(&location, nullptr, &count));
  EXPECT_EQ(invalid, DeleteRegValue(&location));
  EXPECT_EQ(invalid, DeleteRegKeyTree(&location));
  EXPECT_EQ(invalid, DeleteRegKey(none, L"Software\\ZelvaneTests", true));
  // The registry itself gives the same answer for a null root.
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(nullptr, L"Software", 0, KEY_READ, &key));
}

TEST_F(RegistryTest, MissingLocationOrTextIsInvalid) {
  // A null location or a null output pointer is refused before the registry is touched.
  EXPECT_EQ(SETUP_E_INVALID_ARG, WriteRegString(nullptr, L"x"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, WriteRegDword(nullptr, 1));
  EXPECT_EQ(SETUP_E_INVALID_ARG, WriteRegBinary(nullptr, nullptr, 0));
  uint32_t count = 0;
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadRegString(nullptr, nullptr, &count));
  const RegistryLocation location = User(L"Args", L"v");
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadRegString(&location, nullptr, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ReadRegDword(&location, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteRegValue(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteRegKeyTree(nullptr));
  RegistryLocation unnamed = location;
  unnamed.valueName = L"";
  // DeleteRegValue refuses an empty value name.
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteRegValue(&unnamed));
  RegistryLocation noPath = location;
  noPath.subKeyPath = L"";
  // DeleteRegKeyTree refuses an empty sub-key path.
  EXPECT_EQ(SETUP_E_INVALID_ARG, DeleteRegKeyTree(&noPath));
}

TEST_F(RegistryTest, ReadStringQueriesSizeAndRefusesASmallBuffer) {
  const RegistryLocation location = User(L"Read", L"Text");
  ASSERT_EQ(SETUP_OK, WriteRegString(&location, L"Hello"));

  // count starts at 99 so the check shows that a size query overwrites it with the needed count.
  uint32_t count = 99;
  ASSERT_EQ(SETUP_OK, ReadRegString(&location, nullptr, &count));
  EXPECT_EQ(7u, count);  // 12 bytes / 2 + 1

  wchar_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // One character short: the call is refused, the buffer is left untouched and count reports the 7
  // needed.
  count = 6;
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, ReadRegString(&location, buffer, &count));
  EXPECT_EQ(7u, count);
  EXPECT_EQ(L'#', buffer[0]);

  // Exactly 7 characters, the text plus its terminator, is enough.
  count = 7;
  ASSERT_EQ(SETUP_OK, ReadRegString(&location, buffer, &count));
  EXPECT_EQ(7u, count);
  EXPECT_EQ(std::wstring(L"Hello"), buffer);

  // An empty value needs no characters.
  RawSet(HKEY_CURRENT_USER, location.subKeyPath, L"Empty", REG_BINARY, nullptr, 0);
  RegistryLocation empty = location;
  empty.valueName = L"Empty";
  count = 16;
  // A zero-byte REG_BINARY value reads as an empty string; its type is not checked.
  ASSERT_EQ(SETUP_OK, ReadRegString(&empty, buffer, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(L'\0', buffer[0]);

  // Larger than the read buffer.
  const std::wstring big(kRegStringReadBytes / 2, L'b');
  RegistryLocation large = location;
  large.valueName = L"Large";
  ASSERT_EQ(SETUP_OK, WriteRegString(&large, big.c_str()));
  // Even a size query reports ERROR_MORE_DATA for a value this large.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_MORE_DATA), ReadRegString(&large, nullptr, &count));

  RegistryLocation missing = location;
  missing.valueName = L"Missing";
  // A missing value passes the registry's ERROR_FILE_NOT_FOUND through unchanged.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), ReadRegString(&missing, nullptr, &count));
}

TEST_F(RegistryTest, ReadDwordTakesFourBytes) {
  const RegistryLocation location = User(L"Dword", L"Four");
  const uint8_t four[] = {1, 2, 3, 4};
  // A REG_BINARY value is accepted, so only the size decides; the bytes 1 2 3 4 read little-endian
  // give 0x04030201.
  ASSERT_EQ(SETUP_OK, WriteRegBinary(&location, four, 4));
  uint32_t value = 0;
  ASSERT_EQ(SETUP_OK, ReadRegDword(&location, &value));
  EXPECT_EQ(0x04030201u, value);

  RegistryLocation eight = location;
  eight.valueName = L"Eight";
  const uint8_t bytes[8] = {};
  ASSERT_EQ(SETUP_OK, WriteRegBinary(&eight, bytes, 8));
  // Eight bytes are more than a DWORD holds, so the read reports ERROR_MORE_DATA.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_MORE_DATA), ReadRegDword(&eight, &value));

  RegistryLocation missing = location;
  missing.valueName = L"Missing";
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), ReadRegDword(&missing, &value));
}

TEST_F(RegistryTest, DeleteValueRemovesOneValue) {
  const RegistryLocation gone = User(L"Values", L"Gone");
  const RegistryLocation stays = User(L"Values", L"Stays");
  ASSERT_EQ(SETUP_OK, WriteRegDword(&gone, 1));
  ASSERT_EQ(SETUP_OK, WriteRegDword(&stays, 2));
  EXPECT_EQ(SETUP_OK, DeleteRegValue(&gone));
  uint32_t value = 0;
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), ReadRegDword(&gone, &value));
  EXPECT_EQ(SETUP_OK, ReadRegDword(&stays, &value));
  // A second delete of the same value reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), DeleteRegValue(&gone));
  const RegistryLocation noKey = User(L"NoSuchKey", L"v");
  // A missing key gives the same result as a missing value.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), DeleteRegValue(&noKey));
}

TEST_F(RegistryTest, TreeDeletionRemovesNestedKeysAndNothingBeside) {
  const wchar_t* keys[] = {L"Tree\\B1\\C1", L"Tree\\B1\\C2\\D1", L"Tree\\B1\\C2\\D2",
                           L"Tree\\B2", L"Tree\\B3\\C3\\D3\\E3", L"TreeSibling\\Keep"};
  for (const wchar_t* key : keys) {
    const RegistryLocation location = User(key, L"v");
    ASSERT_EQ(SETUP_OK, WriteRegString(&location, key));
  }
  // Tree deletion ignores the value name.
  const RegistryLocation tree = User(L"Tree", L"ignored");
  EXPECT_EQ(SETUP_OK, DeleteRegKeyTree(&tree));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user_ + L"\\Tree", 0));
  // TreeSibling shares the Tree prefix, yet it survives, so deletion matches whole key names.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, user_ + L"\\TreeSibling\\Keep", 0));
  // Deleting a tree that is already gone reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), DeleteRegKeyTree(&tree));
}

TEST_F(RegistryTest, TreeDeletionStaysInItsView) {
  const std::wstring base = L"Software\\ZelvaneTests\\ViewTree";
  // The same subtree is built in the 64-bit view and in the 32-bit view.
  for (bool key64 : {true, false}) {
    for (const wchar_t* leaf : {L"\\A\\B", L"\\C"}) {
      const std::wstring path = base + leaf;
      RegistryLocation location{HKEY_LOCAL_MACHINE, path.c_str(), L"v", key64};
      ASSERT_EQ(SETUP_OK, WriteRegDword(&location, 1));
    }
  }
  RegistryLocation wow{HKEY_LOCAL_MACHINE, base.c_str(), nullptr, false};
  // Deleting with key64 false removes only the 32-bit copy of the tree.
  EXPECT_EQ(SETUP_OK, DeleteRegKeyTree(&wow));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base, kView32));
  // The 64-bit copy is still whole.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base + L"\\A\\B", kView64));
  RegistryLocation native{HKEY_LOCAL_MACHINE, base.c_str(), nullptr, true};
  EXPECT_EQ(SETUP_OK, DeleteRegKeyTree(&native));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base, kView64));
  // A second delete in the 64-bit view finds nothing.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), DeleteRegKeyTree(&native));
}

TEST_F(RegistryTest, TreeDeletionNeverActsOnAShortenedPath) {
  const RegistryLocation parent = User(L"Deep", L"v");
  ASSERT_EQ(SETUP_OK, WriteRegDword(&parent, 1));
  // kMaxRegTreePath characters below the parent put the whole path past the limit.
  const std::wstring longPath = std::wstring(parent.subKeyPath) + L"\\" +
                                std::wstring(kMaxRegTreePath, L'x');
  RegistryLocation tooLong{HKEY_CURRENT_USER, longPath.c_str(), nullptr, true};
  // The over-long path is refused outright.
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, DeleteRegKeyTree(&tooLong));
  // The parent key is still there, so no shortened path was acted on.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, parent.subKeyPath, 0));

  // A key whose sub-key path would pass the limit stays, with that sub-key.
  std::wstring deep = parent.subKeyPath;
  const std::wstring level(200, L'd');
  while (deep.size() + 1 + level.size() <= kMaxRegTreePath) deep += L"\\" + level;
  // One more level is created through the raw API, so its path passes the limit.
  RawCreate(HKEY_CURRENT_USER, deep + L"\\" + level, 0);
  RegistryLocation top{HKEY_CURRENT_USER, deep.c_str(), nullptr, true};
  // The deletion reports failure instead of succeeding, and the key stays in place.
  EXPECT_NE(SETUP_OK, DeleteRegKeyTree(&top));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, deep + L"\\" + level, 0));
}

}  // namespace
}  // namespace zelvane
