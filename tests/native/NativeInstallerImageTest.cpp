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

#include "MinimalPe.h"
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
      rva, section.size(), &error))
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
        0, bytes.size(), &error))
        << c.name;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
  }
}

InstallerContents SomeContents(const std::vector<uint8_t>* package) {
  InstallerContents contents;
  contents.package = package;
  contents.versionFields[0] = 1;
  contents.versionTables.push_back({0x0409, u"Holbrenn", u"Notes Setup", u"Notes", u"1.0.0.0"});
  return contents;
}

// The template's section headers: .text first, .rsrc second (MinimalPe).
size_t SectionHeader(int index) { return testing::MinimalPeLayout::SectionTable(true) + 40 * index; }

TEST(NativeInstallerImageTest, TemplatesWhoseSectionsCannotBeRewrittenAreRefused) {
  using L = testing::MinimalPeLayout;
  const std::vector<uint8_t> sound = testing::MinimalPe(testing::TemplateResources());
  const std::vector<uint8_t> package(5000, 0x42);
  {
    std::vector<uint8_t> installer, back;
    std::string error;
    ASSERT_TRUE(MakeInstallerImage(sound, SomeContents(&package), &installer, nullptr, &error)) << error;
    ASSERT_TRUE(ReadPackageResource(installer, &back));
    ASSERT_TRUE(back == package);
  }
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, uint32_t>> edits;  // 32-bit values at offsets
    const char* fragment;
  };
  const uint32_t resourceRaw = L::kHeaders + 0x200;
  const std::vector<Case> cases = {
      // Written in place from offset 0, the new section would run over the headers (and
      // past the copy of them the writer holds).
      {"resource data at offset 0", {{SectionHeader(1) + 20, 0}}, "inside the headers"},
      // Headers that reach into the resource section: the header fix-ups would land in it.
      {"resource data inside the headers",
       {{L::kOptionalHeader + 60, resourceRaw + 0x200}, {SectionHeader(0) + 16, 0}},
       "section 2 has its bytes inside the headers"},
      // The code section claims the resource section's bytes: rewriting one breaks the other.
      {"two sections on one range", {{SectionHeader(0) + 20, resourceRaw}}, "share bytes in the file"},
      // The code section reaching over the resources in memory: rewritten in place, the
      // resources' new size would leave the code section the last one.
      {"sections over each other in memory", {{SectionHeader(0) + 8, 0x3010200}}, "overlap in memory"},
      // Beyond what the loader takes, and padding the installer with 32 MiB of zeros.
      {"file alignment above the section alignment", {{L::kOptionalHeader + 36, 0x2000000}},
       "impossible alignments"},
      {"a section over part of another",
       {{SectionHeader(0) + 20, resourceRaw - 0x100}, {SectionHeader(0) + 16, 0x200}},
       "share bytes in the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = sound;
    for (const auto& [at, value] : c.edits) testing::PutLe(bytes, at, value);
    std::vector<uint8_t> installer;
    std::string error;
    EXPECT_FALSE(MakeInstallerImage(bytes, SomeContents(&package), &installer, nullptr, &error)) << c.name;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
  }
}

// A resource section whose directories all share their children: `fanOut` types that are one
// directory, whose `fanOut` names are one directory, whose `fanOut` languages name one item.
std::vector<uint8_t> SharedChildrenSection(uint16_t fanOut) {
  const uint32_t directory = 16 + 8u * fanOut;
  const uint32_t typeDir = directory, nameDir = 2 * directory, dataEntry = 3 * directory;
  std::vector<uint8_t> section(dataEntry + 16 + 8, 0);
  auto fill = [&](uint32_t at, uint32_t target) {
    testing::PutLe(section, at + 14, fanOut, 2);
    for (uint32_t i = 0; i < fanOut; ++i) {
      testing::PutLe(section, at + 16 + 8 * i, i + 1);
      testing::PutLe(section, at + 20 + 8 * i, target);
    }
  };
  fill(0, 0x80000000u | typeDir);
  fill(typeDir, 0x80000000u | nameDir);
  fill(nameDir, dataEntry);
  testing::PutLe(section, dataEntry, testing::MinimalPeLayout::kResourceRva + dataEntry + 16);
  testing::PutLe(section, dataEntry + 4, 8);
  return section;
}

TEST(NativeInstallerImageTest, ATreeWhoseDirectoriesShareChildrenIsRefused) {
  // 60 x 60 x 60 = 216,000 items from 2.9 KB; 2,464 bytes gave a million before the limit.
  const std::vector<uint8_t> shared = testing::MinimalPeOf(SharedChildrenSection(60));
  PeResourceWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Read(shared, &error));
  EXPECT_NE(error.find("larger than its section"), std::string::npos) << error;
  // One of each is a sound tree.
  ASSERT_TRUE(writer.Read(testing::MinimalPeOf(SharedChildrenSection(1)), &error)) << error;
  EXPECT_EQ(writer.Resources().Items().size(), 1u);
}

TEST(NativeInstallerImageTest, IconsThatCannotFitTheTreeAreRefused) {
  // A PNG signature is all an image needs to be taken as one.
  const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto iconFile = [&](uint32_t count, bool shareImage) {
    std::vector<uint8_t> file = {0, 0, 1, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    const uint32_t images = 6 + 16 * count;
    file.resize(images, 0);
    for (uint32_t i = 0; i < count; ++i) {
      testing::PutLe(file, 6 + 16 * i + 8, 8);
      testing::PutLe(file, 6 + 16 * i + 12, images + (shareImage ? 0 : 8 * i));
    }
    for (uint32_t i = 0; i < (shareImage ? 1 : count); ++i) file.insert(file.end(), png, png + 8);
    return file;
  };
  std::vector<IconImage> icon;
  std::string error;
  // Entries that all name one image: refused before each copies it.
  EXPECT_FALSE(ParseIconFile(iconFile(300, true), &icon, &error));
  EXPECT_NE(error.find("shares its bytes"), std::string::npos) << error;

  // 65535 images, but the template keeps icon 2 for its other group: one identifier short
  // (the search for the next free one wrapped around for ever).
  ASSERT_TRUE(ParseIconFile(iconFile(65535, false), &icon, &error)) << error;
  ASSERT_EQ(icon.size(), 65535u);
  ResourceTree tree = testing::TemplateResources();
  const size_t before = tree.Items().size();
  EXPECT_FALSE(ReplaceIcon(&tree, icon, &error));
  EXPECT_NE(error.find("only 65534 icon identifiers free"), std::string::npos) << error;
  EXPECT_EQ(tree.Items().size(), before);
  // Through the whole image, the caller learns that the icon is at fault.
  const std::vector<uint8_t> package(100, 1);
  InstallerContents contents = SomeContents(&package);
  contents.icon = &icon;
  std::vector<uint8_t> installer;
  bool iconFault = false;
  EXPECT_FALSE(MakeInstallerImage(testing::MinimalPe(testing::TemplateResources()), contents, &installer,
                                  nullptr, &error, &iconFault));
  EXPECT_TRUE(iconFault);

  // As many as are free all fit, each under its own identifier.
  icon.pop_back();
  ASSERT_TRUE(ReplaceIcon(&tree, icon, &error)) << error;
  EXPECT_EQ(tree.Items().size(), before - 2 + 1 + 65534);
}

TEST(NativeInstallerImageTest, TheChecksumIsTheLoadersSum) {
  // A file of known words: the 16-bit sum folded, plus the length; the field itself skipped.
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x01, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x7F};
  // words: FFFF, 0001, [field skipped: BBAA DDCC], 007F -> FFFF+1 = 1 0000 -> 0001; +7F = 0080
  EXPECT_EQ(PeChecksum(bytes, 4), 0x80u + 9u);
}

}  // namespace
}  // namespace zelvane::build
