/*
 * Tests for the registry-file action. They check which regedit.exe is chosen for each system kind
 * and key width, and how the silent-import command line is formed and bounded. They check which
 * systems an element's os mark selects. A real import is read back from HKLM by ReadNativeString,
 * and DeleteScratch clears that key, so the result is not checked through the code under test.
 */
#include "actions/RegFileAction.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/PlatformServices.h"
#include "support/SystemKindScope.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::SystemKindScope;

// Expected editor paths are built from this machine's own Windows folder, so the cases hold
// wherever the system is installed.
std::wstring WindowsDir() {
  wchar_t dir[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(dir, MAX_PATH);
  return dir;
}

// Only a 64-bit system asked for a 32-bit key gets the SysWOW64 editor. Wow64 behaves like
// Native64, and Native32 uses the main editor for both key widths.
TEST(RegFileServiceTest, EditorFollowsSystemKindAndKey64) {
  const std::wstring windows = WindowsDir();
  const struct {
    SystemKind kind;
    bool key64;
    std::wstring program;
  } cases[] = {
      {SystemKind::Native64, true, windows + L"\\regedit.exe"},
      {SystemKind::Native64, false, windows + L"\\SysWOW64\\regedit.exe"},
      {SystemKind::Wow64, true, windows + L"\\regedit.exe"},
      {SystemKind::Wow64, false, windows + L"\\SysWOW64\\regedit.exe"},
      {SystemKind::Native32, true, windows + L"\\regedit.exe"},
      {SystemKind::Native32, false, windows + L"\\regedit.exe"},
  };
  for (const auto& c : cases) {
    SystemKindScope scope(c.kind);
    RegEditCommand command;
    ASSERT_EQ(SETUP_OK, GetRegEditCommand(L"C:\\Users\\Jo Doe\\Temp\\pkg\\settings.reg", c.key64,
                                          &command));
    // The kind and key64 are streamed into the failure message to name the failing case.
    EXPECT_EQ(c.program, command.program) << static_cast<int>(c.kind) << c.key64;
    // The path travels quoted, as one word.
    EXPECT_EQ(L" /s \"C:\\Users\\Jo Doe\\Temp\\pkg\\settings.reg\"", command.parameters);
  }
}

TEST(RegFileServiceTest, CommandFormationIsBoundedAndRejectsUnquotablePaths) {
  RegEditCommand command;
  ASSERT_EQ(SETUP_OK, FormRegEditCommand(L"C:\\windows\\", true, false, L"a.reg", &command));
  EXPECT_EQ(L"C:\\windows\\SysWOW64\\regedit.exe", command.program);
  EXPECT_EQ(L" /s \"a.reg\"", command.parameters);

  // " /s " and two quotation marks take 6 of the 259 characters.
  const std::wstring fits(253, L'p');
  // 253 + 6 = 259 is accepted. 254 characters would give 260 and is refused below.
  ASSERT_EQ(SETUP_OK, FormRegEditCommand(L"C:\\windows", false, false, fits.c_str(), &command));
  EXPECT_EQ(259u, command.parameters.size());
  RegEditCommand untouched;
  const std::wstring tooLong(254, L'p');
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL,
            FormRegEditCommand(L"C:\\windows", false, false, tooLong.c_str(), &untouched));
  // A refused command leaves the output object as it was.
  EXPECT_TRUE(untouched.parameters.empty());
  // The folder is 253 characters. With \SysWOW64\regedit.exe (21 more) the program path would be
  // 274, and that is refused even though the file name is short.
  const std::wstring longWindows = L"C:\\" + std::wstring(250, L'w');
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL,
            FormRegEditCommand(longWindows.c_str(), true, false, L"a.reg", &untouched));

  EXPECT_EQ(SETUP_E_INVALID_ARG, FormRegEditCommand(L"C:\\windows", true, true, L"", &command));
  // A quotation mark in the file name is refused, since the name is itself wrapped in quotation
  // marks.
  EXPECT_EQ(SETUP_E_INVALID_ARG,
            FormRegEditCommand(L"C:\\windows", true, true, L"a\".reg", &command));
  EXPECT_EQ(SETUP_E_INVALID_ARG, FormRegEditCommand(L"", true, true, L"a.reg", &command));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportRegFile(L"", true));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportRegFile(nullptr, false));
}

// Only the exact lower-case os64 counts as a mark. On 64-bit systems OS64, an empty string and no
// mark do not run. On Native32 every value except os64 runs.
TEST(RegFileServiceTest, MarkedElementsRunOnlyOn64BitAndUnmarkedOnlyOn32Bit) {
  const struct {
    SystemKind kind;
    const wchar_t* os;
    bool runs;
  } cases[] = {
      {SystemKind::Native64, L"os64", true},   {SystemKind::Native64, nullptr, false},
      {SystemKind::Native64, L"OS64", false},  {SystemKind::Native64, L"", false},
      {SystemKind::Wow64, L"os64", true},      {SystemKind::Wow64, nullptr, false},
      {SystemKind::Native32, L"os64", false},  {SystemKind::Native32, nullptr, true},
      {SystemKind::Native32, L"os32", true},   {SystemKind::Native32, L"OS64", true},
  };
  for (const auto& c : cases) {
    SystemKindScope scope(c.kind);
    EXPECT_EQ(c.runs, RegFileAppliesToThisSystem(c.os))
        << static_cast<int>(c.kind) << " " << testing::ToUtf8(c.os ? c.os : L"(none)");
  }
}

bool ReadNativeString(const wchar_t* path, const wchar_t* name, REGSAM view, std::wstring* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t buffer[256] = {};
  // One wchar_t is held back (510 of 512 bytes), so the last element stays zero and the string
  // ends even if the stored value has no terminator.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                     &size);
  RegCloseKey(key);
  // Only REG_SZ values count; any other type reads as absent.
  if (read != ERROR_SUCCESS || type != REG_SZ) return false;
  *out = buffer;
  return true;
}

void DeleteScratch() {
  // Both registry views are cleared. Failures to open or delete are ignored, so a missing key is
  // fine.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &software) ==
        ERROR_SUCCESS) {
      RegDeleteTreeW(software, L"ZelvaneTests");
      RegCloseKey(software);
    }
  }
}

TEST(RegFileServiceTest, NativeEditorImportsAFileFromAFolderWithSpacesIntoTheNativeView) {
  // Cleared first as well, because a failed assertion returns before the final DeleteScratch and
  // would leave the key for the next run.
  DeleteScratch();
  testing::TempDir temp;
  const std::wstring folder = temp / L"reg files with spaces";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring file = folder + L"\\product settings.reg";
  ASSERT_TRUE(testing::WriteBytes(
      file,
      "REGEDIT4\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneTests\\RegFile]\r\n"
      "\"Text\"=\"imported\"\r\n\r\n"));

  // Imported with key64 true, from a folder with spaces. The value must then appear in the 64-bit
  // view and be absent from the 32-bit one.
  ASSERT_EQ(SETUP_OK, ImportRegFile(file.c_str(), true));

  std::wstring value;
  ASSERT_TRUE(ReadNativeString(L"SOFTWARE\\ZelvaneTests\\RegFile", L"Text", KEY_WOW64_64KEY,
                               &value));
  EXPECT_EQ(L"imported", value);
  EXPECT_FALSE(ReadNativeString(L"SOFTWARE\\ZelvaneTests\\RegFile", L"Text", KEY_WOW64_32KEY,
                                &value));
  DeleteScratch();
}

}  // namespace
}  // namespace zelvane
