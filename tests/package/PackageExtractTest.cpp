// Extraction onto the real file system through the package stage, in process: every record,
// one record by its path, refusals that must leave nothing behind, and folder-to-package
// round trips.
#include <windows.h>

#include <gtest/gtest.h>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackageDisk.h"
#include "package/PackageFolder.h"
#include "package/PackageStage.h"
#include "platform/EngineCodes.h"
#include "platform/FileServices.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using N = PackageNode;
using testing::DiskTree;
using testing::TempDir;

// Each byte is seed + 7*i + i/251 kept to its low 8 bits, so neighbouring bytes differ and the run
// shifts every 251 bytes. For seed 'a' (97), byte 0 is 'a', byte 1 is 'h', and byte 251 is 1855
// mod 256 = 63. Files made with different seeds or sizes therefore differ, and data read from a
// wrong offset shows up in the comparison.
std::string Pattern(size_t size, char seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i * 7 + i / 251);
  return data;
}

// Nested folders, empty folders, an empty file, sizes around the 16384-byte piece, and
// files without any '.' in their names.
N SampleTree() {
  // The root is unnamed, so Expected gives paths relative to the extraction folder, such as
  // "PackageFiles\\" and "root.txt". The 16384-byte piece puts exact.bin at exactly one piece and
  // plus1.bin one byte over. big.bin needs three full pieces and 848 bytes (50000 - 49152).
  return N::Directory(
      "", {N::Directory(
               "PackageFiles",
               {N::File("SetupScript.xml", "<?xml version=\"1.0\"?><Setup/>"),
                N::File("empty.dat", ""), N::File("exact.bin", Pattern(16384, 'a')),
                N::File("plus1.bin", Pattern(16385, 'b')), N::File("big.bin", Pattern(50000, 'c')),
                N::File("LICENSE", "no extension"), N::Directory("Empty"),
                N::Directory("bin", {N::File("tool.exe", "MZ"),
                                     N::Directory("sub", {N::File("deep.txt", "deep"),
                                                          N::Directory("EmptyToo")})})}),
           N::File("root.txt", "at the root")});
}

// A package in memory, handed to a stage of its own for each folder it is extracted into.
class Extraction {
 public:
  // Builds the package bytes from the tree with the test builder, then lists them as the byte
  // constructor does.
  explicit Extraction(const N& root) : Extraction(testing::BuildPackage(root)) {}
  // source_ is built from bytes_ and streams out of it, so bytes_ must stay declared before
  // source_ and must not change while the stage reads it.
  explicit Extraction(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), source_(bytes_) {
    // A separate view over the same bytes, used only to record the listing; the stage lists for
    // itself when it is attached.
    FileListPackage package(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    // listed_ stays false when the bytes do not parse. The tests assert it before extracting, so a
    // bad build fails there and not as a missing file.
    listed_ = package.ListEntries(&entries_);
  }
  bool listed() const { return listed_; }
  const PackageEntryList& entries() const { return entries_; }
  // Every record below folder (ending in a backslash): true when all were written.
  bool All(const std::wstring& folder) {
    // Re-attaches on every call, so one Extraction can serve several folders. When Attach refuses
    // the folder, ExtractAll is never reached and the result is false.
    return stage_.Attach(&source_, folder) && stage_.ExtractAll() == 0;
  }
  // The record listed as path; the stage's result.
  uint32_t One(const std::wstring& folder, const std::wstring& path) {
    // An attach refusal becomes ERROR_INVALID_PARAMETER, which the tests keep apart from the
    // stage's own ERROR_FILE_NOT_FOUND.
    if (!stage_.Attach(&source_, folder)) return ERROR_INVALID_PARAMETER;
    return stage_.ExtractOne(path);
  }

 private:
  std::vector<uint8_t> bytes_;
  // Streams from bytes_, so it depends on bytes_ being initialised first.
  testing::StreamedPackageSource source_;
  PackageStage stage_;
  PackageEntryList entries_;
  // Set only by the constructor's listing.
  bool listed_ = false;
};

TEST(PackageExtractTest, EveryRecordIsWrittenBelowTheFolder) {
  TempDir dir;
  Extraction x(SampleTree());
  ASSERT_TRUE(x.listed());
  ASSERT_TRUE(x.All(dir.path() + L"\\"));
  // ExpectTree compares every path as well as the bytes of each file. Empty folders, the empty
  // file and any stray extra entry therefore all count.
  testing::ExpectTree(testing::Expected(SampleTree()), testing::Snapshot(dir.path()));
}

TEST(PackageExtractTest, WorkedExampleGivesTheScriptAndAnEmptyFolder) {
  TempDir dir;
  Extraction x(testing::WorkedExample().bytes());
  ASSERT_TRUE(x.listed());
  ASSERT_TRUE(x.All(dir.path() + L"\\"));
  // The worked example's expected tree is written out in full: one script file plus its folder and
  // an empty folder.
  testing::ExpectTree({{L"PackageFiles\\", ""},
                       {L"PackageFiles\\Empty\\", ""},
                       {L"PackageFiles\\SetupScript.xml", "0123456789"}},
                      testing::Snapshot(dir.path()));
}

TEST(PackageExtractTest, OnePathTakesTheOneMatchingRecordAsWindowsReadsIt) {
  struct Case {
    const wchar_t* filter;
    DiskTree expected;
  };
  // The filters differ from the stored names in letter case, leading backslash, '/' for '\\', a
  // doubled separator and a trailing dot. Each must still select one record. Only that record and
  // its parent folders appear, under the packaged spelling: "ROOT.TXT" writes "root.txt".
  const std::vector<Case> cases = {
      {L"\\packagefiles\\SETUPSCRIPT.xml",
       {{L"PackageFiles\\", ""}, {L"PackageFiles\\SetupScript.xml", "<?xml version=\"1.0\"?><Setup/>"}}},
      {L"\\PackageFiles\\bin\\sub\\EmptyToo\\",
       {{L"PackageFiles\\", ""}, {L"PackageFiles\\bin\\", ""}, {L"PackageFiles\\bin\\sub\\", ""},
        {L"PackageFiles\\bin\\sub\\EmptyToo\\", ""}}},
      {L"ROOT.TXT", {{L"root.txt", "at the root"}}},
      {L"PackageFiles/bin//tool.exe.",
       {{L"PackageFiles\\", ""}, {L"PackageFiles\\bin\\", ""}, {L"PackageFiles\\bin\\tool.exe", "MZ"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::ToUtf8(c.filter));
    // A fresh folder and package for each case, so one case's output cannot satisfy the next.
    TempDir dir;
    Extraction x(SampleTree());
    ASSERT_EQ(0u, x.One(dir.path() + L"\\", c.filter));
    testing::ExpectTree(c.expected, testing::Snapshot(dir.path()));
  }
}

TEST(PackageExtractTest, APathWithoutAMatchWritesNothingAndFails) {
  // Each filter comes close to a real record without matching one. "PackageFiles\\SetupScript"
  // lacks the extension. "deep" names no record, although "deep.txt" exists. "\\Empty" is at the
  // root, not under PackageFiles. "bin\\..\\deep.txt" resolves to PackageFiles\\deep.txt, which
  // does not exist.
  for (const wchar_t* filter : {L"\\PackageFiles\\Missing.xml", L"PackageFiles\\SetupScript",
                                L"\\PackageFiles\\bin\\sub\\deep", L"\\Empty",
                                L"\\PackageFiles\\bin\\..\\deep.txt"}) {
    SCOPED_TRACE(testing::ToUtf8(filter));
    TempDir dir;
    Extraction x(SampleTree());
    EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), x.One(dir.path() + L"\\", filter));
    // Not even the parent folders of a near match may be created.
    EXPECT_TRUE(testing::Snapshot(dir.path()).empty());
  }
}

// What a record's data go into: the file the stage opened. A record whose range leaves the
// container writes not a byte.
TEST(PackageExtractTest, OutOfRangeRecordWritesNothingIntoItsFile) {
  TempDir dir;
  // A one-file package whose real length bounds every range tried below.
  const std::vector<uint8_t> bytes = testing::BuildPackage(N::Directory("", {N::File("a.txt", "abc")}));
  FileListPackage package(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const uint32_t length = package.length();
  // CREATE_ALWAYS empties the target before each write, so a later read of "" shows that nothing
  // went in. The handle closes when the lambda returns, after WriteEntryData has produced its
  // result.
  auto writeInto = [&](const PackageEntry& entry, const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_TRUE(file.valid());
    return package.WriteEntryData(entry, file.get());
  };

  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t size;
  };
  const std::vector<Case> cases = {
      {"runs one byte past the end", 1, length},
      {"starts past the end", length + 1, 0},
      {"wraps around 32 bits", 0xFFFFFFF0, 0x20},
      {"huge", 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageEntry bad;
    bad.name = L"bad.txt";
    bad.path = L"\\PackageFiles\\bad.txt";
    bad.offset = c.offset;
    bad.size = c.size;
    // The same target is reused for every case; CREATE_ALWAYS truncates it each time.
    const std::wstring target = dir / L"direct.bin";
    EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA), writeInto(bad, target));
    EXPECT_EQ("", testing::Bytes(target));
  }
  // The range that ends exactly at the end is whole.
  PackageEntry whole;
  whole.offset = 0;
  // offset 0 with size equal to the container length is the largest valid range, and it must copy
  // the whole package byte for byte.
  whole.size = length;
  ASSERT_EQ(0u, writeInto(whole, dir / L"whole.bin"));
  std::string written;
  ASSERT_TRUE(testing::ReadBytes(dir / L"whole.bin", &written));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), written);
  // A folder's record has no data to write.
  PackageEntry directory;
  directory.size = 3;
  // The directory flag alone makes the record unwritable, whatever its size.
  directory.flags = kPackageDirectoryFlag;
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_DATA), writeInto(directory, dir / L"d.bin"));
  EXPECT_EQ("", testing::Bytes(dir / L"d.bin"));
}

TEST(PackageExtractTest, AFolderInAFilesPlaceIsRefusedAndLeftAlone) {
  TempDir dir;
  Extraction x(SampleTree());
  // Puts a folder where the file record root.txt would be written.
  ASSERT_TRUE(CreateDirectoryW((dir / L"root.txt").c_str(), nullptr));
  EXPECT_EQ(static_cast<uint32_t>(SETUP_E_INVALID_ARG), x.One(dir.path() + L"\\", L"root.txt"));
  EXPECT_TRUE(testing::DirectoryExists(dir / L"root.txt"));
  // "~zlvnew" is the suffix of the file written beside the destination; it must not remain after
  // the refusal.
  EXPECT_FALSE(testing::FileExists(dir / L"root.txt~zlvnew"));
}

TEST(PackageExtractTest, ExistingFilesAreReplacedWhole) {
  TempDir dir;
  // The old file is 40000 bytes and the new one 11. Any leftover tail would show in the read-back.
  ASSERT_TRUE(testing::WriteBytes(dir / L"root.txt", std::string(40000, 'z')));
  Extraction x(SampleTree());
  ASSERT_EQ(0u, x.One(dir.path() + L"\\", L"root.txt"));
  std::string data;
  ASSERT_TRUE(testing::ReadBytes(dir / L"root.txt", &data));
  EXPECT_EQ("at the root", data);
}

TEST(PackageExtractTest, ExtractionStopsAtTheFirstFailingRecord) {
  // Reading order: root.txt, then PackageFiles' records; a folder where root.txt goes
  // makes the very first record fail.
  TempDir dir;
  // The return value is unchecked here; a missing folder would make the test fail on the next
  // lines rather than here.
  CreateDirectoryW((dir / L"root.txt").c_str(), nullptr);
  Extraction x(SampleTree());
  EXPECT_FALSE(x.All(dir.path() + L"\\"));
  // Neither PackageFiles nor any of its records is reached after the first failure.
  EXPECT_FALSE(testing::DirectoryExists(dir / L"PackageFiles"));
}

TEST(PackageExtractTest, FolderMustEndInABackslash) {
  TempDir dir;
  Extraction x(SampleTree());
  EXPECT_FALSE(x.All(dir.path()));
  // An empty folder string is refused as well.
  EXPECT_FALSE(x.All(L""));
  EXPECT_TRUE(testing::Snapshot(dir.path()).empty());
  // Nothing beside the folder either.
  EXPECT_FALSE(testing::FileExists(dir.path() + L"root.txt"));
}

TEST(PackageExtractTest, PathsPastTheClassicLimitAreExtractedWhole) {
  TempDir dir;
  const std::wstring folder = dir.path() + L"\\";
  // Full paths of 259 (the classic limit), 260 and 400 characters, the last one nested.
  const size_t fits = 259 - folder.size();
  // Both short cases must fit one path component of at most 255 characters.
  ASSERT_LT(fits + 1, 256u);  // one file name each
  const std::string inner(120, 'd');
  for (size_t length : {fits, fits + 1, 400 - folder.size()}) {
    SCOPED_TRACE(length);
    // 400 - folder.size() is above 255 for the folder sizes this test runs with, so that case is
    // split into the 120-character folder, a backslash and a name of length - 121.
    const bool nested = length > 255;
    const size_t nameLength = nested ? length - inner.size() - 1 : length;
    // Example: a 60-character folder gives fits = 199, so the name is 195 'n's followed by ".txt".
    const std::string name = std::string(nameLength - 4, 'n') + ".txt";
    Extraction x(nested ? N::Directory("", {N::Directory(inner, {N::File(name, "long")})})
                        : N::Directory("", {N::File(name, "long")}));
    ASSERT_TRUE(x.listed());
    EXPECT_TRUE(x.All(folder));
    const std::wstring path =
        folder + (nested ? std::wstring(inner.begin(), inner.end()) + L"\\" : L"") +
        std::wstring(name.begin(), name.end());
    // Confirms that the constructed path has the intended length before it is opened.
    ASSERT_EQ(folder.size() + length, path.size());
    // Opened in the extended-length form, because the 260- and 400-character paths exceed what the
    // classic form reaches.
    HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    char bytes[8] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof(bytes), &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ("long", std::string(bytes, got));
    // Empties the folder and recreates it, so the next length starts from an empty folder.
    EXPECT_EQ(0u, DeleteTree(dir.path().c_str()));
    CreateDirectoryW(dir.path().c_str(), nullptr);
  }
}

TEST(PackageExtractTest, EmptyListExtractsNothingAndSucceeds) {
  TempDir dir;
  // A root with no children lists as an empty list, which is still a successful listing.
  Extraction x(N::Directory(""));
  ASSERT_TRUE(x.listed());
  EXPECT_TRUE(x.All(dir.path() + L"\\"));
  EXPECT_TRUE(testing::Snapshot(dir.path()).empty());
}

TEST(PackageFolderTest, FolderOnDiskRoundTripsThroughAPackage) {
  TempDir source;
  TempDir target;
  Extraction original(SampleTree());
  ASSERT_TRUE(original.All(source.path() + L"\\"));
  // Hidden files are packed like any other.
  SetFileAttributesW((source / L"PackageFiles\\bin\\tool.exe").c_str(), FILE_ATTRIBUTE_HIDDEN);

  std::vector<uint8_t> bytes;
  std::string error;
  // Packs the extracted PackageFiles folder. The target snapshot is then expected to hold it again
  // under "PackageFiles\\".
  ASSERT_TRUE(BuildPackageFromFolder((source / L"PackageFiles").c_str(), &bytes, &error)) << error;
  Extraction copy(bytes);
  ASSERT_TRUE(copy.listed());
  ASSERT_TRUE(copy.All(target.path() + L"\\"));

  DiskTree expected = testing::Snapshot(source.path());
  // root.txt sits beside PackageFiles, not inside it, so it is outside what was packed.
  expected.erase(L"root.txt");
  testing::ExpectTree(expected, testing::Snapshot(target.path()));

  // The same folder always gives the same bytes.
  std::vector<uint8_t> again;
  ASSERT_TRUE(BuildPackageFromFolder((source / L"PackageFiles").c_str(), &again, &error));
  // A second build from the unchanged folder must give identical bytes.
  EXPECT_EQ(bytes, again);
}

TEST(PackageFolderTest, LoadFolderTreeNamesTheNodeAndSortsChildren) {
  TempDir source;
  // b.txt is written before a.txt, so the order checked below comes from sorting, not from
  // creation.
  ASSERT_TRUE(testing::WriteBytes(source / L"b.txt", "b"));
  ASSERT_TRUE(testing::WriteBytes(source / L"a.txt", "a"));
  CreateDirectoryW((source / L"c").c_str(), nullptr);
  PackageNode node;
  std::string error;
  // The node takes the given name "Top", not the folder's name on disk.
  ASSERT_TRUE(LoadFolderTree(source.path().c_str(), "Top", CP_ACP, &node, &error)) << error;
  EXPECT_TRUE(node.directory);
  EXPECT_EQ("Top", node.name);
  ASSERT_EQ(3u, node.children.size());
  EXPECT_EQ("a.txt", node.children[0].name);
  EXPECT_EQ("a", node.children[0].data);
  EXPECT_EQ("b.txt", node.children[1].name);
  EXPECT_TRUE(node.children[2].directory);
  EXPECT_TRUE(node.children[2].children.empty());
}

TEST(PackageFolderTest, NamesTheCodePageCannotHoldAreRefused) {
  TempDir source;
  ASSERT_TRUE(testing::WriteBytes(source / L"\u4F60\u597D.txt", "x"));
  PackageNode node;
  std::string error;
  // The name's characters have no form in code page 1252. Loading fails, and the error names the
  // code page.
  EXPECT_FALSE(LoadFolderTree(source.path().c_str(), "PackageFiles", 1252, &node, &error));
  EXPECT_NE(std::string::npos, error.find("1252"));
  ASSERT_TRUE(LoadFolderTree(source.path().c_str(), "PackageFiles", 936, &node, &error)) << error;
  ASSERT_EQ(1u, node.children.size());
  // Under code page 936 the same name is stored as that code page's bytes, not as UTF-16.
  EXPECT_EQ("\xC4\xE3\xBA\xC3.txt", node.children[0].name);

  // A folder that does not exist fails too.
  EXPECT_FALSE(LoadFolderTree((source / L"missing").c_str(), "x", CP_ACP, &node, &error));
}

TEST(PackageStageFolderTest, FolderNameHasEightUpperCaseHexDigitsAndABackslash) {
  std::wstring folder;
  // 0x1A2B is zero-padded to eight upper-case hex digits, and the result ends in a backslash.
  ASSERT_TRUE(FormatPackageFolder(L"C:\\Temp\\", 0x1A2B, &folder));
  EXPECT_EQ(L"C:\\Temp\\ZelvanePackage_00001A2B\\", folder);
  ASSERT_TRUE(FormatPackageFolder(L"C:\\Temp\\", 0x7FFF, &folder));
  EXPECT_EQ(L"C:\\Temp\\ZelvanePackage_00007FFF\\", folder);

  // A temporary folder of any length: the name is appended whole, never cut.
  const std::wstring temp300 = L"C:\\" + std::wstring(200, 't') + L"\\" + std::wstring(95, 'u') + L"\\";
  ASSERT_EQ(300u, temp300.size());
  EXPECT_TRUE(FormatPackageFolder(temp300.c_str(), 1, &folder));
  EXPECT_EQ(temp300 + L"ZelvanePackage_00000001\\", folder);
}

}  // namespace
}  // namespace zelvane
