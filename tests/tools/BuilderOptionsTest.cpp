// zelvane-build's --icon and --sign under Wine, as a build script uses them: a faulty icon
// or a failing signing command stops the build with nothing written; the signing command
// runs on the finished installer before the installer takes the output's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScriptFixture.h"
#include "support/TestSupport.h"
#include "zelvane-build/BuildExitCode.h"
#include "zelvane-build/EmbeddedPackage.h"

namespace zelvane::build {
namespace {

using testing::ProgramRun;
using testing::RunProgram;

std::wstring BuilderPath() { return testing::HelperPath(L"..\\tools\\zelvane-build.exe"); }
std::wstring SetupPath() { return testing::HelperPath(L"..\\src\\app\\setup.exe"); }

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// An icon file with one 16x16 32-bit image of one colour.
std::string IconFile(uint32_t color) {
  std::string dib(40 + 16 * 16 * 4 + 16 * 4, '\0');
  Put32(dib, 0, 40);
  Put32(dib, 4, 16);
  Put32(dib, 8, 32);
  dib[12] = 1;
  dib[14] = 32;
  for (size_t i = 0; i < 256; ++i) Put32(dib, 40 + 4 * i, color);
  std::string file("\0\0\1\0\1\0", 6);
  std::string entry(16, '\0');
  entry[0] = entry[1] = 16;
  entry[4] = 1;
  entry[6] = 32;
  Put32(entry, 8, static_cast<uint32_t>(dib.size()));
  Put32(entry, 12, 22);
  return file + entry + dib;
}

class BuilderOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::FileExists(BuilderPath()));
    ASSERT_TRUE(testing::FileExists(SetupPath()));
    product_ = temp_ / L"product";
    out_ = temp_ / L"out";
    output_ = out_ + L"\\Setup.exe";
    ASSERT_TRUE(CreateDirectoryW(out_.c_str(), nullptr));
    ASSERT_TRUE(testing::WriteProductFolder(product_, testing::BaseScript()));
  }

  ProgramRun Build(std::vector<std::wstring> options) {
    options.insert(options.end(), {product_, SetupPath(), output_});
    return RunProgram(BuilderPath(), options);
  }

  std::vector<std::wstring> OutputFolder() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((out_ + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
  }

  testing::TempDir temp_;
  std::wstring product_, out_, output_;
};

TEST_F(BuilderOptionsTest, AnIconThatCannotBeUsedStopsTheBuild) {
  const std::wstring cursor = temp_ / L"pointer.ico";
  std::string cursorBytes = IconFile(0xFF000000);
  cursorBytes[2] = 2;
  ASSERT_TRUE(testing::WriteBytes(cursor, cursorBytes));
  const std::wstring text = temp_ / L"text.ico";
  ASSERT_TRUE(testing::WriteBytes(text, "not an icon at all"));
  struct Case {
    const char* name;
    std::wstring icon;
    const char* fragment;
  };
  // 65535 images (each a bare PNG signature, which is enough to be taken as one) for a
  // template that keeps one icon outside its group: one identifier short. The search for a
  // free one used to wrap around for ever.
  std::string many("\0\0\1\0\xFF\xFF", 6);
  const uint32_t imagesAt = 6 + 16 * 65535u;
  many.resize(imagesAt, '\0');
  for (uint32_t i = 0; i < 65535; ++i) {
    Put32(many, 6 + 16 * i + 8, 8);
    Put32(many, 6 + 16 * i + 12, imagesAt + 8 * i);
    many += std::string("\x89PNG\r\n\x1A\n", 8);
  }
  const std::wstring manyImages = temp_ / L"many.ico";
  ASSERT_TRUE(testing::WriteBytes(manyImages, many));
  const std::wstring withIcon = temp_ / L"setup-with-icon.exe";
  ASSERT_TRUE(CopyFileW(SetupPath().c_str(), withIcon.c_str(), FALSE));
  HANDLE update = BeginUpdateResourceW(withIcon.c_str(), FALSE);
  ASSERT_TRUE(update);
  char loose[8] = "loose";
  ASSERT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(40000), 0, loose, sizeof(loose)));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  const std::vector<Case> cases = {
      {"missing", temp_ / L"missing.ico", "cannot read the icon"},
      {"text", text, "is not a valid icon: not an icon file"},
      {"cursor", cursor, "is not a valid icon: a cursor file"},
      {"more images than identifiers", manyImages, "only 65534 icon identifiers free"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = c.icon == manyImages
                               ? RunProgram(BuilderPath(), {L"--icon", c.icon, product_, withIcon, output_})
                               : Build({L"--icon", c.icon});
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(BuildExitCode::kIconFaulty)) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_TRUE(OutputFolder().empty()) << c.name;
  }

  const std::wstring icon = temp_ / L"product.ico";
  const std::string iconBytes = IconFile(0xFF10A040);
  ASSERT_TRUE(testing::WriteBytes(icon, iconBytes));
  const ProgramRun run = Build({L"--icon", icon});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  HMODULE image = LoadLibraryExW(output_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_TRUE(image);
  // The dialog's icon, loaded the way the dialog loads it, is the product's image.
  HICON loaded = static_cast<HICON>(LoadImageW(image, MAKEINTRESOURCEW(128), IMAGE_ICON, 16, 16, 0));
  EXPECT_TRUE(loaded);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3));
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(image, found))),
                        SizeofResource(image, found)),
            iconBytes.substr(22));
  if (loaded) DestroyIcon(loaded);
  FreeLibrary(image);
}

TEST_F(BuilderOptionsTest, TheSigningCommandRunsOnTheFinishedInstallerBeforeItIsInPlace) {
  const std::wstring seen = out_ + L"\\seen.bin";
  const ProgramRun run = Build({L"--sign", L"copy /b {file} \"" + seen + L"\" >nul"});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  // The command saw the part file, complete, under its own name.
  EXPECT_EQ(testing::Bytes(seen), testing::Bytes(output_));
  EXPECT_FALSE(testing::FileExists(output_ + L".part"));
}

TEST_F(BuilderOptionsTest, AFailingSigningCommandLeavesNoInstallerAndGivesItsExitCode) {
  struct Case {
    const char* name;
    std::wstring command;
    DWORD exitCode;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      // "if exist" proves that {file} named the finished file.
      {"fails", L"if exist {file} exit 9", 9, "failed with exit code 9"},
      {"breaks the file", L"echo broken> {file}", static_cast<DWORD>(BuildExitCode::kSignNotRun),
       "is no longer the installer"},
      {"no {file}", L"signtool sign installer.exe", static_cast<DWORD>(BuildExitCode::kUsage),
       "{file}"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Build({L"--sign", c.command});
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.fragment), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_TRUE(OutputFolder().empty()) << c.name;
  }
}

TEST_F(BuilderOptionsTest, TheSigningCommandGetsAnOutputPathItCannotMisreadOrNone) {
  // cmd.exe takes & ^ | < > ( ) literally inside double quotes: such a folder is fine.
  const std::wstring plain = temp_ / L"a&b^c (x) 'y'";
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  const std::wstring seen = out_ + L"\\seen.bin";
  const std::wstring output = plain + L"\\Setup.exe";
  ProgramRun run = RunProgram(BuilderPath(), {L"--sign", L"copy /b {file} \"" + seen + L"\" >nul",
                                              product_, SetupPath(), output});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(testing::Bytes(seen), testing::Bytes(output));
  ASSERT_TRUE(DeleteFileW(seen.c_str()));

  // %name% is expanded even inside double quotes (here into a command of its own, were the
  // path used as written): refused before anything runs, and nothing is written.
  SetEnvironmentVariableW(L"ZELVANE_SIGN_PROBE", L"x\" & echo ran> \"");
  const std::wstring percent = temp_ / L"%ZELVANE_SIGN_PROBE%";
  ASSERT_TRUE(CreateDirectoryW(percent.c_str(), nullptr));
  run = RunProgram(BuilderPath(), {L"--sign", L"copy /b {file} \"" + seen + L"\" >nul", product_,
                                   SetupPath(), percent + L"\\Setup.exe"});
  SetEnvironmentVariableW(L"ZELVANE_SIGN_PROBE", nullptr);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(BuildExitCode::kSignNotRun)) << run.err;
  EXPECT_NE(run.err.find("holds % or"), std::string::npos) << run.err;
  EXPECT_FALSE(testing::FileExists(seen));
  EXPECT_FALSE(testing::FileExists(percent + L"\\Setup.exe"));
  EXPECT_FALSE(testing::FileExists(percent + L"\\Setup.exe.part"));
}

}  // namespace
}  // namespace zelvane::build
