// Names Windows cannot create (device names, forbidden characters, trailing dots and
// spaces): the one rule (WindowsNameProblem) and the setup's package reader, which refuses a
// package that holds such a name, at the root or deeper, made by hand as a damaged or
// foreign writer would make it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include <string>
#include <vector>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackagePath.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ListPackage;
using testing::OneRootFile;
using testing::PackageBytes;
using testing::WorkedExample;

const std::vector<std::string> kRefused = {
    "CON", "con.txt", "aux.h", "Nul", "PRN.log.txt", "COM1", "com9.dat", "LPT1", "lpt5.x",
    "CONIN$", "conout$.txt", "AUX .h", "data:stream", "a<b", "a>b", "say\"hi\"", "pipe|",
    "what?", "star*", "tab\tname", "line\x01", "dot.", "space ", "a/b", "a\\b", "..", "."};
const std::vector<std::string> kAccepted = {
    "CONSOLE.txt", "COM10", "LPT0", "auxiliary.h", "nul_device", "a.b.c", ".hidden", "CON_",
    "x.con", "Setup Script.xml"};

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(WindowsNamesTest, TheRuleNamesWhatWindowsCannotCreate) {
  for (const std::string& name : kRefused) EXPECT_NE(WindowsNameProblem(Wide(name)), nullptr) << name;
  for (const std::string& name : kAccepted) EXPECT_EQ(WindowsNameProblem(Wide(name)), nullptr) << name;
  // Windows counts the superscript digits as COM and LPT numbers too.
  EXPECT_NE(WindowsNameProblem(L"COM\u00b9.txt"), nullptr);
  EXPECT_NE(WindowsNameProblem(L"lpt\u00b3"), nullptr);
  EXPECT_EQ(WindowsNameProblem(L"COM\u2074"), nullptr);
}

TEST(WindowsNamesTest, TheReaderRefusesAPackageHoldingSuchANameAnywhere) {
  PackageEntryList entries;
  for (const std::string& name : kRefused) {
    EXPECT_FALSE(ListPackage(OneRootFile(name, static_cast<uint32_t>(name.size())).bytes(), &entries))
        << name;
  }
  for (const std::string& name : kAccepted) {
    ASSERT_TRUE(ListPackage(OneRootFile(name, static_cast<uint32_t>(name.size())).bytes(), &entries))
        << name;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, Wide(name));
  }
  // Below the root: the worked example's directory "Empty" renamed (five letters each).
  for (const char* name : {"aux.h", "COM7.", "con  ", "LPT2 ", "a?b:c"}) {
    PackageBytes p = WorkedExample();
    for (int i = 0; i < 5; ++i) p.bytes()[55 + i] = static_cast<uint8_t>(name[i]);
    EXPECT_FALSE(ListPackage(p.bytes(), &entries)) << name;
  }
  PackageBytes p = WorkedExample();
  for (int i = 0; i < 5; ++i) p.bytes()[55 + i] = static_cast<uint8_t>("Files"[i]);
  EXPECT_TRUE(ListPackage(p.bytes(), &entries));
}

// Whether a path names an executable is judged on its last name alone, as the C runtime's
// _wsplitpath takes the extension.
TEST(ExeExtensionTest, TheLastNamesExtensionDecides) {
  const struct {
    const wchar_t* path;
    bool exe;
  } cases[] = {
      {L"C:\\Program Files\\App\\tool.exe", true}, {L"C:\\App\\TOOL.ExE", true},
      {L"tool.exe", true},                            {L"C:tool.exe", true},
      {L"C:/App/tool.exe", true},                     {L".exe", true},
      {L"C:\\App.exe\\server", false},                {L"C:\\App.exe\\server.dll", false},
      {L"C:\\App\\tool.exe.config", false},           {L"C:\\App\\tool.ex", false},
      {L"C:\\App\\tool.exe\\", false},                {L"C:\\App\\toolexe", false},
      {L"C:\\App\\tool.exe:stream", false},           {L"", false},
  };
  for (const auto& c : cases) {
    wchar_t ext[_MAX_EXT] = {};
    ASSERT_EQ(0, _wsplitpath_s(c.path, nullptr, 0, nullptr, 0, nullptr, 0, ext, _MAX_EXT));
    EXPECT_EQ(c.exe, _wcsicmp(ext, L".exe") == 0) << testing::ToUtf8(c.path) << ": the runtime";
    EXPECT_EQ(c.exe, HasExeExtension(c.path)) << testing::ToUtf8(c.path);
  }
  EXPECT_FALSE(HasExeExtension(nullptr));
}

}  // namespace
}  // namespace zelvane
