// Names are stored as bytes and decoded by the reading system's ANSI code page: the same
// package lists different names under different system languages. Registered once per
// language.
#include <windows.h>

#include <gtest/gtest.h>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackageStage.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

// "你好" in GBK; other code pages read other characters from the same bytes.
const std::string kNameBytes = "\xC4\xE3\xBA\xC3";

std::wstring ExpectedForCodePage(UINT codePage) {
  switch (codePage) {
    case 1252:
      return L"\u00C4\u00E3\u00BA\u00C3";
    case 936:
      return L"\u4F60\u597D";
    case 950:
      return L"\u6595\u7591";
    default:
      return L"";
  }
}

UINT CodePageOfTestLanguage() {
  char locale[64] = {};
  GetEnvironmentVariableA("ZELVANE_LOCALE", locale, sizeof(locale));
  const std::string name = locale;
  if (name.rfind("zh_CN", 0) == 0) return 936;
  if (name.rfind("zh_TW", 0) == 0) return 950;
  return 1252;
}

TEST(PackageNameDecodingTest, SystemRunsUnderTheRequestedLanguage) {
  EXPECT_EQ(CodePageOfTestLanguage(), GetACP());
}

TEST(PackageNameDecodingTest, NamesAboveAsciiAreDecodedByTheSystemCodePage) {
  using N = PackageNode;
  const std::vector<uint8_t> bytes = testing::BuildPackage(N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::File(kNameBytes + ".txt", "text"), N::Directory(kNameBytes)})}));
  ASSERT_FALSE(bytes.empty());
  PackageEntryList entries;
  ASSERT_TRUE(testing::ListPackage(bytes, &entries));
  ASSERT_EQ(2u, entries.size());

  const std::wstring expected = ExpectedForCodePage(GetACP());
  ASSERT_FALSE(expected.empty()) << "unexpected code page " << GetACP();
  EXPECT_EQ(expected, entries[0].name);
  EXPECT_EQ(L"\\PackageFiles\\" + expected + L"\\", entries[0].path);
  EXPECT_EQ(expected + L".txt", entries[1].name);
  EXPECT_EQ(L"\\PackageFiles\\" + expected + L".txt", entries[1].path);

  // The three languages really do read three different names.
  EXPECT_NE(ExpectedForCodePage(1252), ExpectedForCodePage(936));
  EXPECT_NE(ExpectedForCodePage(936), ExpectedForCodePage(950));
}

TEST(PackageNameDecodingTest, ExtractedFilesCarryTheDecodedNames) {
  using N = PackageNode;
  const std::vector<uint8_t> bytes = testing::BuildPackage(N::Directory(
      "", {N::Directory("PackageFiles", {N::Directory(kNameBytes, {N::File(kNameBytes + ".txt", "text")})})}));
  testing::StreamedPackageSource source(bytes);
  testing::TempDir dir;
  PackageStage stage;
  ASSERT_TRUE(stage.Attach(&source, dir.path() + L"\\"));
  ASSERT_EQ(0u, stage.ExtractAll());
  const std::wstring name = ExpectedForCodePage(GetACP());
  std::string data;
  ASSERT_TRUE(testing::ReadBytes(dir / (L"PackageFiles\\" + name + L"\\" + name + L".txt"), &data));
  EXPECT_EQ("text", data);
}

TEST(PackageNameDecodingTest, SystemDecoderMatchesTheAnsiConversion) {
  // A name cut inside a double-byte character: whatever the code page makes of it, the
  // reader gives the system's own answer.
  const std::string cut = "ab\xC4";
  wchar_t expected[16] = {};
  MultiByteToWideChar(CP_ACP, 0, cut.c_str(), -1, expected, 16);
  EXPECT_EQ(std::wstring(expected), DecodeAnsiName(cut.c_str()));
  EXPECT_EQ(L"", DecodeAnsiName(""));
  EXPECT_EQ(L"", DecodeAnsiName(nullptr));
}

}  // namespace
}  // namespace zelvane
