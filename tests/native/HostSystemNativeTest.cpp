// The build machine's (Linux) host services of the installer builder: code-page conversions
// through glibc with Windows' results for the code pages the builder meets, the locale read
// as Wine reads it, and paths found ignoring letter case as Windows finds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/HostSystem.h"

namespace zelvane {
namespace {

// Sets LC_ALL for one test and puts the old value back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale) {
    const char* old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("LC_ALL", locale, 1);
  }
  ~ScopedLocale() {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(HostSystemNativeTest, BytesBecomeTheCharactersWindowsGives) {
  struct Case {
    const char* bytes;
    uint32_t codePage;
    std::wstring expected;
  };
  const Case cases[] = {
      {"\xe4\xb8\xad\xe6\x96\x87", 65001, L"\u4e2d\u6587"},
      {"a\xff" "b", 65001, L"a\ufffd" L"b"},                // not UTF-8
      {"\xf0\x9f\x98\x80", 65001, L"\U0001F600"},         // one wide character here
      {"\xd6\xd0\xce\xc4", 936, L"\u4e2d\u6587"},
      {"\xa4\xa4\xa4\xe5", 950, L"\u4e2d\u6587"},
      {"\x80\x81\xe9", 1252, L"\u20ac\u0081\u00e9"},      // 0x81: left undefined, kept
      {"\xaa\xa1x", 936, L"?x"},  // a private-use pair (U+E000 on Windows): one character
  };
  for (const Case& c : cases) {
    std::wstring wide;
    ASSERT_TRUE(HostToWide(c.bytes, c.codePage, &wide)) << c.bytes;
    EXPECT_EQ(wide, c.expected) << c.codePage << " " << c.bytes;
  }
  std::wstring untouched = L"kept";
  EXPECT_FALSE(HostToWide("", 65001, &untouched));
  EXPECT_EQ(untouched, L"kept");
}

TEST(HostSystemNativeTest, CharactersBecomeBytesOrQuestionMarks) {
  struct Case {
    const wchar_t* text;
    uint32_t codePage;
    std::string expected;
    bool exact;  // HostToMultiByteExact succeeds
  };
  const Case cases[] = {
      {L"\u4e2d\u6587", 65001, "\xe4\xb8\xad\xe6\x96\x87", true},
      {L"\u4e2d\u6587", 936, "\xd6\xd0\xce\xc4", true},
      {L"\u4e2d\u6587", 950, "\xa4\xa4\xa4\xe5", true},
      {L"\u00e9\u20ac", 1252, "\xe9\x80", true},
      {L"a\u4e2d", 1252, "a?", false},
  };
  for (const Case& c : cases) {
    std::string bytes;
    ASSERT_TRUE(HostToMultiByte(c.text, c.codePage, &bytes));
    EXPECT_EQ(bytes, c.expected) << c.codePage;
    std::string exact;
    EXPECT_EQ(HostToMultiByteExact(c.text, c.codePage, &exact), c.exact) << c.codePage;
    if (c.exact) {
      EXPECT_EQ(exact, c.expected);
    }
  }
}

TEST(HostSystemNativeTest, TextOfACodePageIsJudgedAsWindowsJudgesIt) {
  struct Case {
    std::string bytes;
    uint32_t codePage;
    bool text;
  };
  const Case cases[] = {
      {"plain", 936, true},         {"\xd6\xd0", 936, true},
      {"\x80", 936, true},          {"\xaa\xa1", 936, true},   // private use in Windows' table
      {"\xd7\xfa", 936, true},      {"\xff", 936, false},
      {"\x81\x7f", 936, false},     {"\x81\x30", 936, false},  // no GBK trail byte
      {"\xd6", 936, false},         {"\xe4\xb8\xad", 65001, true},
      {"\xe4\xb8", 65001, false},   {"\xed\xa0\x80", 65001, false},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostIsText(c.bytes.data(), c.bytes.size(), c.codePage), c.text)
        << c.codePage << " case of " << c.bytes.size() << " bytes";
  }
}

TEST(HostSystemNativeTest, TheLocaleGivesLanguageAndAnsiCodePageAsWineTakesThem) {
  struct Case {
    const char* locale;
    uint16_t language;
    uint32_t codePage;
  };
  const Case cases[] = {{"zh_CN.UTF-8", 0x0804, 936}, {"zh_TW.UTF-8", 0x0404, 950},
                        {"zh_HK.UTF-8", 0x0404, 950}, {"en_US.UTF-8", 0x0409, 1252},
                        {"C", 0x0409, 1252},          {"de_DE.UTF-8", 0x0409, 1252}};
  for (const Case& c : cases) {
    ScopedLocale locale(c.locale);
    EXPECT_EQ(HostLanguageId(), c.language) << c.locale;
    EXPECT_EQ(HostAnsiCodePage(), c.codePage) << c.locale;
    // Code page 0 is the locale's.
    std::string bytes;
    ASSERT_TRUE(HostToMultiByte(L"\u4e2d", 0, &bytes));
    EXPECT_EQ(bytes, c.codePage == 936 ? "\xd6\xd0" : c.codePage == 950 ? "\xa4\xa4" : "?")
        << c.locale;
  }
}

TEST(HostSystemNativeTest, PathsAreFoundIgnoringLetterCase) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zelvane-host-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "PackageFiles" / "Res");
  std::ofstream(root / "PackageFiles" / "Res" / "Logo.bmp") << "BM";
  const std::wstring folder = root.wstring();

  const std::wstring found = HostFindPath(folder, L"packagefiles\\RES\\logo.BMP");
  EXPECT_EQ(found, folder + L"/PackageFiles/Res/Logo.bmp");
  EXPECT_EQ(HostPathKindOf(found), HostPathKind::File);
  std::string bytes;
  EXPECT_TRUE(HostReadFile(found, &bytes));
  EXPECT_EQ(bytes, "BM");
  EXPECT_EQ(HostPathKindOf(HostFindPath(folder, L"PACKAGEFILES")), HostPathKind::Folder);
  // What is not there stays as written.
  EXPECT_EQ(HostFindPath(folder, L"packagefiles\\Missing.txt"),
            folder + L"/PackageFiles/Missing.txt");
  EXPECT_FALSE(HostReadFile(HostFindPath(folder, L"PackageFiles\\Res"), &bytes));  // a folder
  fs::remove_all(root);
}

}  // namespace
}  // namespace zelvane
