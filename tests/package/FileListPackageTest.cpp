/*
 * Checks FileListPackage's listing against packages written field by field with PackageBytes or
 * built by PackageWriter. The cases cover the 130-byte worked example, byte-for-byte writer
 * output, name and nesting limits, the reverse depth-first reading order, and a table of damaged
 * indexes that must each make ListEntries return false. Every listing goes through ListPackage,
 * which wraps a byte vector in a FileListPackage. ExpectRecords then compares each record in
 * order.
 */
#include "package/FileListPackage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>

#include "package/DataChecksum.h"
#include "package/PackageBytes.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ListPackage;
using testing::OneRootFile;
using testing::PackageBytes;
using testing::WorkedExample;

// One record as ListEntries should report it: offset and size are absolute positions in the
// container, and flags is the stored byte unchanged.
struct Expected {
  std::wstring path;
  std::wstring name;
  uint32_t offset;
  uint32_t size;
  uint8_t flags;
};

// Fails fatally on a count mismatch, so entries[i] is never read past the end; SCOPED_TRACE names
// the path in any later failure.
void ExpectRecords(const PackageEntryList& entries, const std::vector<Expected>& expected) {
  ASSERT_EQ(expected.size(), entries.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::ToUtf8(expected[i].path));
    EXPECT_EQ(expected[i].path, entries[i].path);
    EXPECT_EQ(expected[i].name, entries[i].name);
    EXPECT_EQ(expected[i].offset, entries[i].offset);
    EXPECT_EQ(expected[i].size, entries[i].size);
    EXPECT_EQ(expected[i].flags, entries[i].flags);
  }
}

// Storage order is SetupScript.xml then Empty, yet Empty comes first: a listing is read from its
// last entry back. PackageFiles gets no record, and Empty's range 10..17 is exactly its own empty
// listing.
TEST(FileListPackageTest, WorkedExampleListsTheEmptyDirectoryThenTheScript) {
  const PackageBytes p = WorkedExample();
  ASSERT_EQ(130u, p.size());
  PackageEntryList entries;
  ASSERT_TRUE(ListPackage(p.bytes(), &entries));
  ExpectRecords(entries, {{L"\\PackageFiles\\Empty\\", L"Empty", 10, 8, 0x80},
                          {L"\\PackageFiles\\SetupScript.xml", L"SetupScript.xml", 0, 10, 0x00}});
}

TEST(FileListPackageTest, WriterProducesTheWorkedExampleWithChecksumsByteForByte) {
  const PackageNode root = PackageNode::Directory(
      "", {PackageNode::Directory("PackageFiles", {PackageNode::File("SetupScript.xml", "0123456789"),
                                                   PackageNode::Directory("Empty")})});
  // The worked example, each file's data followed by their checksum and flagged as checked.
  PackageBytes p;
  // The checked flag puts 4 checksum bytes after each file's data, shifting everything by 4:
  // Empty's listing moves from 10 to 14, and PackageFiles grows from 72 to 76 bytes.
  p.Raw("0123456789").U32(DataChecksum::Of("0123456789", 10));  // 0..13
  p.Listing(14, 0);                                             // Empty's listing, 14..21
  p.Entry(0, 10, kPackageCheckedFlag, "SetupScript.xml");
  p.Entry(14, 8, 0x80, "Empty");
  p.Listing(0, 2);
  p.Entry(0, 76, 0x80, "PackageFiles");
  p.Listing(0, 1);
  p.Trailer();
  EXPECT_EQ(p.bytes(), testing::BuildPackage(root));
  PackageEntryList entries;
  ASSERT_TRUE(ListPackage(p.bytes(), &entries));
  ExpectRecords(entries, {{L"\\PackageFiles\\Empty\\", L"Empty", 14, 8, 0x80},
                          {L"\\PackageFiles\\SetupScript.xml", L"SetupScript.xml", 0, 10,
                           kPackageCheckedFlag}});
}

TEST(FileListPackageTest, ACheckedFilesChecksumMustLieBelowItsListing) {
  // The checksum of the last file would be the listing's own first bytes.
  PackageBytes p;
  // Data 0..4 puts the 4-byte checksum at 5..8, where the a.txt entry's offset field is stored.
  p.Raw("hello");
  p.Entry(0, 5, kPackageCheckedFlag, "a.txt");
  p.Listing(0, 1).Trailer();
  PackageEntryList entries;
  EXPECT_FALSE(ListPackage(p.bytes(), &entries));
}

TEST(FileListPackageTest, EmptyRootListingIsAValidEmptyList) {
  PackageBytes p;
  p.Listing(0, 0).Trailer();
  // The list starts with one element, so the test proves that a successful listing replaces
  // earlier contents rather than appending.
  PackageEntryList entries(1);
  EXPECT_TRUE(ListPackage(p.bytes(), &entries));
  EXPECT_TRUE(entries.empty());
}

TEST(FileListPackageTest, ObjectWithoutDataFails) {
  const PackageBytes p = WorkedExample();
  PackageEntryList entries;
  // Null data with a nonzero length, real data with length 0, a null source and a null output list
  // must each make the listing fail.
  EXPECT_FALSE(FileListPackage(static_cast<const uint8_t*>(nullptr), 130).ListEntries(&entries));
  EXPECT_FALSE(FileListPackage(p.bytes().data(), 0).ListEntries(&entries));
  FileListPackage none(static_cast<const uint8_t*>(nullptr), 0);
  EXPECT_EQ(0u, none.length());
  EXPECT_FALSE(FileListPackage(static_cast<const PackageSource*>(nullptr)).ListEntries(&entries));
  EXPECT_FALSE(FileListPackage(p.bytes().data(), 130).ListEntries(nullptr));
}

TEST(FileListPackageTest, NameOf259BytesIsAcceptedAnd260Fails) {
  const std::string name259(259, 'n');
  PackageEntryList entries;
  // Stored length 259 is the largest accepted; a root file's path is its bare name with no leading
  // backslash.
  ASSERT_TRUE(ListPackage(OneRootFile(name259, 259).bytes(), &entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(std::wstring(259, L'n'), entries[0].path);

  EXPECT_FALSE(ListPackage(OneRootFile(name259 + "n", 260).bytes(), &entries));
}

TEST(FileListPackageTest, ZeroByteInsideANameEndsIt) {
  PackageEntryList entries;
  // The stored length 5 covers "ab\0cd", but the name ends at the zero byte.
  ASSERT_TRUE(ListPackage(OneRootFile(std::string("ab\0cd", 5), 5).bytes(), &entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(L"ab", entries[0].name);
  EXPECT_EQ(L"ab", entries[0].path);
}

TEST(FileListPackageTest, DepthFirstInReadingOrderWithAbsoluteOffsets) {
  // Storage order a.txt, A, z.txt: read z.txt first, then A's subtree, then a.txt.
  const PackageNode root = PackageNode::Directory(
      "", {PackageNode::File("a.txt", "AAA"),
           PackageNode::Directory(
               "A", {PackageNode::File("x", "xx"),
                     PackageNode::Directory("B", {PackageNode::Directory(
                                                     "C", {PackageNode::File("deep.bin", "DEEP")})}),
                     PackageNode::Directory("OnlyFiles", {PackageNode::File("f1", "1"),
                                                          PackageNode::File("f2", "22")}),
                     PackageNode::Directory("E")}),
           PackageNode::File("z.txt", "")});
  const std::vector<uint8_t> bytes = testing::BuildPackage(root);
  ASSERT_FALSE(bytes.empty());
  PackageEntryList entries;
  ASSERT_TRUE(ListPackage(bytes, &entries));

  std::vector<std::wstring> paths;
  for (const PackageEntry& e : entries) paths.push_back(e.path);
  // Only the empty directory E gets a record, ending in a backslash; A, B, C and OnlyFiles appear
  // only as path prefixes.
  EXPECT_EQ((std::vector<std::wstring>{L"z.txt", L"\\A\\E\\", L"\\A\\OnlyFiles\\f2",
                                       L"\\A\\OnlyFiles\\f1", L"\\A\\B\\C\\deep.bin", L"\\A\\x",
                                       L"a.txt"}),
            paths);
  // Every file record points at its own bytes.
  const std::map<std::wstring, std::string> contents = {
      {L"z.txt", ""}, {L"\\A\\OnlyFiles\\f2", "22"}, {L"\\A\\OnlyFiles\\f1", "1"},
      {L"\\A\\B\\C\\deep.bin", "DEEP"}, {L"\\A\\x", "xx"}, {L"a.txt", "AAA"}};
  for (const PackageEntry& e : entries) {
    if (e.IsDirectory()) continue;
    // Widened to 64 bits so that offset plus size cannot wrap before the bound check.
    ASSERT_LE(static_cast<uint64_t>(e.offset) + e.size, bytes.size());
    EXPECT_EQ(contents.at(e.path),
              std::string(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size));
  }
}

// Each case damages a package so that the listing must fail.
struct MalformedCase {
  // Label for SCOPED_TRACE; make builds the bytes only when the test runs.
  const char* what;
  std::function<std::vector<uint8_t>()> make;
};

// Takes the package by value, so each case patches its own copy.
std::vector<uint8_t> Patched(PackageBytes p, uint32_t position, uint32_t value) {
  p.PutU32(position, value);
  return p.bytes();
}

// An empty root listing followed by the given marker and its true length, so only the marker text
// differs from a valid trailer.
std::vector<uint8_t> WithMarker(const std::string& marker) {
  PackageBytes p;
  p.Listing(0, 0).Raw(marker).U32(static_cast<uint32_t>(marker.size()));
  return p.bytes();
}

const std::vector<MalformedCase>& MalformedCases() {
  // Worked-example offsets: 126 is the marker length, 101 the root count, 68 PackageFiles' listing
  // count, 14 Empty's count, 42 SetupScript.xml's name length, 18 and 22 its offset and size, 76
  // PackageFiles' size, 50 Empty's size. Traced ranges: size 105 gives PackageFiles 0..104,
  // covering the root listing at 97..104. Empty size 62 gives 10..71, ending where PackageFiles'
  // listing ends. Size 50 gives 10..59, reaching into the entries at 18..63.
  static const std::vector<MalformedCase> cases = {
      {"empty container", [] { return std::vector<uint8_t>{}; }},
      {"3 bytes", [] { return std::vector<uint8_t>{21, 0, 0}; }},
      {"marker length 260", [] { return Patched(WorkedExample(), 126, 260); }},
      {"marker length 0xFFFFFFFF", [] { return Patched(WorkedExample(), 126, 0xFFFFFFFF); }},
      {"marker longer than the bytes before it",
       [] { return PackageBytes().Raw("is a file list .").U32(21).bytes(); }},
      {"marker differs in one character", [] { return WithMarker("This is a file list!"); }},
      {"marker differs only in case", [] { return WithMarker("this is a file list ."); }},
      {"marker without the space before the stop", [] { return WithMarker("This is a file list."); }},
      {"marker text with one byte more", [] { return WithMarker("This is a file list .."); }},
      {"no room for the root listing", [] { return PackageBytes().Trailer().bytes(); }},
      {"root listing end below 8", [] { return PackageBytes().U32(0).Trailer().bytes(); }},
      {"root count larger than the entries", [] { return Patched(WorkedExample(), 101, 2); }},
      {"root count 0xFFFFFFFF", [] { return Patched(WorkedExample(), 101, 0xFFFFFFFF); }},
      {"name length 260", [] { return OneRootFile(std::string(260, 'n'), 260).bytes(); }},
      {"name length larger than the bytes below it",
       [] { return OneRootFile("abc", 100, "").bytes(); }},
      {"fewer than 9 bytes below a name",
       [] {
         PackageBytes p;
         // The name "a" sits at byte 8 with only "12345678" below it, one byte short of the
         // offset, size and flags fields.
         p.Raw("12345678").Raw("a").U32(1).Listing(0, 1).Trailer();
         return p.bytes();
       }},
      {"nested listing count larger than its entries",
       [] { return Patched(WorkedExample(), 68, 4); }},
      {"nested empty listing claims an entry", [] { return Patched(WorkedExample(), 14, 1); }},
      {"nested listing count 0xFFFFFFFF", [] { return Patched(WorkedExample(), 68, 0xFFFFFFFF); }},
      {"nested name length 260", [] { return Patched(WorkedExample(), 42, 260); }},
      {"root directory range ends below 8", [] { return Patched(WorkedExample(), 76, 4); }},
      // Ranges that break the layout rules.
      {"file range past the end", [] { return Patched(WorkedExample(), 22, 131); }},
      {"file offset past the end", [] { return Patched(WorkedExample(), 18, 131); }},
      {"directory range past the end", [] { return Patched(WorkedExample(), 76, 200); }},
      {"root directory is its own listing", [] { return Patched(WorkedExample(), 76, 105); }},
      {"root directory ends inside the root listing",
       [] { return Patched(WorkedExample(), 76, 97); }},
      {"nested directory is its parent's listing",
       [] { return Patched(WorkedExample(), 50, 62); }},
      {"nested directory is the root listing", [] { return Patched(WorkedExample(), 50, 95); }},
      {"nested directory ends inside its parent's listing",
       [] { return Patched(WorkedExample(), 50, 50); }},
      {"base plus offset wraps around 32 bits",
       [] {
         PackageBytes p = WorkedExample();
         p.PutU32(64, 0xFFFFFFF0);  // PackageFiles' base
         p.PutU32(18, 0x10);        // SetupScript.xml lands at 0 only by wrapping
         return p.bytes();
       }},
      {"name \"..\"", [] { return OneRootFile("..", 2).bytes(); }},
      {"name \".\"", [] { return OneRootFile(".", 1).bytes(); }},
      {"name with a backslash", [] { return OneRootFile("a\\b", 3).bytes(); }},
      {"name with a slash", [] { return OneRootFile("a/b", 3).bytes(); }},
      {"directory named \"..\"",
       [] {
         // Byte 55 is the first of Empty's name bytes 55..59; the stored length at 60 stays 5.
         PackageBytes p = WorkedExample();
         // "Empty" becomes "..\0\0\0"; the zero byte ends it.
         p.bytes()[55] = '.';
         p.bytes()[56] = '.';
         for (int i = 57; i < 60; ++i) p.bytes()[i] = 0;
         return p.bytes();
       }},
  };
  return cases;
}

TEST(FileListPackageTest, EveryMalformedIndexFailsTheListing) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.what);
    PackageEntryList entries;
    // c.make() runs here, so the empty-container case reaches the reader as null data of length 0.
    EXPECT_FALSE(ListPackage(c.make(), &entries));
  }
}

TEST(FileListPackageTest, FileRangeMayEndExactlyAtTheEnd) {
  PackageBytes p = OneRootFile("a", 1);
  // OneRootFile stores "hello" at 0..4, so its entry starts at 5 and the size field sits at 9.
  const uint32_t sizeField = 5 + 4;
  // The package is 5 + 14 + 8 + 25 = 52 bytes. Size 52 from offset 0 ends exactly at the end and
  // is accepted; 53 is refused.
  p.PutU32(sizeField, p.size());
  PackageEntryList entries;
  EXPECT_TRUE(ListPackage(p.bytes(), &entries));
  p.PutU32(sizeField, p.size() + 1);
  EXPECT_FALSE(ListPackage(p.bytes(), &entries));
}

// Each level's listing holds two directory entries naming the same lower listing: read
// naively, 2^levels records.
std::vector<uint8_t> SharedListingChain(int levels) {
  PackageBytes p;
  // Level 0 is an empty listing at 0..7; at each later level both entries span 0 up to the
  // previous level's end.
  p.Listing(0, 0);
  uint32_t lowerEnd = p.size();
  for (int level = 0; level < levels; ++level) {
    p.Entry(0, lowerEnd, 0x80, "a").Entry(0, lowerEnd, 0x80, "b").Listing(0, 2);
    lowerEnd = p.size();
  }
  p.Trailer();
  return p.bytes();
}

TEST(FileListPackageTest, ListingsReachedOverAndOverAreRefusedQuickly) {
  PackageEntryList entries;
  // Zero levels leaves just an empty root listing, which must list. Sixty levels would give 2^60
  // records read naively, so the refusal must come within the 2-second bound.
  ASSERT_TRUE(ListPackage(SharedListingChain(0), &entries));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ListPackage(SharedListingChain(60), &entries));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Wraps a whole package's root (everything before its trailer is a directory range that
// starts at 0) as the one directory of a new root.
std::vector<uint8_t> WrapInDirectory(const std::vector<uint8_t>& package, const std::string& name) {
  // The trailer is 25 bytes, 21 marker bytes and a 4-byte length. The rest ends with the old root
  // listing and starts at 0, so it forms one directory range.
  PackageBytes p(std::vector<uint8_t>(package.begin(), package.end() - 25));
  const uint32_t size = p.size();
  p.Entry(0, size, 0x80, name).Listing(0, 1).Trailer();
  return p.bytes();
}

TEST(FileListPackageTest, NestingIsBoundedAt128Directories) {
  PackageNode node = PackageNode::File("leaf.txt", "leaf");
  // 128 directories above the leaf is the deepest accepted; wrapping once more makes 129 and must
  // fail.
  for (int i = 0; i < 128; ++i) node = PackageNode::Directory("d", {node});
  const std::vector<uint8_t> bytes = testing::BuildPackage(PackageNode::Directory("", {node}));
  ASSERT_FALSE(bytes.empty());
  PackageEntryList entries;
  ASSERT_TRUE(ListPackage(bytes, &entries));
  ASSERT_EQ(1u, entries.size());
  std::wstring expected;
  for (int i = 0; i < 128; ++i) expected += L"\\d";
  EXPECT_EQ(expected + L"\\leaf.txt", entries[0].path);

  EXPECT_FALSE(ListPackage(WrapInDirectory(bytes, "d"), &entries));
}

TEST(FileListPackageTest, WrappingARootAsADirectoryKeepsItReadable) {
  PackageEntryList entries;
  // Offsets stay 10 and 0 because the wrapped range starts at 0.
  ASSERT_TRUE(ListPackage(WrapInDirectory(WorkedExample().bytes(), "Outer"), &entries));
  ExpectRecords(entries,
                {{L"\\Outer\\PackageFiles\\Empty\\", L"Empty", 10, 8, 0x80},
                 {L"\\Outer\\PackageFiles\\SetupScript.xml", L"SetupScript.xml", 0, 10, 0x00}});
}

TEST(FileListPackageTest, OnlyTheExactDirectoryFlagMakesARootDirectory) {
  // 0x81 at the root is listed as a file; below the root bit 7 is what counts.
  PackageBytes p = WorkedExample();
  // Byte 80 is PackageFiles' flags; as 0x81 it is listed as one file spanning 0..71, with its path
  // equal to its name.
  p.bytes()[80] = 0x81;
  PackageEntryList entries;
  ASSERT_TRUE(ListPackage(p.bytes(), &entries));
  ExpectRecords(entries, {{L"PackageFiles", L"PackageFiles", 0, 72, 0x81}});

  p = WorkedExample();
  p.bytes()[54] = 0x81;  // Empty
  // Below the root the same 0x81 still makes Empty a directory.
  ASSERT_TRUE(ListPackage(p.bytes(), &entries));
  EXPECT_EQ(L"\\PackageFiles\\Empty\\", entries[0].path);
}

TEST(FileListPackageTest, InjectedDecoderTurnsNamesIntoText) {
  const auto upper = [](const char* name) {
    std::wstring text;
    for (const char* c = name; *c; ++c) text.push_back(static_cast<wchar_t>(toupper(*c)));
    return text;
  };
  const PackageBytes p = WorkedExample();
  // The marker is decoded too, so a decoder that changes ASCII makes the marker differ.
  FileListPackage package(p.bytes().data(), p.size(), +upper);
  PackageEntryList entries;
  EXPECT_FALSE(package.ListEntries(&entries));

  // Leaves the marker text unchanged so the trailer still matches, and tags every other name with
  // #, showing that each path component passes through the decoder.
  const auto tagged = [](const char* name) {
    std::wstring text;
    for (const char* c = name; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
    if (text != L"This is a file list .") text += L"#";
    return text;
  };
  FileListPackage package2(p.bytes().data(), p.size(), +tagged);
  ASSERT_TRUE(package2.ListEntries(&entries));
  EXPECT_EQ(L"\\PackageFiles#\\Empty#\\", entries[0].path);
}

}  // namespace
}  // namespace zelvane
