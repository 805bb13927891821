/*
 * Checks that a package built by PackageWriter lists back as exactly the tree it came from: the
 * same paths, directory flags and file bytes, in the reader's order. ExpectRoundTrip builds the
 * bytes and lists them through ListedRecords. It then compares the result against ExpectedRecords,
 * which derives the listing from the tree alone. The other tests cover the exact bytes of an empty
 * root, refusal of bad names and of trees that are too deep (the output is left empty), seeded
 * random trees, and reading the index through 64 KiB windows of a streamed source.
 */
#include "package/PackageWriter.h"

#include <gtest/gtest.h>

#include <random>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

// One listed entry, compared field by field; data stays empty for directories.
struct Record {
  std::wstring path;
  bool directory;
  std::string data;
  bool operator==(const Record& o) const {
    return path == o.path && directory == o.directory && data == o.data;
  }
};

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// What the reader must list for a tree: depth first, each directory's children last
// stored first, empty directories with a trailing backslash.
void ExpectedRecords(const PackageNode& directory, const std::wstring& path, bool atRoot,
                     std::vector<Record>* out) {
  for (auto it = directory.children.rbegin(); it != directory.children.rend(); ++it) {
    // A directory is joined with one backslash unless its parent's path ends in one.
    std::wstring childPath;
    if (atRoot && !it->directory) {
      childPath = Widen(it->name);
    } else if (it->directory && !path.empty() && path.back() == L'\\') {
      childPath = path + Widen(it->name);
    } else {
      childPath = path + L"\\" + Widen(it->name);
    }
    if (!it->directory) {
      out->push_back({childPath, false, it->data});
    } else if (it->children.empty()) {
      out->push_back({childPath + L"\\", true, ""});
    } else {
      ExpectedRecords(*it, childPath, false, out);
    }
  }
}

std::vector<Record> ListedRecords(const std::vector<uint8_t>& bytes, bool* ok) {
  PackageEntryList entries;
  *ok = testing::ListPackage(bytes, &entries);
  std::vector<Record> records;
  for (const PackageEntry& e : entries) {
    std::string data;
    if (!e.IsDirectory()) {
      // File bytes are taken straight from the package buffer at the listed offset and size, so a
      // wrong offset shows up as a data mismatch.
      data.assign(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size);
    }
    records.push_back({e.path, e.IsDirectory(), data});
  }
  return records;
}

void ExpectRoundTrip(const PackageNode& root) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(PackageWriter::Build(root, &bytes, &error)) << error;
  bool ok = false;
  const std::vector<Record> listed = ListedRecords(bytes, &ok);
  ASSERT_TRUE(ok);
  std::vector<Record> expected;
  ExpectedRecords(root, L"", true, &expected);
  // Sizes are compared first so the indexed loop below stays in range of both vectors.
  ASSERT_EQ(expected.size(), listed.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::ToUtf8(expected[i].path));
    EXPECT_EQ(expected[i].path, listed[i].path);
    EXPECT_EQ(expected[i].directory, listed[i].directory);
    EXPECT_EQ(expected[i].data, listed[i].data);
  }
}

TEST(PackageWriterTest, EmptyRootIsAListingOfNothingAndTheTrailer) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(PackageWriter::Build(PackageNode::Directory(""), &bytes, nullptr));
  // An empty root must be, byte for byte, a listing of zero entries followed by the trailer.
  EXPECT_EQ(testing::PackageBytes().Listing(0, 0).Trailer().bytes(), bytes);
  ExpectRoundTrip(PackageNode::Directory(""));
}

TEST(PackageWriterTest, NestedTreesEmptyFoldersAndEmptyFilesRoundTrip) {
  // Covers files of 16384 and 16385 bytes, an empty file, empty folders (including a nested one)
  // and an unnamed directory, all in one tree.
  ExpectRoundTrip(PackageNode::Directory(
      "", {PackageNode::Directory(
              "PackageFiles",
              {PackageNode::File("SetupScript.xml", "<?xml version=\"1.0\"?><Setup/>"),
               PackageNode::File("empty.dat", ""),
               PackageNode::Directory("EmptyDir"),
               PackageNode::Directory("bin", {PackageNode::File("tool.exe", std::string(16384, 'x')),
                                              PackageNode::File("big.bin", std::string(16385, 'y')),
                                              PackageNode::Directory("sub", {PackageNode::Directory(
                                                                                "inner")})}),
               PackageNode::Directory("", {PackageNode::File("unnamed-dir-child", "c"),
                                           PackageNode::Directory("in-unnamed", {PackageNode::File("f", "g")})})}),
          PackageNode::File("root.txt", "at the root")}));
}

TEST(PackageWriterTest, NamesOf259BytesRoundTripAtEveryLevel) {
  // 259 bytes is the longest accepted name; the refusal test shows 260 is rejected.
  const std::string a(259, 'a');
  const std::string b(259, 'b');
  ExpectRoundTrip(PackageNode::Directory(
      "", {PackageNode::File(a, "root file"),
           PackageNode::Directory(b, {PackageNode::File(a, "nested"), PackageNode::Directory(a)})}));
}

TEST(PackageWriterTest, RefusesNamesThatBreakTheRules) {
  struct Case {
    const char* what;
    PackageNode node;
  };
  const std::vector<Case> cases = {
      {"260 bytes", PackageNode::File(std::string(260, 'n'), "")},
      {"260-byte directory", PackageNode::Directory(std::string(260, 'n'))},
      {"empty file name", PackageNode::File("", "data")},
      {"backslash", PackageNode::File("a\\b", "")},
      {"slash", PackageNode::Directory("a/b")},
      {"zero byte", PackageNode::File(std::string("a\0b", 3), "")},
      {"dot", PackageNode::Directory(".")},
      {"dot dot", PackageNode::File("..", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The output starts non-empty, so the check below shows that a refused Build clears it rather
    // than leaving it as it was.
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    // Deep inside the tree as well as at the root.
    EXPECT_FALSE(PackageWriter::Build(PackageNode::Directory("", {c.node}), &bytes, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(error.empty());
    // Passes a null error string, showing the error argument is optional even on failure.
    EXPECT_FALSE(PackageWriter::Build(
        PackageNode::Directory("", {PackageNode::Directory("d", {PackageNode::Directory("e", {c.node})})}),
        &bytes, nullptr));
  }
  // A null output vector is refused.
  EXPECT_FALSE(PackageWriter::Build(PackageNode::Directory(""), nullptr, nullptr));
}

TEST(PackageWriterTest, RefusesTreesDeeperThanTheReaderTakes) {
  PackageNode node = PackageNode::Directory("leaf");
  // Wraps the leaf in 128 directories, so with the root child the tree goes 129 levels below the
  // root; the error must mention 128.
  for (int i = 0; i < 128; ++i) node = PackageNode::Directory("d", {node});
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(PackageWriter::Build(PackageNode::Directory("", {node}), &bytes, &error));
  EXPECT_NE(std::string::npos, error.find("128"));
}

// Random trees with a fixed seed: names, depths, empty files and folders, shared names in
// different folders.
PackageNode RandomTree(std::mt19937* rng, int depth, int* budget) {
  PackageNode dir = PackageNode::Directory("d" + std::to_string((*rng)() % 1000));
  // Recursion stops below depth 5, where directories get no children.
  const int children = depth > 5 ? 0 : static_cast<int>((*rng)() % 5);
  // The budget is shared across the whole recursion and drops once per child after any subtree is
  // built, so a tree holds at most 60 children.
  for (int i = 0; i < children && *budget > 0; ++i, --*budget) {
    // Sibling names differ by letter ('a' + i), while the same name can recur in other folders.
    // For example, i = 2 and a draw giving 4 yield "ccccc.f", or "ccccc.fdir" for a directory.
    const std::string name = std::string(1 + (*rng)() % 20, static_cast<char>('a' + i)) + ".f";
    if ((*rng)() % 3 == 0) {
      PackageNode child = RandomTree(rng, depth + 1, budget);
      child.name = name + "dir";
      dir.children.push_back(std::move(child));
    } else {
      // About a third of the files are empty; the others hold up to 2999 random bytes.
      std::string data((*rng)() % 3 == 0 ? 0 : (*rng)() % 3000, '\0');
      for (char& c : data) c = static_cast<char>((*rng)());
      dir.children.push_back(PackageNode::File(name, std::move(data)));
    }
  }
  return dir;
}

TEST(PackageWriterTest, RandomTreesRoundTrip) {
  // A fixed seed makes any failing tree reproducible from its trace index.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    int budget = 60;
    ExpectRoundTrip(RandomTree(&rng, 0, &budget));
    // Stops at the first fatal failure rather than reporting all 200 trees.
    if (HasFatalFailure()) return;
  }
}

// The setup reads its index through 64 KiB windows of the executable file: the same records
// as from memory, for trees whose index spans many windows.
TEST(PackageWriterTest, IndexReadInWindowsListsTheSameAsFromMemory) {
  std::mt19937 rng(7);
  PackageNode root = PackageNode::Directory("");
  // 40 folders of 60 files, with names of roughly 100 to 250 characters, give 2400 entries, an
  // index large enough to span many windows.
  for (int folder = 0; folder < 40; ++folder) {
    PackageNode dir = PackageNode::Directory("folder" + std::to_string(folder));
    for (int file = 0; file < 60; ++file) {
      dir.children.push_back(PackageNode::File(std::string(100 + rng() % 150, 'f') + std::to_string(file),
                                               std::string(rng() % 5000, 'x')));
    }
    root.children.push_back(std::move(dir));
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(PackageWriter::Build(root, &bytes, nullptr));
  PackageEntryList direct;
  ASSERT_TRUE(testing::ListPackage(bytes, &direct));
  testing::StreamedPackageSource source(bytes);
  PackageEntryList windowed;
  ASSERT_TRUE(FileListPackage(&source).ListEntries(&windowed));
  ASSERT_EQ(direct.size(), windowed.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    EXPECT_EQ(direct[i].path, windowed[i].path);
    EXPECT_EQ(direct[i].offset, windowed[i].offset);
    EXPECT_EQ(direct[i].size, windowed[i].size);
  }
  // No single read from the source may exceed one 64 KiB window.
  EXPECT_LE(source.largestRead, 65536u);
  // Windows, not one read per field: far fewer reads than index entries.
  EXPECT_LT(source.reads, direct.size() / 4);
}

}  // namespace
}  // namespace zelvane
