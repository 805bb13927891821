// COM server registration by the File and DelFile actions: the command lines formed for each
// kind of system, and real registrations through the prefix's regsvr32 and a server program
// of the tests' own, which record how they were called (ComServer.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "actions/FileAction.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

TEST(ComServerCommandTest, FormsTheCommandLineForEachKindOfSystem) {
  const wchar_t* dll = L"C:\\App\\x.dll";
  const std::wstring quoted = L" /s \"C:\\App\\x.dll\"";
  const std::wstring sys32 = L"C:\\Windows\\System32\\regsvr32.exe";
  const std::wstring wow64 = L"C:\\Windows\\SysWow64\\regsvr32.exe";
  const struct {
    const wchar_t* path;
    bool element64, registering, processWow64, system64;
    std::wstring expected;
  } cases[] = {
      // 32-bit process on 64-bit Windows: the element's mark picks the program.
      {dll, false, true, true, true, wow64 + quoted},
      {dll, true, true, true, true, sys32 + quoted},
      {dll, false, false, true, true, wow64 + L" /u " + quoted},
      {dll, true, false, true, true, sys32 + L" /u " + quoted},
      // 32-bit Windows, and a native 64-bit process.
      {dll, false, true, false, false, sys32 + quoted},
      {dll, false, false, false, false, sys32 + L" /u " + quoted},
      {dll, true, true, false, true, sys32 + quoted},
      {dll, false, true, false, true, sys32 + quoted},
      // A program registers itself, on any system and with any mark.
      {L"C:\\App\\server.exe", false, true, true, true, L"\"C:\\App\\server.exe\" /regserver"},
      {L"C:\\App\\Server.EXE", true, false, false, false, L"\"C:\\App\\Server.EXE\" /unregserver"},
      // Only the text after the last full stop counts.
      {L"C:\\App.exe\\x.dll", false, true, false, false, sys32 + L" /s \"C:\\App.exe\\x.dll\""},
      {L"C:\\App.v2\\server", false, true, false, false, sys32 + L" /s \"C:\\App.v2\\server\""},
  };
  for (const auto& c : cases) {
    std::wstring line = L"untouched";
    EXPECT_EQ(SETUP_OK, FormComServerCommand(L"C:\\Windows", c.path, c.element64, c.registering,
                                             c.processWow64, c.system64, &line))
        << ToUtf8(c.expected);
    EXPECT_EQ(c.expected, line);
  }
  std::wstring line;
  EXPECT_EQ(SETUP_OK, FormComServerCommand(L"C:\\Windows\\", dll, false, true, true, true, &line));
  EXPECT_EQ(wow64 + quoted, line) << "a trailing backslash of the Windows folder is not doubled";
}

TEST(ComServerCommandTest, RefusesWhatNoProgramCanServeAndNeverCutsThePath) {
  std::wstring line = L"untouched";
  // A 64-bit library on a 32-bit system.
  EXPECT_EQ(SETUP_E_FAILED,
            FormComServerCommand(L"C:\\Windows", L"C:\\App\\x.dll", true, true, false, false, &line));
  EXPECT_EQ(SETUP_E_INVALID_ARG, FormComServerCommand(L"C:\\Windows", L"", false, true, false, false, &line));
  EXPECT_EQ(SETUP_E_INVALID_ARG, FormComServerCommand(L"", L"C:\\x.dll", false, true, false, false, &line));
  EXPECT_EQ(L"untouched", line);

  // 519 characters fit the 520-character buffer with its terminator; 520 do not.
  const std::wstring program = L"C:\\Windows\\System32\\regsvr32.exe /s \"";
  const std::wstring fits(519 - program.size() - 1 - 4, L'a');
  ASSERT_EQ(SETUP_OK, FormComServerCommand(L"C:\\Windows", (fits + L".dll").c_str(), false, true,
                                           false, false, &line));
  EXPECT_EQ(519u, line.size());
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL,
            FormComServerCommand(L"C:\\Windows", (fits + L"a.dll").c_str(), false, true, false,
                                 false, &line));
  EXPECT_EQ(519u, line.size()) << "unchanged after the refusal";
  const std::wstring exe(520 - 2 - 12 - 4, L'b');
  EXPECT_EQ(SETUP_OK, FormComServerCommand(nullptr, (exe + L".exe").c_str(), false, true, false, false, &line));
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL,
            FormComServerCommand(nullptr, (exe + L"b.exe").c_str(), false, true, false, false, &line));
}

class ComServerRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsSystem64Bit()) << "the tests run under 64-bit Wine";
    root_ = dir_.path();
    app_ = root_ + L"\\Program Files\\Zelvane\\Tools 2.0";
    server_ = root_ + L"\\Program Files\\Zelvane\\Servers";
    ASSERT_TRUE(MakePackage(root_));
    ASSERT_EQ(SETUP_OK, run_.LoadFile(FileActionFixtures() + L"FileActions.xml", root_ + L"\\"));
  }

  std::string Registered(const std::wstring& name, const std::wstring& program) const {
    return ServerLine("register", "1.0.0.0", server_ + L"\\" + name,
                      program + L" /s \"" + server_ + L"\\" + name + L"\"");
  }
  // What the test library (a 64-bit one) records when the SysWow64 regsvr32 is started with
  // these arguments: in a prefix with 32-bit Wine that one is a 32-bit program, which hands a
  // library of the other width on to the native regsvr32 with its own command line (and no
  // show mode); otherwise the program there records the start itself.
  std::string ViaSysWow64(const char* what, const std::wstring& dll,
                          const std::wstring& arguments) const {
    if (ImageMachine(sysWow64_) == IMAGE_FILE_MACHINE_I386) {
      return ServerLine(what, "1.0.0.0", dll,
                        WindowsFolder() + L"\\system32\\regsvr32.exe" + arguments, -1);
    }
    return ServerLine(what, "1.0.0.0", dll, sysWow64_ + arguments);
  }
  static WORD ImageMachine(const std::wstring& path) {
    std::string image;
    if (!ReadBytes(path, &image) || image.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const size_t at = static_cast<size_t>(dos->e_lfanew) + 4;
    if (at + sizeof(IMAGE_FILE_HEADER) > image.size()) return 0;
    return reinterpret_cast<const IMAGE_FILE_HEADER*>(image.data() + at)->Machine;
  }
  std::string ServerRegistered() const {
    const std::wstring server = server_ + L"\\server.exe";
    return ServerLine("/regserver", "program", server, L"\"" + server + L"\" /regserver");
  }

  TempDir dir_;
  std::wstring root_;
  std::wstring app_;
  std::wstring server_;
  ActionListRun run_;
  ServerLogScope log_{dir_ / L"com.log"};
  const std::wstring system32_ = WindowsFolder() + L"\\System32\\regsvr32.exe";
  const std::wstring sysWow64_ = WindowsFolder() + L"\\SysWow64\\regsvr32.exe";
};

TEST_F(ComServerRegistrationTest, OnA64BitSystemLibrariesGoThroughTheNativeRegsvr32) {
  ASSERT_EQ(SETUP_OK, run_.Run("Register"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run_.Results());
  // Hidden, waited for, in the order of the list.
  EXPECT_EQ((std::vector<std::string>{Registered(L"shell64.dll", system32_),
                                      Registered(L"comsrv.dll", system32_), ServerRegistered()}),
            log_.Lines());
  EXPECT_EQ(L"Copying " + root_ + L"\\pkg\\lib\\server.exe to " + server_ +
                L"\\server.exeRegister=\"True\"",
            run_.Descriptions()[2]);
}

TEST_F(ComServerRegistrationTest, A32BitProcessOn64BitWindowsTakesRegsvr32FromSysWow64) {
  SystemKindScope wow64(SystemKind::Wow64);
  ASSERT_EQ(SETUP_OK, run_.Run("Register"));
  ASSERT_EQ(3u, run_.Results().size());
  EXPECT_EQ(SETUP_OK, run_.Results()[0]);
  EXPECT_EQ(SETUP_OK, run_.Results()[2]);
  EXPECT_TRUE(HoldsHelper(L"zl_fa_comsrv_1.dll", server_ + L"\\comsrv.dll")) << "copied first";
  if (FileExists(sysWow64_)) {
    EXPECT_EQ(SETUP_OK, run_.Results()[1]);
    EXPECT_EQ((std::vector<std::string>{Registered(L"shell64.dll", system32_),
                                        ViaSysWow64("register", server_ + L"\\comsrv.dll",
                                                    L" /s \"" + server_ + L"\\comsrv.dll\""),
                                        ServerRegistered()}),
              log_.Lines());
  } else {
    // A prefix without 32-bit Wine has no SysWow64 programs: the start fails with the
    // system's error, which becomes the action's result.
    EXPECT_TRUE(run_.Results()[1] == ERROR_FILE_NOT_FOUND || run_.Results()[1] == ERROR_PATH_NOT_FOUND)
        << run_.Results()[1];
    EXPECT_EQ((std::vector<std::string>{Registered(L"shell64.dll", system32_), ServerRegistered()}),
              log_.Lines());
  }
}

TEST_F(ComServerRegistrationTest, OnA32BitSystemTheMarkedElementIsSkipped) {
  SystemKindScope native32(SystemKind::Native32);
  ASSERT_EQ(SETUP_OK, run_.Run("Register"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run_.Results());
  EXPECT_FALSE(FileExists(server_ + L"\\shell64.dll"));
  EXPECT_EQ((std::vector<std::string>{Registered(L"comsrv.dll", system32_), ServerRegistered()}),
            log_.Lines());
}

TEST_F(ComServerRegistrationTest, ANewerInstalledLibraryIsKeptAndRegistered) {
  const std::wstring installed = root_ + L"\\Common Files\\Zelvane\\comsrv.dll";
  ASSERT_TRUE(MakeFolders(root_ + L"\\Common Files\\Zelvane"));
  ASSERT_TRUE(CopyHelper(L"zl_fa_comsrv_2.dll", installed));
  ASSERT_EQ(SETUP_OK, run_.Run("KeepNewer"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  EXPECT_TRUE(HoldsHelper(L"zl_fa_comsrv_2.dll", installed));
  EXPECT_EQ((std::vector<std::string>{ServerLine(
                "register", "2.0.0.0", installed, system32_ + L" /s \"" + installed + L"\"")}),
            log_.Lines());
}

TEST_F(ComServerRegistrationTest, UnregistrationThatCannotStartStillDeletesTheFile) {
  ASSERT_TRUE(MakeFolders(app_));
  ASSERT_TRUE(CopyHelper(L"zl_fa_comsrv_1.dll", app_ + L"\\comsrv.dll"));
  ASSERT_TRUE(CopyHelper(L"zl_fa_comsrv.exe", app_ + L"\\server.exe"));
  SystemKindScope wow64(SystemKind::Wow64);
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  EXPECT_EQ(std::vector<SetupResult>(8, SETUP_OK), run_.Results());
  EXPECT_FALSE(FileExists(app_ + L"\\comsrv.dll"));
  EXPECT_FALSE(FileExists(app_ + L"\\server.exe"));
  const std::wstring server = app_ + L"\\server.exe";
  std::vector<std::string> expected;
  if (FileExists(sysWow64_)) {
    expected.push_back(ViaSysWow64("unregister", app_ + L"\\comsrv.dll",
                                   L" /u  /s \"" + app_ + L"\\comsrv.dll\""));
  }
  expected.push_back(ServerLine("/unregserver", "program", server, L"\"" + server + L"\" /unregserver"));
  EXPECT_EQ(expected, log_.Lines());
  EXPECT_FALSE(DirectoryExists(root_ + L"\\Program Files\\Zelvane"));
}

}  // namespace
}  // namespace zelvane
