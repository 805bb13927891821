// A product of mixed files built compressed (the builder's default), stored (--store), and
// damaged, installed and uninstalled under Wine with the benchmark's setup script: the
// installed tree is the product byte for byte, and a damaged installer fails without
// leaving a torn file.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ExampleSupport.h"
#include "package/FileListPackage.h"
#include "support/DiskTree.h"
#include "support/TestSupport.h"
#include "zelvane-build/EmbeddedPackage.h"

namespace zelvane::testing {
namespace {

constexpr wchar_t kProductFolderName[] = L"BenchPayload";

std::wstring InstallFolder() { return Folder(CSIDL_PROGRAM_FILES) + L"\\" + kProductFolderName; }

std::string Words(size_t size, uint32_t seed) {
  static const char* words[] = {"setup ", "product ", "install\r\n", "zelvane ", "block ",
                                "window ", "frame ",   "checksum ",  "version ", "folder "};
  std::mt19937 rng(seed);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) text += words[rng() % 10];
  text.resize(size);
  return text;
}

std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t v = rng();
    std::memcpy(&bytes[i], &v, 4);
  }
  return bytes;
}

class CompressedProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    product_ = temp_ / L"product";
    payload_ = product_ + L"\\PackageFiles\\payload";
    ASSERT_TRUE(CreateDirectoryW(product_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((product_ + L"\\PackageFiles").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(payload_.c_str(), nullptr));
    std::string script;
    ASSERT_TRUE(ReadBytes(TestDataDir() + L"\\..\\scripts\\bench\\SetupScript.xml", &script));
    ASSERT_TRUE(WriteBytes(product_ + L"\\PackageFiles\\SetupScript.xml", script));
    RemoveTree(InstallFolder());
  }
  void TearDown() override { RemoveTree(InstallFolder()); }

  void Put(const std::wstring& relative, const std::string& bytes) {
    const std::wstring path = payload_ + L"\\" + relative;
    const std::wstring parent = path.substr(0, path.rfind(L'\\'));
    SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(path, bytes)) << ToUtf8(path);
  }

  // The installer of the product folder as it stands; the builder's exit code.
  int Build(const std::wstring& installer, const std::wstring& options = L"") {
    const std::wstring builder = HelperPath(L"..\\tools\\zelvane-build.exe");
    const std::wstring setup = HelperPath(L"..\\src\\app\\setup.exe");
    return RunProgram(builder, options + L" \"" + product_ + L"\" \"" + setup + L"\" \"" +
                                   installer + L"\"",
                      600000);
  }

  TempDir temp_;
  std::wstring product_;
  std::wstring payload_;
};

TEST_F(CompressedProduct, MixedFilesInstallByteForByteCompressedAndStoredAndUninstall) {
  // Text, program files, data that do not compress, empty files, and one large file.
  Put(L"readme.txt", Words(20000, 1));
  Put(L"docs\\guide\\manual.txt", Words(400000, 2));
  Put(L"docs\\empty.txt", "");
  Put(L"media\\video.bin", Noise(3 << 20, 3));
  Put(L"media\\empty.dat", "");
  for (const wchar_t* dll : {L"kernelbase.dll", L"user32.dll", L"ole32.dll", L"shell32.dll"}) {
    std::string bytes;
    ASSERT_TRUE(ReadBytes(Folder(CSIDL_SYSTEM) + L"\\" + dll, &bytes));
    Put(std::wstring(L"bin\\") + dll, bytes);
  }
  std::string large = Words(300u << 20, 4);
  // Stretches of noise, so that not every block compresses alike.
  for (size_t at = 0; at + (1 << 20) < large.size(); at += 37u << 20) {
    const std::string noise = Noise(1 << 20, static_cast<uint32_t>(at));
    large.replace(at, noise.size(), noise);
  }
  Put(L"data\\large.bin", large);
  large.clear();
  large.shrink_to_fit();
  const DiskTree product = Snapshot(payload_);

  for (const wchar_t* options : {L"", L"--store"}) {
    SCOPED_TRACE(*options ? "stored" : "compressed");
    const std::wstring installer = temp_ / L"setup.exe";
    ASSERT_EQ(0, Build(installer, options));
    if (!*options) {
      // Compressed, and smaller than the product by far.
      WIN32_FILE_ATTRIBUTE_DATA data;
      ASSERT_TRUE(GetFileAttributesExW(installer.c_str(), GetFileExInfoStandard, &data));
      EXPECT_LT(data.nFileSizeLow, 150u << 20);
      EXPECT_EQ(0u, data.nFileSizeHigh);
    }
    ASSERT_EQ(0, RunProgram(installer, L"/S", 600000));
    DiskTree installed = Snapshot(InstallFolder());
    ASSERT_EQ(1u, installed.erase(L"Uninstall.exe"));
    EXPECT_TRUE(installed == product) << "the installed tree differs from the product";
    installed.clear();
    ASSERT_EQ(0, RunProgram(InstallFolder() + L"\\Uninstall.exe", L"/VERYSILENT", 600000));
    // The uninstaller's copy ends after it: give it a moment to remove the folder's last file.
    for (int i = 0; i < 100 && DirectoryExists(InstallFolder()); ++i) Sleep(100);
    EXPECT_FALSE(DirectoryExists(InstallFolder()));
  }
}

// The position of a package's first block in the installer file: its frame starts the
// package, which the builder embeds unchanged.
size_t FirstFrameInFile(const std::string& installer, const std::vector<uint8_t>& package) {
  const std::string head(reinterpret_cast<const char*>(package.data()), 64);
  return installer.find(head);
}

TEST_F(CompressedProduct, ADamagedInstallerFailsAndLeavesEveryInstalledFileWhole) {
  for (int i = 0; i < 6; ++i) Put(L"lib\\part" + std::to_wstring(i) + L".txt", Words(300000, i));
  const std::wstring installer = temp_ / L"setup.exe";
  ASSERT_EQ(0, Build(installer));
  ASSERT_EQ(0, RunProgram(installer, L"/S", 600000));
  const DiskTree before = Snapshot(InstallFolder());

  // A second version, every file changed, with one byte flipped inside its compressed data.
  for (int i = 0; i < 6; ++i) Put(L"lib\\part" + std::to_wstring(i) + L".txt", Words(300000, 10 + i));
  const DiskTree after = Snapshot(payload_);
  const std::wstring damaged = temp_ / L"damaged.exe";
  ASSERT_EQ(0, Build(damaged));
  std::vector<uint8_t> package;
  ASSERT_TRUE(build::ReadEmbeddedPackage(damaged, &package));
  FileListPackage reader(package.data(), static_cast<uint32_t>(package.size()));
  PackageEntryList entries;
  ASSERT_TRUE(reader.ListEntries(&entries));
  ASSERT_TRUE(reader.solid());
  std::string bytes;
  ASSERT_TRUE(ReadBytes(damaged, &bytes));
  const size_t frame = FirstFrameInFile(bytes, package);
  ASSERT_NE(std::string::npos, frame);
  bytes[frame + reader.blocks()[0].compressedSize / 2] ^= 0x10;
  ASSERT_TRUE(WriteBytes(damaged, bytes));

  EXPECT_EQ(1603, RunProgram(damaged, L"/S", 600000));
  // Each file is the old one or the new one, whole; the damaged one is still the old.
  const DiskTree installed = Snapshot(InstallFolder());
  ASSERT_EQ(before.size(), installed.size());
  int old = 0;
  for (const auto& item : installed) {
    if (item.first == L"Uninstall.exe") continue;
    const auto was = before.find(item.first);
    const auto now = after.find(L"lib\\" + item.first.substr(item.first.rfind(L'\\') + 1));
    ASSERT_NE(before.end(), was);
    const bool isOld = item.second == was->second;
    const bool isNew = now != after.end() && item.second == now->second;
    EXPECT_TRUE(isOld || isNew) << ToUtf8(item.first) << " is torn";
    old += isOld;
  }
  EXPECT_GT(old, 0);
  for (const auto& item : installed) {
    EXPECT_EQ(std::wstring::npos, item.first.find(L"~zlvnew")) << ToUtf8(item.first);
  }

  // Cut short: the installer ends inside its package; nothing changes either.
  bytes.resize(frame + reader.blocks()[0].compressedSize / 2);
  ASSERT_TRUE(WriteBytes(damaged, bytes));
  EXPECT_NE(0, RunProgram(damaged, L"/S", 600000));
  EXPECT_TRUE(Snapshot(InstallFolder()) == installed);
}

}  // namespace
}  // namespace zelvane::testing
