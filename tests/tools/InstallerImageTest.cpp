// The installer image written byte by byte (InstallerImage, PeResourceWriter), read back
// with the system's own loader functions: the package, the version resource and the icon
// are where the setup, Explorer and the elevation prompt look for them; every resource of
// the template stays; the checksum is the one the system computes; templates that cannot
// be used are refused; a signature of the template is dropped with a warning.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "zelvane-build/IconFile.h"
#include "zelvane-build/InstallerImage.h"
#include "zelvane-build/PeResourceWriter.h"

namespace zelvane::build {
namespace {

using testing::TempDir;

// The built setup executable is the template every test here writes its installer from.
std::wstring SetupPath() { return testing::HelperPath(L"..\\src\\app\\setup.exe"); }

// A file that cannot be read marks the test failed but lets it continue with an empty vector.
std::vector<uint8_t> ReadVector(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(testing::ReadBytes(path, &bytes)) << testing::ToUtf8(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WriteVector(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  return testing::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Little-endian store of v; the vector must already hold at+4 bytes, since indexing does not grow
// it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is cast to uint32_t before the shift by 24, so a byte of 0x80 or more does not
// shift into the sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A 16x16 32-bit icon image (DIB: header, pixels, AND mask) whose pixels are all `color`.
std::vector<uint8_t> IconDib(uint32_t color) {
  // A 40-byte header, 16x16 pixels of 4 bytes, then the AND mask of 16 rows padded to 4 bytes
  // each: 40+1024+64 = 1128 bytes.
  std::vector<uint8_t> dib(40 + 16 * 16 * 4 + 16 * 4, 0);
  Put32(dib, 0, 40);
  Put32(dib, 4, 16);
  // The height is 32, twice the 16 pixel rows, because icon DIBs count the colour rows and the
  // mask rows together.
  Put32(dib, 8, 32);
  dib[12] = 1;
  dib[14] = 32;
  for (size_t i = 0; i < 256; ++i) Put32(dib, 40 + 4 * i, color);
  return dib;
}

std::vector<uint8_t> IconFileOf(const std::vector<std::vector<uint8_t>>& images) {
  // Icon directory header: reserved 0, type 1 for an icon, then the image count, of which only the
  // low byte is set.
  std::vector<uint8_t> file = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
  // Image data starts after the 6-byte header and one 16-byte entry per image; with one image it
  // starts at 22.
  size_t offset = 6 + 16 * images.size();
  for (const auto& image : images) {
    std::vector<uint8_t> entry(16, 0);
    // Every entry claims 16x16, one plane and 32 bits whatever the image holds; offsets 8 and 12
    // hold the image's size and file offset.
    entry[0] = entry[1] = 16;
    entry[4] = 1;
    entry[6] = 32;
    Put32(entry, 8, static_cast<uint32_t>(image.size()));
    Put32(entry, 12, static_cast<uint32_t>(offset));
    file.insert(file.end(), entry.begin(), entry.end());
    offset += image.size();
  }
  // Images are appended in entry order, so each offset computed above points at its own image.
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  return file;
}

// Pseudo-random bytes from a linear congruential generator with a fixed seed, so every call with
// the same size gives the same bytes, which the byte-for-byte comparisons of two builds rely on.
std::vector<uint8_t> SomePackage(size_t size) {
  std::vector<uint8_t> package(size);
  uint32_t x = 12345;
  for (uint8_t& b : package) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  return package;
}

// The contents keep only a pointer to the package, so the package must outlive every use of the
// result.
InstallerContents Contents(const std::vector<uint8_t>* package) {
  InstallerContents contents;
  contents.package = package;
  const uint16_t fields[4] = {1, 2, 0, 15};
  std::memcpy(contents.versionFields, fields, sizeof(fields));
  contents.versionTables.push_back({0x0409, u"Holbrenn", u"Marvick Notes Setup", u"Marvick Notes", u"1.2.0.15"});
  contents.versionTables.push_back({0x0804, u"Holbrenn", u"马维克 Setup", u"马维克", u"1.2.0.15"});
  return contents;
}

class DataFile {
 public:
  // Loaded only as data and image resource, so none of its code runs; module_ is null when loading
  // fails.
  explicit DataFile(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~DataFile() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

  // The bytes of a resource found with the system's FindResourceExW; "<none>" when absent.
  std::string Resource(LPCWSTR type, LPCWSTR name, WORD language) const {
    HRSRC found = FindResourceExW(module_, type, name, language);
    if (!found) return "<none>";
    HGLOBAL loaded = LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module_, found)) : "<none>";
  }

 private:
  HMODULE module_;
};

// Integer IDs become # plus the decimal number and names stay as they are, so type 16, name 1,
// language 0x0409 gives the key "#16/#1/1033".
std::wstring KeyText(LPCWSTR key) {
  return IS_INTRESOURCE(key) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(key)) : key;
}

// Every resource of a module as "type/name/language" -> bytes, as the system lists them.
std::map<std::wstring, std::string> AllResources(const std::wstring& path) {
  // The DataFile stays loaded for the whole walk, because the innermost callback reads each
  // resource's bytes through it.
  DataFile file(path);
  std::map<std::wstring, std::string> all;
  // All three nested enumerations share this one struct through the LONG_PTR argument; each level
  // stores its type or name before descending, so the innermost callback sees the full key.
  // Capture-less lambdas convert to the plain function pointers these functions take.
  struct Walk {
    const DataFile* file;
    std::map<std::wstring, std::string>* all;
    LPCWSTR type;
    LPCWSTR name;
  } walk = {&file, &all, nullptr, nullptr};
  EnumResourceTypesW(
      file.get(),
      [](HMODULE module, LPWSTR type, LONG_PTR p) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(p);
        w->type = type;
        EnumResourceNamesW(
            module, type,
            [](HMODULE module2, LPCWSTR, LPWSTR name, LONG_PTR p2) -> BOOL {
              auto* w2 = reinterpret_cast<Walk*>(p2);
              w2->name = name;
              EnumResourceLanguagesW(
                  module2, w2->type, name,
                  [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p3) -> BOOL {
                    auto* w3 = reinterpret_cast<Walk*>(p3);
                    (*w3->all)[KeyText(w3->type) + L"/" + KeyText(w3->name) + L"/" +
                               std::to_wstring(language)] =
                        w3->file->Resource(w3->type, w3->name, language);
                    // Returning TRUE at each level keeps the enumeration going to the last
                    // resource.
                    return TRUE;
                  },
                  p2);
              return TRUE;
            },
            p);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&walk));
  return all;
}

// True when the checksum in the file's header is the one the system computes.
bool ChecksumHolds(const std::wstring& path, DWORD* inHeader, DWORD* computed) {
  // A failed mapping, a mismatch and a computed sum of 0 all count as failure, so a header left at
  // 0 cannot pass by matching a zero sum.
  return MapFileAndCheckSumW(const_cast<wchar_t*>(path.c_str()), inHeader, computed) ==
             CHECKSUM_SUCCESS &&
         *inHeader == *computed && *computed != 0;
}

// The table name is the language and code page in hex, such as 040904b0 for 0x0409 with code page
// 0x04b0 (1200, UTF-16); the value points into info, which must stay alive until it is copied.
std::wstring VersionString(const std::vector<uint8_t>& info, const wchar_t* table, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || !value) return L"<none>";
  return static_cast<const wchar_t*>(value);
}

class InstallerImageTest : public ::testing::Test {
 protected:
  // A missing setup executable ends the test before the template is read.
  void SetUp() override {
    ASSERT_TRUE(testing::FileExists(SetupPath()));
    template_ = ReadVector(SetupPath());
  }

  // A failed write marks the test failed, but the path is still returned.
  std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    const std::wstring path = temp_ / name;
    EXPECT_TRUE(WriteVector(path, bytes));
    return path;
  }

  TempDir temp_;
  std::vector<uint8_t> template_;
};

TEST_F(InstallerImageTest, TheSystemFindsThePackageTheVersionAndTheIcon) {
  // 3 MiB plus 17 bytes, so the size is no multiple of the 0x200 or 8-byte alignments that
  // sections and resource data use.
  const std::vector<uint8_t> package = SomePackage(3 * 1024 * 1024 + 17);
  InstallerContents contents = Contents(&package);
  std::vector<IconImage> icon;
  std::string error;
  const std::vector<uint8_t> dib = IconDib(0xFF2080C0);
  // The icon file is built and parsed back, so the builder receives the images exactly as
  // ParseIconFile yields them.
  ASSERT_TRUE(ParseIconFile(IconFileOf({dib}), &icon, &error)) << error;
  contents.icon = &icon;
  std::vector<uint8_t> image;
  std::vector<std::string> warnings;
  ASSERT_TRUE(MakeInstallerImage(template_, contents, &image, &warnings, &error)) << error;
  EXPECT_TRUE(warnings.empty());
  const std::wstring path = Write(L"Setup.exe", image);

  DataFile file(path);
  ASSERT_TRUE(file.get());
  // Type 256, name 170 is compared as whole bytes, so a package that was cut short or padded fails
  // here.
  EXPECT_TRUE(file.Resource(MAKEINTRESOURCEW(256), MAKEINTRESOURCEW(170), 0) ==
              std::string(package.begin(), package.end()));

  // The version resource, as Explorer and the elevation prompt read it.
  DWORD ignored = 0;
  // A size of 0 means the file has no readable version resource.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  // Each version DWORD holds two 16-bit fields, so fields 1,2,0,15 become 0x00010002 and
  // 0x0000000F.
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x0000000Fu);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
  EXPECT_EQ(VersionString(info, L"040904b0", L"ProductName"), L"Marvick Notes");
  EXPECT_EQ(VersionString(info, L"040904b0", L"CompanyName"), L"Holbrenn");
  EXPECT_EQ(VersionString(info, L"040904b0", L"FileDescription"), L"Marvick Notes Setup");
  EXPECT_EQ(VersionString(info, L"040904b0", L"FileVersion"), L"1.2.0.15");
  EXPECT_EQ(VersionString(info, L"040904b0", L"ProductVersion"), L"1.2.0.15");
  EXPECT_EQ(VersionString(info, L"080404b0", L"ProductName"), L"马维克");
  DWORD* translation = nullptr;
  UINT translationSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &translationSize));
  // Two 4-byte entries, one per string table; each holds the language in its low word and code
  // page 0x04B0 in its high word.
  ASSERT_EQ(translationSize, 8u);
  EXPECT_EQ(translation[0], 0x04B00409u);
  EXPECT_EQ(translation[1], 0x04B00804u);

  // The icon group 128 (the dialog's and the file's) leads to the new image.
  HRSRC group = FindResourceW(file.get(), MAKEINTRESOURCEW(kSetupIconGroup), MAKEINTRESOURCEW(14));
  ASSERT_TRUE(group);
  auto* groupBytes = static_cast<BYTE*>(LockResource(LoadResource(file.get(), group)));
  // The group's directory yields the ID of the icon best matching 16x16; 0 means it found none.
  const int iconId = LookupIconIdFromDirectoryEx(groupBytes, TRUE, 16, 16, LR_DEFAULTCOLOR);
  ASSERT_GT(iconId, 0);
  HRSRC iconResource = FindResourceW(file.get(), MAKEINTRESOURCEW(iconId), MAKEINTRESOURCEW(3));
  ASSERT_TRUE(iconResource);
  auto* iconBytes = static_cast<BYTE*>(LockResource(LoadResource(file.get(), iconResource)));
  // The icon resource must be exactly the DIB that was given, size and bytes.
  ASSERT_EQ(SizeofResource(file.get(), iconResource), dib.size());
  EXPECT_EQ(std::memcmp(iconBytes, dib.data(), dib.size()), 0);
  // Creating an icon from the bytes shows that the system can use them, not just find them.
  HICON handle = CreateIconFromResourceEx(iconBytes, static_cast<DWORD>(dib.size()), TRUE,
                                          0x00030000, 16, 16, LR_DEFAULTCOLOR);
  EXPECT_TRUE(handle);
  if (handle) DestroyIcon(handle);

  DWORD inHeader = 0, computed = 0;
  EXPECT_TRUE(ChecksumHolds(path, &inHeader, &computed)) << inHeader << " " << computed;

  // Everything else of the template is still there, byte for byte.
  const auto before = AllResources(SetupPath());
  const auto after = AllResources(path);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(before.empty());
  for (const auto& [key, bytes] : before) {
    if (key.rfind(L"#14/", 0) == 0 || key.rfind(L"#3/", 0) == 0 || key.rfind(L"#16/", 0) == 0) continue;
    auto found = after.find(key);
    ASSERT_TRUE(found != after.end()) << testing::ToUtf8(key);
    EXPECT_TRUE(found->second == bytes) << testing::ToUtf8(key);
  }
}

TEST_F(InstallerImageTest, UnusualResourceTreesAreKeptWhole) {
  // A template whose resources the system's own update functions made: named types and
  // names, one name in several languages, and a version resource of its own.
  const std::wstring unusual = temp_ / L"unusual.exe";
  // A copy, so the shared template stays unchanged; FALSE allows overwriting an earlier copy.
  ASSERT_TRUE(CopyFileW(SetupPath().c_str(), unusual.c_str(), FALSE));
  struct Added {
    const wchar_t* type;
    const wchar_t* name;
    WORD language;
    std::string bytes;
  };
  // In keys, 0x0804 shows as 2052 and 0x0407 as 1031, the decimal forms that to_wstring gives.
  const std::vector<Added> added = {
      {L"ZDATA", L"FIRST", 0x0409, "english bytes"},
      {L"ZDATA", L"FIRST", 0x0804, "chinese bytes, longer than the english ones"},
      {L"ZDATA", MAKEINTRESOURCEW(7), 0x0407, "a number in a named type"},
      {MAKEINTRESOURCEW(10), L"CONFIG", 0x0409, "raw data under a name"},
      {MAKEINTRESOURCEW(300), MAKEINTRESOURCEW(5), 0, std::string(5000, 'x')},
      {MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), 0x0407, "an old version resource"},
  };
  // FALSE keeps the existing resources; the changes reach the file only when EndUpdateResourceW is
  // called with FALSE.
  HANDLE update = BeginUpdateResourceW(unusual.c_str(), FALSE);
  ASSERT_TRUE(update);
  for (const Added& a : added) {
    ASSERT_TRUE(UpdateResourceW(update, a.type, a.name, a.language, const_cast<char*>(a.bytes.data()),
                                static_cast<DWORD>(a.bytes.size())));
  }
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  const auto before = AllResources(unusual);
  ASSERT_EQ(before.count(L"ZDATA/FIRST/2052"), 1u);

  const std::vector<uint8_t> package = SomePackage(70000);
  std::vector<uint8_t> image;
  std::string error;
  // No warnings vector is passed, only the error string.
  ASSERT_TRUE(MakeInstallerImage(ReadVector(unusual), Contents(&package), &image, nullptr, &error))
      << error;
  const std::wstring path = Write(L"Setup.exe", image);
  const auto after = AllResources(path);
  for (const auto& [key, bytes] : before) {
    // Every key except the version type must come through with equal bytes, including the named
    // types and the several languages of one name.
    if (key.rfind(L"#16/", 0) == 0) continue;
    auto found = after.find(key);
    ASSERT_TRUE(found != after.end()) << testing::ToUtf8(key);
    EXPECT_TRUE(found->second == bytes) << testing::ToUtf8(key);
  }
  // The old version resource gave way to the product's (one, in the first table's language).
  EXPECT_EQ(after.count(L"#16/#1/1031"), 0u);
  ASSERT_EQ(after.count(L"#16/#1/1033"), 1u);
  EXPECT_EQ(after.size(), before.size() + 1);  // the package
  DWORD inHeader = 0, computed = 0;
  // The checksum must also hold after the resource tree is rewritten.
  EXPECT_TRUE(ChecksumHolds(path, &inHeader, &computed));

  // Built again from its own output, the installer is the same bytes: the resource section
  // is then the last one and is rewritten in place.
  std::vector<uint8_t> again;
  ASSERT_TRUE(MakeInstallerImage(image, Contents(&package), &again, nullptr, &error)) << error;
  EXPECT_TRUE(again == image);
}

TEST_F(InstallerImageTest, TemplatesThatCannotBeUsedAreRefused) {
  // Reading the intact template first shows that each refusal below comes from the damage in its
  // case.
  PeResourceWriter probe;
  ASSERT_TRUE(probe.Read(template_, nullptr));
  // The PE header's offset is at 0x3C; the optional header starts 24 bytes after it, past the
  // 4-byte signature and the 20-byte file header.
  const size_t pe = Get32(template_, 0x3C);
  const size_t optional = pe + 24;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fragment;
  };
  std::vector<Case> cases;
  cases.push_back({"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'x', 'e'}, "not a Windows executable"});
  std::vector<uint8_t> noPe = template_;
  // Replacing the P keeps the file's length and layout but breaks the signature.
  noPe[pe] = 'X';
  cases.push_back({"no PE signature", noPe, "not a Windows executable"});
  // Only the first 0x200 bytes are kept, so data that the headers place beyond them lies past the
  // end.
  std::vector<uint8_t> cut(template_.begin(), template_.begin() + 0x200);
  cases.push_back({"cut short", cut, "cut short"});
  // Headers that end right after the section table.
  std::vector<uint8_t> full = template_;
  // Section count and optional header size sit at offsets 2 and 16 of the file header, that is
  // pe+6 and pe+20; the table ends 40 bytes per section later.
  const uint16_t sections = static_cast<uint16_t>(full[pe + 6] | full[pe + 7] << 8);
  const uint16_t optionalSize = static_cast<uint16_t>(full[pe + 20] | full[pe + 21] << 8);
  const size_t tableEnd = optional + optionalSize + 40u * sections;
  // Offset 60 of the optional header is SizeOfHeaders, set to the table's end; the bytes from
  // there to 0x1000 become 0xCC, so none are zero. The template must be at least 0x1000 bytes
  // long.
  Put32(full, optional + 60, static_cast<uint32_t>(tableEnd));
  std::fill(full.begin() + tableEnd, full.begin() + 0x1000, 0xCC);
  // ...and a first section that starts there.
  Put32(full, optional + optionalSize + 20, static_cast<uint32_t>(tableEnd));
  cases.push_back({"no room for a section header", full, "no room for another section header"});
  std::vector<uint8_t> overlay = template_;
  // Five bytes appended after the last section.
  overlay.insert(overlay.end(), {'t', 'r', 'a', 'i', 'l'});
  cases.push_back({"data after the sections", overlay, "after its sections"});

  const std::vector<uint8_t> package = SomePackage(100);
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    // Each case must fail with an error that contains its fragment; the case name labels any
    // failure.
    EXPECT_FALSE(MakeInstallerImage(c.bytes, Contents(&package), &image, nullptr, &error)) << c.name;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(InstallerImageTest, ASignedTemplateLosesItsSignatureWithAWarning) {
  // A certificate table as signing tools append it: 8-byte aligned, its file offset and
  // size in data directory 4.
  std::vector<uint8_t> signedTemplate = template_;
  while (signedTemplate.size() % 8) signedTemplate.push_back(0);
  const size_t at = signedTemplate.size();
  std::vector<uint8_t> certificate(256, 0x5A);
  // A header in the shape of WIN_CERTIFICATE: its length in the first 4 bytes, then two 16-bit
  // fields, and filler in the rest.
  Put32(certificate, 0, static_cast<uint32_t>(certificate.size()));
  certificate[4] = 0x00;
  certificate[5] = 0x02;
  certificate[6] = 0x02;
  certificate[7] = 0x00;
  signedTemplate.insert(signedTemplate.end(), certificate.begin(), certificate.end());
  const size_t pe = Get32(template_, 0x3C);
  // Magic 0x20B marks PE32+, whose data directories start at 112 instead of 96; directory 4 is 32
  // bytes further in, at 8 bytes per directory.
  const bool plus = template_[pe + 24] == 0x0B && template_[pe + 25] == 0x02;
  const size_t certificateDirectory = pe + 24 + (plus ? 112 : 96) + 8 * 4;
  // This directory holds a file offset, not an RVA, with the size after it.
  Put32(signedTemplate, certificateDirectory, static_cast<uint32_t>(at));
  Put32(signedTemplate, certificateDirectory + 4, static_cast<uint32_t>(certificate.size()));

  const std::vector<uint8_t> package = SomePackage(1000);
  std::vector<uint8_t> image;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(MakeInstallerImage(signedTemplate, Contents(&package), &image, &warnings, &error)) << error;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("signature is removed"), std::string::npos) << warnings[0];
  // Both the directory entry and the table's bytes must be gone; std::search returns end when the
  // 256-byte sequence appears nowhere.
  EXPECT_EQ(Get32(image, certificateDirectory), 0u);
  EXPECT_EQ(Get32(image, certificateDirectory + 4), 0u);
  EXPECT_TRUE(std::search(image.begin(), image.end(), certificate.begin(), certificate.end()) == image.end());
  const std::wstring path = Write(L"Setup.exe", image);
  DWORD inHeader = 0, computed = 0;
  EXPECT_TRUE(ChecksumHolds(path, &inHeader, &computed));

  // The same installer as from the unsigned template.
  std::vector<uint8_t> plain;
  ASSERT_TRUE(MakeInstallerImage(template_, Contents(&package), &plain, nullptr, &error));
  // Equal to the build from the unsigned template, so neither the certificate nor any padding
  // before it remains.
  EXPECT_TRUE(plain == image);
}

TEST_F(InstallerImageTest, FilesThatAreNotIconsAreRefused) {
  const std::vector<uint8_t> good = IconFileOf({IconDib(0xFF000000)});
  std::vector<uint8_t> cursor = good;
  // Type 2 in the header marks a cursor file rather than an icon.
  cursor[2] = 2;
  std::vector<uint8_t> outside = good;
  // The first entry's image offset is set to the file's length, so its image would start at the
  // end of the file.
  Put32(outside, 6 + 12, static_cast<uint32_t>(good.size()));
  std::vector<uint8_t> notBitmap = good;
  Put32(notBitmap, 22, 12);  // a BITMAPCOREHEADER is no icon image
  // The BMP magic and six more bytes.
  std::vector<uint8_t> bmpFile = {'B', 'M', 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not an icon file"},
      {"a bitmap file", bmpFile, "not an icon file"},
      {"a cursor", cursor, "a cursor file"},
      {"no images", {0, 0, 1, 0, 0, 0}, "holds no images"},
      {"directory cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12), "cut short"},
      {"image outside the file", outside, "lies outside the file"},
      {"image not a bitmap", notBitmap, "neither a bitmap nor a PNG"},
  };
  for (const Case& c : cases) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_FALSE(ParseIconFile(c.bytes, &images, &error)) << c.name;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << ": " << error;
  }
  std::vector<IconImage> images;
  std::string error;
  // A PNG signature and one chunk length are enough for the parser to count the data as an image.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_TRUE(ParseIconFile(IconFileOf({IconDib(0xFFFFFFFF), png}), &images, &error)) << error;
  // Both images are kept, the DIB and the PNG, in the order given.
  EXPECT_EQ(images.size(), 2u);
}

}  // namespace
}  // namespace zelvane::build
