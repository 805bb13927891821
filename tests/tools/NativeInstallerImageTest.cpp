// The installer image code built for the build machine (Linux): the same bytes as the
// Windows builder's for the same product, and resource trees that survive a round trip.
// Needs no Wine; the comparisons with the Windows builds run when those builds (setup.exe
// and the example's installer as scripts/build-example.sh makes it) are there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zelvane-build/IconFile.h"
#include "zelvane-build/InstallerImage.h"
#include "zelvane-build/PeResourceWriter.h"
#include "zelvane-build/ResourceTree.h"

namespace zelvane::build {
namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string WindowsBuilds() {
  const char* folder = std::getenv("ZELVANE_WINDOWS_BUILDS");
  return folder ? folder : std::string(ZELVANE_SOURCE_DIR) + "/build";
}

// The text of <name>...</name> in the script, which must be a plain value.
std::u16string ScriptValue(const std::string& script, const std::string& name) {
  const size_t open = script.find("<" + name + ">");
  const size_t close = script.find("</" + name + ">");
  if (open == std::string::npos || close == std::string::npos) return u"<missing>";
  const std::string text = script.substr(open + name.size() + 2, close - open - name.size() - 2);
  if (text.find("$(") != std::string::npos) return u"<expanded value>";
  return std::u16string(text.begin(), text.end());  // ASCII in the example
}

TEST(NativeInstallerImageTest, GivesTheWindowsBuildersBytesForTheExample) {
  std::vector<uint8_t> scriptBytes;
  ASSERT_TRUE(ReadFile(std::string(ZELVANE_SOURCE_DIR) + "/examples/notes/PackageFiles/SetupScript.xml",
                       &scriptBytes));
  const std::string script(scriptBytes.begin(), scriptBytes.end());
  int compared = 0;
  for (const char* flavour : {"x86_64", "i686"}) {
    const std::string build = WindowsBuilds() + "/" + flavour;
    std::vector<uint8_t> setup, windowsInstaller;
    if (!ReadFile(build + "/src/app/setup.exe", &setup) ||
        !ReadFile(build + "/examples/MarvickNotesSetup.exe", &windowsInstaller)) {
      continue;
    }
    ++compared;
    // The package as the Windows builder packed it; everything else from the product.
    std::vector<uint8_t> package;
    ASSERT_TRUE(ReadPackageResource(windowsInstaller, &package)) << flavour;
    InstallerContents contents;
    contents.package = &package;
    const uint16_t fields[4] = {1, 2, 0, 15};
    ASSERT_EQ(ScriptValue(script, "Version"), u"1.2.0.15") << "the example's version changed";
    std::copy(std::begin(fields), std::end(fields), contents.versionFields);
    for (uint16_t language : {0x0409, 0x0804, 0x0404}) {
      VersionStrings table;
      table.language = language;
      table.productName = ScriptValue(script, "ProductName");
      table.companyName = ScriptValue(script, "Publisher");
      table.version = ScriptValue(script, "Version");
      table.fileDescription = table.productName + u" Setup";
      contents.versionTables.push_back(table);
    }
    // scripts/build-example.sh gives the installer the product's icon.
    std::vector<uint8_t> iconFile;
    ASSERT_TRUE(ReadFile(std::string(ZELVANE_SOURCE_DIR) +
                             "/examples/notes/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico",
                         &iconFile));
    std::vector<IconImage> icon;
    std::string error;
    ASSERT_TRUE(ParseIconFile(iconFile, &icon, &error)) << error;
    contents.icon = &icon;
    std::vector<uint8_t> native;
    ASSERT_TRUE(MakeInstallerImage(setup, contents, &native, nullptr, &error)) << error;
    EXPECT_EQ(native.size(), windowsInstaller.size()) << flavour;
    EXPECT_TRUE(native == windowsInstaller) << flavour << ": the bytes differ";
  }
  if (compared == 0) GTEST_SKIP() << "no Windows build with the example's installer in " << WindowsBuilds();
}

TEST(NativeInstallerImageTest, ResourceTreesSurviveARoundTrip) {
  ResourceTree tree;
  auto add = [&](ResourceKey type, ResourceKey name, uint16_t language, std::string bytes) {
    ResourceItem item;
    item.type = std::move(type);
    item.name = std::move(name);
    item.language = language;
    item.codePage = language == 0x0804 ? 936 : 0;
    item.owned.assign(bytes.begin(), bytes.end());
    tree.Set(std::move(item));
  };
  add(ResourceKey{0, u"ZDATA"}, ResourceKey{0, u"FIRST"}, 0x0804, "second language");
  add(ResourceKey{0, u"ZDATA"}, ResourceKey{0, u"FIRST"}, 0x0409, "first language");
  add(ResourceKey{0, u"ABC"}, ResourceKey::Id(7), 0, "a named type sorts before ZDATA");
  add(ResourceKey::Id(256), ResourceKey::Id(170), 0, std::string(100000, 'p'));
  add(ResourceKey::Id(10), ResourceKey{0, u"\u4E2D\u6587"}, 0, "a name beyond ASCII");
  add(ResourceKey::Id(10), ResourceKey{0, u"\u4E2D\u6587"}, 0, "replaced, not added");

  const uint32_t rva = 0x5000;
  const std::vector<uint8_t> section = tree.Write(rva);
  ResourceTree back;
  std::string error;
  ASSERT_TRUE(back.Read(
      [&](uint32_t at, uint32_t size) -> const uint8_t* {
        if (at < rva || at - rva > section.size() || section.size() - (at - rva) < size) return nullptr;
        return section.data() + (at - rva);
      },
      rva, &error))
      << error;
  ASSERT_EQ(back.Items().size(), 5u);
  std::vector<std::string> seen;
  for (const ResourceItem& item : back.Items()) {
    seen.push_back(std::string(item.Data(), item.Data() + item.Size()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(item.Data()) % 8, reinterpret_cast<uintptr_t>(section.data()) % 8);
  }
  // Directory order: named types first, by name; then numbers; languages ascending.
  EXPECT_EQ(seen[0], "a named type sorts before ZDATA");
  EXPECT_EQ(seen[1], "first language");
  EXPECT_EQ(seen[2], "second language");
  EXPECT_EQ(seen[3], "replaced, not added");
  EXPECT_EQ(seen[4], std::string(100000, 'p'));
  EXPECT_EQ(back.Items()[2].codePage, 936u);
  EXPECT_EQ(back.Items()[3].name.name, u"\u4E2D\u6587");
  // Written again, the same bytes.
  EXPECT_TRUE(back.Write(rva) == section);
}

TEST(NativeInstallerImageTest, DamagedTreesAreRefusedNotFollowed) {
  ResourceTree tree;
  ResourceItem item;
  item.type = ResourceKey::Id(10);
  item.name = ResourceKey::Id(1);
  item.owned = {1, 2, 3};
  tree.Set(item);
  const std::vector<uint8_t> good = tree.Write(0);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    const char* fragment;
  };
  // Root directory at 0 (16 bytes, one entry), the type's directory at 24, the name's at 48.
  const std::vector<Case> cases = {
      {"type entry points outside", 20, 0x80000000u | 0x100000u, "outside the image"},
      {"type entry holds data", 20, 72, "holds data instead of names"},
      {"language is a directory", 68, 0x80000000u, "deeper than type, name and language"},
      {"data beyond the section", 72, 0x7FFFFFF0u, "bytes lie outside the image"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    ResourceTree back;
    std::string error;
    EXPECT_FALSE(back.Read(
        [&](uint32_t at, uint32_t size) -> const uint8_t* {
          if (at > bytes.size() || bytes.size() - at < size) return nullptr;
          return bytes.data() + at;
        },
        0, &error))
        << c.name;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
  }
}

TEST(NativeInstallerImageTest, TheChecksumIsTheLoadersSum) {
  // A file of known words: the 16-bit sum folded, plus the length; the field itself skipped.
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x01, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x7F};
  // words: FFFF, 0001, [field skipped: BBAA DDCC], 007F -> FFFF+1 = 1 0000 -> 0001; +7F = 0080
  EXPECT_EQ(PeChecksum(bytes, 4), 0x80u + 9u);
}

}  // namespace
}  // namespace zelvane::build
