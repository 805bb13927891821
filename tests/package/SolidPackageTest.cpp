// Solid packages at the byte level: what the writer puts in blocks and what it keeps plain,
// every file read back whole in any order, and damage (flipped bytes, frames cut short,
// index fields out of range) reported, never handed on as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackageWriter.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using N = PackageNode;

std::string Text(size_t size, int seed) {
  static const char* words[] = {"install ", "package ", "block ", "frame ", "window ", "file\r\n"};
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += words[(i * 7 + seed) % 6];
  text.resize(size);
  return text;
}

std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

N MixedTree() {
  return N::Directory(
      "", {N::Directory("PackageFiles",
                        {N::File("SetupScript.xml", "<?xml version=\"1.0\"?><Config/>"),
                         N::File("empty.txt", ""),
                         N::File("media.bin", Noise(100 * 1024, 1)),  // does not compress
                         N::Directory("bin", {N::File("a.dll", Text(10000, 1)),
                                              N::File("b.dll", Text(70000, 2)),
                                              N::Directory("none")}),
                         N::File("tiny", "t"), N::File("readme.txt", Text(5000, 3))}),
           N::File("root.txt", Text(300, 4))});
}

// path -> bytes of every file of a tree, as the package must give them back.
void Files(const N& node, const std::wstring& path, std::map<std::wstring, std::string>* out) {
  for (const N& child : node.children) {
    const std::wstring childPath =
        (path.empty() ? L"" : path + L"\\") + std::wstring(child.name.begin(), child.name.end());
    if (child.directory) {
      Files(child, path.empty() ? L"\\" + childPath : childPath, out);
    } else {
      (*out)[childPath] = child.data;
    }
  }
}

TEST(SolidPackageTest, FilesComeBackWholeInAnyOrderAndIncompressibleOrStartFilesStayPlain) {
  N tree = MixedTree();
  // The script, which the setup reads as it starts, compresses but is kept plain on request.
  tree.children[0].children[0].plain = true;
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  for (uint32_t blockBytes : {4096u, 65536u, kSolidBlockBytes}) {
    const std::vector<uint8_t> bytes = testing::BuildSolidPackage(tree, blockBytes);
    ASSERT_FALSE(bytes.empty());
    testing::StreamedPackageSource source(bytes);
    FileListPackage package(&source);
    PackageEntryList entries;
    ASSERT_TRUE(package.ListEntries(&entries));
    ASSERT_TRUE(package.solid());

    std::vector<const PackageEntry*> files;
    for (const PackageEntry& e : entries) {
      if (e.IsDirectory()) continue;
      files.push_back(&e);
      // Empty, incompressible and start files are stored as in a plain package.
      const bool plain = e.name == L"empty.txt" || e.name == L"media.bin" || e.name == L"SetupScript.xml";
      EXPECT_EQ(!plain, e.solid) << e.path;
      EXPECT_EQ(expected[e.path].size(), e.size) << e.path;
    }
    ASSERT_EQ(expected.size(), files.size());
    // Package order, backwards, and shuffled: each read starts where it must.
    std::vector<std::vector<const PackageEntry*>> orders = {files, files, files};
    std::reverse(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(blockBytes));
    for (const auto& order : orders) {
      for (const PackageEntry* e : order) {
        std::string data;
        ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, *e, &data)) << e->path;
        EXPECT_TRUE(data == expected[e->path]) << e->path << " (block " << blockBytes << ")";
      }
    }
    // Bounded reads from the source, whatever the file's size.
    EXPECT_LE(source.largestRead, kSolidInputBytes);
  }
}

TEST(SolidPackageTest, FilesInPackageOrderReadEachBlockOnce) {
  std::vector<N> children;
  for (int i = 0; i < 40; ++i) children.push_back(N::File("f" + std::to_string(i), Text(3000, i)));
  const N tree = N::Directory("", {N::Directory("PackageFiles", children)});
  const std::vector<uint8_t> bytes = testing::BuildSolidPackage(tree, 16384);
  testing::StreamedPackageSource source(bytes);
  FileListPackage package(&source);
  PackageEntryList entries;
  ASSERT_TRUE(package.ListEntries(&entries));
  ASSERT_GT(package.blocks().size(), 5u);
  const size_t indexReads = source.reads;
  for (const PackageEntry& e : entries) {
    std::string data;
    ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, e, &data));
  }
  // One read per block's frame (each is smaller than a piece), none more.
  EXPECT_EQ(package.blocks().size(), source.reads - indexReads);
}

TEST(SolidPackageTest, LevelsAndTheWindowCapAllReadBack) {
  const N tree = MixedTree();
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  for (int level : {1, 9, 19, 22}) {
    const std::vector<uint8_t> bytes = testing::BuildSolidPackage(tree, kSolidBlockBytes, level);
    ASSERT_FALSE(bytes.empty()) << level;
    FileListPackage package(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PackageEntryList entries;
    ASSERT_TRUE(package.ListEntries(&entries)) << level;
    for (const PackageEntry& e : entries) {
      if (e.IsDirectory()) continue;
      std::string data;
      ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, e, &data)) << level;
      EXPECT_TRUE(data == expected[e.path]) << level;
    }
  }
}

// The release levels compress one large block with the library's workers: the package must
// not depend on how many cores the builder had.
TEST(SolidPackageTest, ReleaseLevelsWriteOneBlockAndTheSameBytesOnAnyNumberOfCores) {
  std::vector<N> children;
  for (int i = 0; i < 12; ++i) children.push_back(N::File("f" + std::to_string(i), Text(400000, i)));
  const N tree = N::Directory("", {N::Directory("PackageFiles", children)});
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  std::vector<uint8_t> first;
  for (unsigned threads : {1u, 3u}) {
    PackageOptions options;
    options.compress = true;
    options.level = kSolidReleaseLevel;
    options.threads = threads;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(PackageWriter::Build(tree, options, &bytes, &error)) << error;
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << threads << " threads";
  }
  FileListPackage package(first.data(), static_cast<uint32_t>(first.size()));
  PackageEntryList entries;
  ASSERT_TRUE(package.ListEntries(&entries));
  EXPECT_EQ(1u, package.blocks().size());
  for (const PackageEntry& e : entries) {
    std::string data;
    ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, e, &data));
    EXPECT_TRUE(data == expected[e.path]) << e.path;
  }
}

// Reads every file of a damaged package; data handed on must be the product's own.
struct DamageOutcome {
  bool listed = false;
  int damaged = 0;
  int wrong = 0;  // files reported whole whose bytes differ: never allowed
};

DamageOutcome ReadAll(const std::vector<uint8_t>& bytes,
                      const std::map<std::wstring, std::string>& expected) {
  DamageOutcome outcome;
  FileListPackage package(bytes.data(), static_cast<uint32_t>(bytes.size()));
  PackageEntryList entries;
  outcome.listed = package.ListEntries(&entries);
  if (!outcome.listed) return outcome;
  for (const PackageEntry& e : entries) {
    if (e.IsDirectory()) continue;
    std::string data;
    const PackageReadResult result = testing::EntryBytes(&package, e, &data);
    if (result == PackageReadResult::kDamaged) {
      ++outcome.damaged;
      // The last piece is never handed on: a damaged file's data stay short.
      EXPECT_LT(data.size(), e.size == 0 ? 1 : e.size) << e.path;
    } else if (result != PackageReadResult::kOk || expected.at(e.path) != data) {
      ++outcome.wrong;
    }
  }
  return outcome;
}

// Flips one byte at a time, every `step` bytes through the frames, and reads every file
// each time: nearly every flip must be reported (one in a frame's unused bits may change
// nothing), and none handed on.
void ExpectFlipsReported(const std::vector<uint8_t>& good,
                         const std::map<std::wstring, std::string>& expected, uint32_t step) {
  FileListPackage reader(good.data(), static_cast<uint32_t>(good.size()));
  PackageEntryList entries;
  ASSERT_TRUE(reader.ListEntries(&entries));
  uint32_t framesEnd = 0;
  for (const SolidBlock& b : reader.blocks()) framesEnd = std::max(framesEnd, b.offset + b.compressedSize);
  int reported = 0;
  int tried = 0;
  for (uint32_t at = 0; at < framesEnd; at += step) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0x20;
    const DamageOutcome outcome = ReadAll(bytes, expected);
    ASSERT_TRUE(outcome.listed);  // the index lies elsewhere
    EXPECT_EQ(0, outcome.wrong) << "byte " << at;
    reported += outcome.damaged > 0;
    ++tried;
  }
  EXPECT_GT(reported, tried * 9 / 10);
}

TEST(SolidPackageTest, EveryFlippedByteInTheFramesIsReportedNeverDelivered) {
  const N tree = MixedTree();
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  ExpectFlipsReported(testing::BuildSolidPackage(tree, 8192), expected, 1);
}

TEST(SolidPackageTest, EveryFlippedByteOfAPlainFileOrItsChecksumIsReportedNeverDelivered) {
  // Plain files: all of a stored package's, and those of a compressed one that do not
  // compress. A file of several pieces shows that its last piece is held back.
  std::string noise(3 * kPackageWriteChunk + 17, '\0');
  uint32_t state = 12345;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  N start = N::File("small.txt", "read as the setup starts");
  start.plain = true;
  const N tree = N::Directory(
      "", {N::Directory("PackageFiles", {N::File("noise.bin", noise), N::File("empty.txt", ""), start})});
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "stored");
    const std::vector<uint8_t> good =
        compressed ? testing::BuildSolidPackage(tree) : testing::BuildPackage(tree);
    FileListPackage reader(good.data(), static_cast<uint32_t>(good.size()));
    PackageEntryList entries;
    ASSERT_TRUE(reader.ListEntries(&entries));
    for (const PackageEntry& e : entries) {
      SCOPED_TRACE(testing::ToUtf8(e.path));
      ASSERT_TRUE(e.checked);
      std::vector<uint32_t> positions = {e.offset + e.size, e.offset + e.size + 3};
      if (e.size) positions.insert(positions.end(), {e.offset, e.offset + e.size / 2, e.offset + e.size - 1});
      for (const uint32_t at : positions) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x01;
        FileListPackage damaged(bytes.data(), static_cast<uint32_t>(bytes.size()));
        PackageEntryList listed;
        ASSERT_TRUE(damaged.ListEntries(&listed));
        for (const PackageEntry& other : listed) {
          std::string data;
          const PackageReadResult result = testing::EntryBytes(&damaged, other, &data);
          if (other.path != e.path) {
            EXPECT_EQ(PackageReadResult::kOk, result) << "byte " << at;
            continue;
          }
          EXPECT_EQ(PackageReadResult::kDamaged, result) << "byte " << at;
          EXPECT_LT(data.size(), e.size == 0 ? 1 : e.size) << "byte " << at;
        }
      }
    }
  }
}

TEST(SolidPackageTest, FramesCutShortOrIndexFieldsOutOfRangeAreRefused) {
  const N tree = MixedTree();
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  const std::vector<uint8_t> good = testing::BuildSolidPackage(tree, 8192);
  const uint32_t length = static_cast<uint32_t>(good.size());
  FileListPackage reader(good.data(), length);
  PackageEntryList entries;
  ASSERT_TRUE(reader.ListEntries(&entries));
  const uint32_t blockCount = static_cast<uint32_t>(reader.blocks().size());
  // The block table sits under its count, the marker and the marker's length.
  const uint32_t countAt = length - 4 - kSolidPackageMarkerLength - 4;
  const uint32_t tableAt = countAt - blockCount * kSolidBlockRecordBytes;
  const PackageEntry* solidFile = nullptr;
  for (const PackageEntry& e : entries) {
    if (e.solid && e.block == 0) solidFile = &e;
  }
  ASSERT_NE(nullptr, solidFile);

  struct Case {
    const char* name;
    uint32_t at;
    uint32_t value;
    bool listed;  // the damage shows only when the data are read
  };
  const SolidBlock& first = reader.blocks()[0];
  const Case cases[] = {
      {"frame cut short", tableAt + 4, first.compressedSize / 2, true},
      {"frame longer than written", tableAt + 4, first.compressedSize + 1, true},
      {"fewer decompressed bytes declared", tableAt + 8, first.size - 1, true},
      {"more decompressed bytes declared", tableAt + 8, first.size + 1, true},
      {"frame beyond the table", tableAt, tableAt, false},
      {"empty frame", tableAt + 4, 0, false},
      {"block count beyond the table", countAt, 0x10000000, false},
      {"locator names a missing block", solidFile->offset, blockCount, false},
      {"locator beyond its block", solidFile->offset + 4, first.size, false},
  };
  for (const Case& c : cases) {
    testing::PackageBytes bytes(good);
    bytes.PutU32(c.at, c.value);
    const DamageOutcome outcome = ReadAll(bytes.bytes(), expected);
    EXPECT_EQ(c.listed, outcome.listed) << c.name;
    EXPECT_EQ(0, outcome.wrong) << c.name;
    if (outcome.listed) {
      EXPECT_GT(outcome.damaged, 0) << c.name;
    }
  }
  // Cut short at the end: no trailer, no package.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(ReadAll(cut, expected).listed);
}

// Streams longer than a piece are decompressed ahead on the reader's own thread: reads in
// any order, a sink that stops midway, damage found there and a reader that goes away
// mid-stream must all behave as on the caller's thread.
TEST(SolidPackageTest, LongStreamsReadAheadAndStopCleanly) {
  std::vector<N> children;
  for (int i = 0; i < 6; ++i) {
    children.push_back(N::File("big" + std::to_string(i), Text(1300000 + i * 1000, i)));
  }
  children.push_back(N::File("small", Text(5000, 9)));
  const N tree = N::Directory("", {N::Directory("PackageFiles", children)});
  std::map<std::wstring, std::string> expected;
  Files(tree, L"", &expected);
  const std::vector<uint8_t> good = testing::BuildSolidPackage(tree, 3u << 20);
  ASSERT_FALSE(good.empty());
  {
    FileListPackage package(good.data(), static_cast<uint32_t>(good.size()));
    PackageEntryList entries;
    ASSERT_TRUE(package.ListEntries(&entries));
    ASSERT_GT(package.blocks().size(), 2u);
    std::vector<const PackageEntry*> files;
    for (const PackageEntry& e : entries) {
      if (!e.IsDirectory()) files.push_back(&e);
    }
    std::vector<std::vector<const PackageEntry*>> orders = {files, files, files};
    std::reverse(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(5));
    for (const auto& order : orders) {
      for (const PackageEntry* e : order) {
        std::string data;
        ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, *e, &data)) << e->path;
        EXPECT_TRUE(data == expected[e->path]) << e->path;
      }
    }
    // Refused halfway: the read stops there, and the same file reads whole next.
    const PackageEntry& big = **std::max_element(
        files.begin(), files.end(), [](auto* a, auto* b) { return a->size < b->size; });
    size_t seen = 0;
    EXPECT_EQ(PackageReadResult::kStopped,
              package.StreamEntryData(big, [&](const uint8_t*, size_t count) {
                seen += count;
                return seen < big.size / 2;
              }));
    std::string data;
    ASSERT_EQ(PackageReadResult::kOk, testing::EntryBytes(&package, big, &data));
    EXPECT_TRUE(data == expected[big.path]);
    // Part of a file read, then the package goes away with the stream still running.
    seen = 0;
    package.StreamEntryData(big, [&](const uint8_t*, size_t count) {
      seen += count;
      return seen < big.size * 3 / 4;
    });
  }
  // Flipped bytes all over the frames: reported by the files that hold them, never handed
  // on, whichever thread found them.
  ExpectFlipsReported(good, expected, 1 + static_cast<uint32_t>(good.size()) / 64);
}

TEST(SolidPackageTest, NamesAreCheckedBeforeCompressionAndStoreWritesThePlainFormat) {
  PackageOptions options;
  options.compress = true;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(PackageWriter::Build(N::Directory("", {N::File("a/b", "x")}), options, &bytes,
                                    &error));
  EXPECT_NE(std::string::npos, error.find("a/b"));
  EXPECT_TRUE(bytes.empty());

  // Without compression: today's format, byte for byte what the plain writer makes.
  options.compress = false;
  ASSERT_TRUE(PackageWriter::Build(MixedTree(), options, &bytes, &error));
  EXPECT_EQ(testing::BuildPackage(MixedTree()), bytes);
  EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 4 - kPackageMarkerLength, kPackageMarker,
                           kPackageMarkerLength));
}

}  // namespace
}  // namespace zelvane
