// The setup dialog shows the banner the script names: a probe program carrying the real
// dialog and a package embedded into a copy of it paints the dialog once and reports the
// colour inside the banner. Without a Banner value the fixed path still serves.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/PackageEmbedding.h"
#include "package/PackageNode.h"
#include "package/PackageWriter.h"
#include "support/BitmapBytes.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::BitmapBytes;
using testing::TempDir;

std::wstring ProbeExe() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\')) + L"\\zl_banner_probe.exe";
}

void PutBe(std::string* bytes, uint32_t value) {
  for (int i = 3; i >= 0; --i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Chunk(std::string* png, const char* kind, const std::string& data) {
  PutBe(png, static_cast<uint32_t>(data.size()));
  const std::string body = kind + data;
  *png += body;
  PutBe(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

// A whole PNG file of one opaque colour.
std::string PngBytes(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::string header;
  PutBe(&header, static_cast<uint32_t>(width));
  PutBe(&header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < width; ++x) raw += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)};
  }
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(&png, "IHDR", header);
  Chunk(&png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), size));
  Chunk(&png, "IEND", "");
  return png;
}

std::string Script(const std::string& bannerValue) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config><SetupInfo>"
                  "<ProductCode>{5D1B3C70-0D55-4B8E-9F10-2B6C2E8A1F01}</ProductCode>"
                  "<ProductName>Banner Probe</ProductName><Publisher>Zelvane Tests</Publisher>"
                  "<Version>1.0.0.0</Version><InstallDir>C:\\BannerProbe</InstallDir>";
  if (!bannerValue.empty()) s += "<Banner>" + bannerValue + "</Banner>";
  s += "</SetupInfo><CustomString><IDS_BTN_FININSH><en_us>Finish</en_us><zh_cn>完成</zh_cn>"
       "<zh_tw>完成</zh_tw></IDS_BTN_FININSH></CustomString><ActionDescString/>"
       "<Action name=\"Insall\"/></Config>";
  return s;
}

// The colour the probe found in the banner ("RRGGBB"), or "none".
std::string ShownBanner(const TempDir& dir, const std::string& script,
                        std::vector<PackageNode> files) {
  const std::wstring exe = dir / L"probe.exe";
  EXPECT_TRUE(CopyFileW(ProbeExe().c_str(), exe.c_str(), FALSE)) << GetLastError();
  files.push_back(PackageNode::File("SetupScript.xml", script));
  const PackageNode root = PackageNode::Directory("", {PackageNode::Directory("PackageFiles", files)});
  std::vector<uint8_t> package;
  std::string error;
  EXPECT_TRUE(PackageWriter::Build(root, &package, &error)) << error;
  EXPECT_EQ(0u, EmbedPackageResource(exe.c_str(), package));
  const std::wstring out = dir / L"probe.txt";
  DeleteFileW(out.c_str());
  const HANDLE process = testing::StartProgram(exe, L"\"" + out + L"\"");
  EXPECT_NE(nullptr, process);
  if (!process) return "";
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000));
  CloseHandle(process);
  std::string line;
  testing::ReadBytes(out, &line);
  return line.compare(0, 7, "banner=") == 0 ? line.substr(7) : line;
}

PackageNode Nested(const std::vector<std::string>& folders, PackageNode file) {
  PackageNode node = std::move(file);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) node = PackageNode::Directory(*it, {node});
  return node;
}

TEST(BannerDialog, ShowsTheBannerTheScriptNamesElseTheFixedOne) {
  TempDir dir;
  // The fixed path's banner is in the package in every case, in another colour.
  const PackageNode fixedBanner =
      Nested({"ProgramFiles(x86)", "Holbrenn", "Marvick", "Res"},
             PackageNode::File("Logo_Long.bmp", BitmapBytes(60, 12, 0x20, 0x40, 0xC0)));
  // The named banners sit in a folder that no action installs.
  const PackageNode brand = PackageNode::Directory(
      "Brand", {PackageNode::File("Top.bmp", BitmapBytes(60, 12, 0xC0, 0x30, 0x20)),
                PackageNode::File("Top.png", PngBytes(60, 12, 0x30, 0xA0, 0x50))});

  EXPECT_EQ("C03020", ShownBanner(dir, Script("$(srcroot)PackageFiles\\Brand\\Top.bmp"), {fixedBanner, brand}));
  EXPECT_EQ("30A050", ShownBanner(dir, Script("$(srcroot)PackageFiles\\Brand\\Top.png"), {fixedBanner, brand}));
  EXPECT_EQ("2040C0", ShownBanner(dir, Script(""), {fixedBanner, brand}));
  // A Banner value that names nothing of the package shows no banner, not the fixed one.
  const std::string none = ShownBanner(dir, Script("$(srcroot)PackageFiles\\Brand\\Gone.png"), {fixedBanner, brand});
  EXPECT_NE("2040C0", none);
  EXPECT_NE("none", none);
}

// Pictures wider or taller than 4096 pixels are not drawn (the 32-bit setup could not hold
// a big one decoded), and the dialog is there all the same, without a banner.
TEST(BannerDialog, APictureBeyondTheSizeLimitIsNotDrawnAndTheDialogStays) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      // Shrunk into the banner, each would cover the point the probe reads.
      {"Wide.png", PngBytes(4097, 600, 0x30, 0xA0, 0x50)},
      {"Wide.bmp", BitmapBytes(4097, 600, 0xC0, 0x30, 0x20)},
      // A bitmap named .png goes to the bitmap loader after the PNG decoder: not there either.
      {"Bitmap.png", BitmapBytes(4097, 600, 0xC0, 0x30, 0x20)},
  };
  for (const auto& c : cases) {
    const std::string shown = ShownBanner(
        dir, Script(std::string("$(srcroot)PackageFiles\\Brand\\") + c.name),
        {PackageNode::Directory("Brand", {PackageNode::File(c.name, c.bytes)})});
    EXPECT_NE("30A050", shown) << c.name;
    EXPECT_NE("C03020", shown) << c.name;
    EXPECT_NE("none", shown) << c.name << ": the dialog did not stay";
    EXPECT_NE("", shown) << c.name << ": the probe ended without a word";
  }
  // At the limit the picture is drawn.
  EXPECT_EQ("30A050", ShownBanner(dir, Script("$(srcroot)PackageFiles\\Brand\\Edge.png"),
                                  {PackageNode::Directory("Brand", {PackageNode::File(
                                       "Edge.png", PngBytes(4096, 600, 0x30, 0xA0, 0x50))})}));
}

}  // namespace
}  // namespace zelvane
