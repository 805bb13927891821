// The Zstandard frames the package writer puts in a solid package, read with the library's own
// frame functions: each block is exactly one frame that states its decompressed size and
// carries the content checksum, at the ordinary levels and at the release levels (whose
// frames the library's workers write).
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/FileListPackage.h"
#include "package/PackageBytes.h"
#include "package/PackageWriter.h"

namespace zelvane {
namespace {

using N = PackageNode;

// Text that compresses well, different for every seed.
std::string Text(size_t size, int seed) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i * 31 + seed) + " of the installed file\r\n";
  }
  text.resize(size);
  return text;
}

TEST(SolidFrameTest, EveryBlockIsOneFrameWithItsContentSizeAndChecksum) {
  std::vector<N> files;
  for (int i = 0; i < 6; ++i) files.push_back(N::File("f" + std::to_string(i), Text(50000, i)));
  const N tree = N::Directory("", {N::Directory("PackageFiles", files)});
  struct Case {
    int level;
    uint32_t blockBytes;
  };
  for (const Case& c : {Case{1, 65536}, Case{9, 65536}, Case{kSolidReleaseLevel, 0}}) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const std::vector<uint8_t> bytes = testing::BuildSolidPackage(tree, c.blockBytes, c.level);
    ASSERT_FALSE(bytes.empty());
    FileListPackage package(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PackageEntryList entries;
    ASSERT_TRUE(package.ListEntries(&entries));
    ASSERT_FALSE(package.blocks().empty());
    if (c.blockBytes) EXPECT_GT(package.blocks().size(), 2u);
    for (const SolidBlock& block : package.blocks()) {
      ASSERT_LE(uint64_t(block.offset) + block.compressedSize, bytes.size());
      const uint8_t* frame = bytes.data() + block.offset;
      EXPECT_EQ(block.compressedSize, ZSTD_findFrameCompressedSize(frame, block.compressedSize))
          << "the block's bytes are one whole frame";
      EXPECT_EQ(uint64_t(block.size), ZSTD_getFrameContentSize(frame, block.compressedSize))
          << "the frame must state its decompressed size";
      ZSTD_frameHeader header;
      ASSERT_EQ(0u, ZSTD_getFrameHeader(&header, frame, block.compressedSize));
      EXPECT_EQ(ZSTD_frame, header.frameType);
      EXPECT_EQ(1u, header.checksumFlag) << "the frame must carry its content checksum";

      // The checksum is the one of the content: the library refuses the frame with its last
      // byte (the checksum's) changed, and takes it as written.
      std::vector<uint8_t> out(block.size + 1);
      EXPECT_EQ(size_t(block.size), ZSTD_decompress(out.data(), out.size(), frame,
                                                     block.compressedSize));
      std::vector<uint8_t> damaged(frame, frame + block.compressedSize);
      damaged.back() ^= 0x01;
      const size_t result = ZSTD_decompress(out.data(), out.size(), damaged.data(), damaged.size());
      ASSERT_TRUE(ZSTD_isError(result));
      EXPECT_EQ(ZSTD_error_checksum_wrong, ZSTD_getErrorCode(result)) << ZSTD_getErrorName(result);
    }
  }
}

}  // namespace
}  // namespace zelvane
