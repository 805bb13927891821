// Which file the dialog takes for its banner (the script's Banner value or the fixed path),
// and the byte-level bitmap check the builder judges banners with, held against what the
// system itself loads.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "script/BannerPath.h"
#include "app/BitmapFile.h"
#include "platform/LogText.h"
#include "support/BitmapBytes.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::BitmapBytes;

TEST(BannerFile, TheScriptsValueOrTheFixedPath) {
  const std::wstring folder = L"C:\\Temp\\ZelvanePackage_0000ABCD\\";
  const struct {
    bool defined;
    const wchar_t* value;
    const wchar_t* expected;
  } cases[] = {
      {false, L"", kBannerPath},
      {true, L"C:\\Temp\\ZelvanePackage_0000ABCD\\PackageFiles\\Art\\Top.png", L"PackageFiles\\Art\\Top.png"},
      {true, L"c:\\temp\\zelvanepackage_0000abcd\\\\PackageFiles\\Top.bmp", L"PackageFiles\\Top.bmp"},
      {true, L"C:/Temp/ZelvanePackage_0000ABCD/PackageFiles/Top.bmp", L"PackageFiles/Top.bmp"},
      // Nothing outside the extraction folder, nothing that climbs out of it, no folder.
      {true, L"C:\\Windows\\Web\\Top.bmp", L""},
      {true, L"C:\\Temp\\ZelvanePackage_0000ABCDX\\Top.bmp", L""},
      {true, L"C:\\Temp\\ZelvanePackage_0000ABCD\\PackageFiles\\..\\..\\Top.bmp", L""},
      {true, L"C:\\Temp\\ZelvanePackage_0000ABCD\\PackageFiles\\", L""},
      {true, L"C:\\Temp\\ZelvanePackage_0000ABCD", L""},
      {true, L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, BannerFileFor(c.defined, c.value, folder)) << Utf8FromWide(c.value);
  }
  EXPECT_EQ(L"", BannerFileFor(true, L"C:\\x\\PackageFiles\\Top.bmp", L""));
}

// The check says yes exactly where the system loads the file.
TEST(BitmapFile, AgreesWithTheSystemsLoader) {
  testing::TempDir dir;
  const std::string sound = BitmapBytes(5, 3, 10, 20, 30);
  std::string topDown = sound;
  topDown[22] = '\xFD';  // height -3
  topDown[23] = topDown[24] = topDown[25] = '\xFF';
  std::string cut = sound.substr(0, sound.size() - 4);
  std::string deep = sound;
  deep[28] = 7;  // 7 bits per pixel
  std::string zeroWidth = sound;
  zeroWidth[18] = 0;
  std::string wrongMagic = sound;
  wrongMagic[0] = 'M';
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"sound", sound, true},
      {"top-down", topDown, true},
      {"cut short", cut, false},
      {"7 bits", deep, false},
      {"zero width", zeroWidth, false},
      {"no BM", wrongMagic, false},
      {"text", "not a picture at all, but long enough to hold the headers", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    BitmapFileInfo info;
    const bool read = ReadBitmapFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &info);
    EXPECT_EQ(c.loads, read) << c.name;
    if (read) {
      EXPECT_EQ(5, info.width) << c.name;
      EXPECT_EQ(3, info.height) << c.name;
      EXPECT_EQ(24, info.bitsPerPixel) << c.name;
    }
    const std::wstring path = dir / (testing::FromUtf8(c.name) + L".bmp");
    ASSERT_TRUE(testing::WriteBytes(path, c.bytes));
    HANDLE loaded = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (c.loads) {
      EXPECT_NE(nullptr, loaded) << c.name << ": the system refuses what the check passes";
    }
    if (loaded) DeleteObject(loaded);
  }
}

}  // namespace
}  // namespace zelvane
