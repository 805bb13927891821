// AddRegister and DelRegister through the runner with the script fixture RegistryActions.xml,
// checked in the real registry of the Wine prefix (a 64-bit system) in both views.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "RegistryProbe.h"
#include "RegistryScriptTest.h"
#include "platform/PlatformServices.h"
#include "support/SystemKindScope.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Both paths lie under the scratch key. Example\Tool is two levels deep, so the install has to
// create both missing levels.
const std::wstring kTool = ScratchPath(L"Example\\Tool");
const std::wstring kTree = ScratchPath(L"Tree");

class RegisterActionsTest : public RegistryScriptTest {};

TEST_F(RegisterActionsTest, InstallWritesEachTypeIntoTheViewThatKey64Chooses) {
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ(std::vector<SetupResult>(18, SETUP_OK), run_.Results());

  // Key64 absent or false: the 32-bit view, with both missing levels created.
  RawValue v = ReadValue(kTool, L"Count", kView32);
  ASSERT_TRUE(v.exists);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), v.type);
  EXPECT_EQ(12u, v.Dword());
  EXPECT_EQ(0xFFFFFFFFu, ReadValue(kTool, L"Minus", kView32).Dword());
  // The number is read as decimal up to the first non-digit, so "0x10" stops at the x that follows
  // the 0.
  EXPECT_EQ(0u, ReadValue(kTool, L"Hex", kView32).Dword()) << "0x10 reads as 0";
  EXPECT_EQ(42u, ReadValue(kTool, L"Padded", kView32).Dword());

  v = ReadValue(kTool, L"Bytes", kView32);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), v.type);
  EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xFF, 0x10}), v.bytes);
  v = ReadValue(kTool, L"Letters", kView32);
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), v.type);
  EXPECT_EQ((std::vector<uint8_t>{0x10}), v.bytes) << "G counts 16";

  v = ReadValue(kTool, L"Title", kView32);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), v.type);
  const std::wstring title = L"Zelvane Registry Probe \u7B14\u8BB0";
  EXPECT_EQ(title, v.Text());
  // Title has 25 UTF-16 units, so its data is (25 + 1) * 2 = 52 bytes.
  EXPECT_EQ((title.size() + 1) * 2, v.bytes.size()) << "stored with its terminating NUL";
  // An empty value name addresses the key's default value.
  EXPECT_EQ(L"default text", ReadValue(kTool, L"", kView32).Text());

  EXPECT_FALSE(ReadValue(kTool, L"Lower", kView32).exists) << "reg_sz is no type";
  EXPECT_FALSE(ReadValue(kTool, L"Untyped", kView32).exists);
  EXPECT_EQ(L"32-bit", ReadValue(kTool, L"View", kView32).Text());

  // Key64 true: the native view, which the 32-bit view's values never reach.
  EXPECT_EQ(L"native", ReadValue(kTool, L"View", kView64).Text());
  EXPECT_EQ(1u, ReadValue(kTool, L"Shell", kView64).Dword());
  EXPECT_FALSE(ReadValue(kTool, L"Count", kView64).exists);
  EXPECT_FALSE(ReadValue(kTool, L"Shell", kView32).exists);
  // Every missing level from Tree down to Deep is created in the native view, and none of them in
  // the 32-bit one.
  EXPECT_EQ(L"deep", ReadValue(kTree + L"\\A\\A2\\Deep", L"V", kView64).Text());
  EXPECT_FALSE(KeyExists(kTree, kView32));

  // A description is "Writing ", then the root name, the subkey, a backslash and the value name,
  // so the default value's description ends in the backslash.
  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(18u, texts.size());
  EXPECT_EQ(L"Writing HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneActionTests\\Example\\Tool\\Count",
            texts[0]);
  EXPECT_EQ(L"Writing HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneActionTests\\Example\\Tool\\",
            texts[7]) << "the default value has an empty name";
}

TEST_F(RegisterActionsTest, UninstallDeletesValuesAndNestedTreesAndReportsWhatIsMissing) {
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  ASSERT_TRUE(KeyExists(kTree + L"\\B\\B1\\B2", kView64));
  // The callback goes on after each failure, so the run itself ends with 0.
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  // SetupResult carries the Win32 code unchanged: the fourth and fifth elements name a key or
  // value that is already gone and report 2, yet the sixth still runs.
  EXPECT_EQ((std::vector<SetupResult>{0, 0, 0, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, 0}),
            run_.Results())
      << "a missing key and a missing value both give 2";

  // The key deletion is recursive: Tree and every level below it are gone from the native view.
  EXPECT_FALSE(KeyExists(kTree, kView64)) << "every level below the key went with it";
  EXPECT_FALSE(ReadValue(kTool, L"Shell", kView64).exists);
  EXPECT_EQ(L"native", ReadValue(kTool, L"View", kView64).Text()) << "only the 32-bit tree went";
  // The last element deletes the scratch key itself in the 32-bit view, which takes Example\Tool's
  // 32-bit values with it.
  EXPECT_FALSE(KeyExists(kActionScratch, kView32));

  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(6u, texts.size());
  // A deletion's description is the full path followed by m_b64Key and the Key64 flag. A path that
  // ends in a backslash has an empty value name and stands for the whole key, as texts[2] and
  // texts[5] and the checks above show.
  EXPECT_EQ(L"Deleting HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneActionTests\\Example\\Tool\\Count"
            L" m_b64Key=false",
            texts[0]);
  EXPECT_EQ(L"Deleting HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneActionTests\\Tree\\ m_b64Key=true",
            texts[2]);
  EXPECT_EQ(L"Deleting HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneActionTests\\ m_b64Key=false",
            texts[5]);
}

// Inside the block the system kind is Native32. The second run sees the prefix's own 64-bit
// system.
TEST_F(RegisterActionsTest, TheOs64MarkSkipsBothActionsOnA32BitSystemOnly) {
  const std::wstring kept = ScratchPath(L"Kept");
  const std::wstring marked = ScratchPath(L"Marked");
  // The Del value is seeded in both views, so a deletion in either view would show.
  for (REGSAM view : {kView64, kView32}) ASSERT_TRUE(SetValue(kept, L"Del", L"kept", view));
  {
    SystemKindScope native32(SystemKind::Native32);
    ASSERT_EQ(SETUP_OK, run_.Run("Marked"));
    // Skipped elements still report SETUP_OK, so the four results are the same as on the 64-bit
    // run.
    EXPECT_EQ(std::vector<SetupResult>(4, SETUP_OK), run_.Results());
    for (REGSAM view : {kView64, kView32}) {
      EXPECT_FALSE(KeyExists(marked, view));
      EXPECT_EQ(L"kept", ReadValue(kept, L"Del", view).Text());
    }
    // "OS64" is no mark: the element runs, in the only view a 32-bit system has.
    EXPECT_EQ(L"any", ReadValue(ScratchPath(L"Unmarked"), L"Add", kView64).Text());
  }
  // Outside the scope the marked elements run.
  ASSERT_EQ(SETUP_OK, run_.Run("Marked"));
  EXPECT_EQ(std::vector<SetupResult>(4, SETUP_OK), run_.Results());
  EXPECT_EQ(L"64", ReadValue(marked, L"Add", kView64).Text());
  EXPECT_FALSE(KeyExists(marked, kView32));
  // The marked deletion removes the Del value from the native view and keeps its key there, while
  // the 32-bit copy of the key is gone after the run.
  EXPECT_FALSE(ReadValue(kept, L"Del", kView64).exists);
  EXPECT_TRUE(KeyExists(kept, kView64));
  EXPECT_FALSE(KeyExists(kept, kView32));
}

TEST_F(RegisterActionsTest, MalformedBinaryTextFailsAndWritesNothing) {
  run_.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run_.Run("BadBinary"));
  // The two faulty elements fail, and the third still runs because the run goes on after failures.
  // Its 7F byte lands in the 32-bit view, as it does for any element without Key64 true.
  EXPECT_EQ((std::vector<SetupResult>{SETUP_E_INVALID_ARG, SETUP_E_INVALID_ARG, SETUP_OK}),
            run_.Results());
  for (REGSAM view : {kView64, kView32}) {
    // The binary text is rejected before the key is created.
    EXPECT_FALSE(KeyExists(ScratchPath(L"Binary\\Odd"), view)) << "not even the key";
    EXPECT_FALSE(KeyExists(ScratchPath(L"Binary\\Sign"), view));
  }
  EXPECT_EQ((std::vector<uint8_t>{0x7F}), ReadValue(ScratchPath(L"Binary\\Good"), L"B",
                                                    kView32).bytes);
}

TEST_F(RegisterActionsTest, ARootOutsideTheTableFailsAsAnInvalidHandle) {
  ASSERT_TRUE(SetValue(kActionScratch, L"R", L"kept", kView32));
  run_.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run_.Run("BadRoot"));
  // Each of the four elements fails with the Win32 code ERROR_INVALID_HANDLE, passed through as
  // its result.
  EXPECT_EQ(std::vector<SetupResult>(4, static_cast<SetupResult>(ERROR_INVALID_HANDLE)),
            run_.Results());
  for (REGSAM view : {kView64, kView32}) EXPECT_FALSE(KeyExists(ScratchPath(L"Root"), view));
  // The value set first is still there, so none of the four elements wrote into or deleted from
  // the scratch key's 32-bit view.
  EXPECT_EQ(L"kept", ReadValue(kActionScratch, L"R", kView32).Text());
}

}  // namespace
}  // namespace zelvane
