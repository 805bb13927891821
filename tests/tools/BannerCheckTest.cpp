// The builder's check of a script's Banner value: the named file must be in the product's
// PackageFiles and decode as a BMP or PNG picture (a PNG by a name ending in .png), or the
// build stops with a fault on the value's line. With a Banner value the fixed banner path
// no longer matters, and nothing needs to install the file.
#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "engine/ActionFactory.h"
#include "engine/SetupAction.h"
#include "support/BitmapBytes.h"
#include "support/TestSupport.h"
#include "zelvane-build/InstallerBuilder.h"
#include "zelvane-build/ScriptChecker.h"

namespace zelvane::build {
namespace {

using testing::BaseScript;
using testing::EditedScript;

// The base script's action type: a Src and nothing else.
class ProbeAction : public SetupAction {
 public:
  // Registered as "Probe" in SetUp, so the checker can read the base script's action through
  // factory_.
  explicit ProbeAction(ScriptNode* element) : SetupAction(element) {}
  SetupResult Describe(ScriptNode* root, SetupContext*, DualString* description) override {
    // The Src value read by ReadAttributes stands in for $[src] in the description.
    return DescribeWith(root, description, {{L"$[src]", &source_}});
  }
  SetupResult Execute(SetupContext*) override { return Load(0); }

 protected:
  SetupResult ReadAttributes() override { return RequiredAttribute("Src", &source_); }

 private:
  DualString source_;
};

SetupAction* CreateProbeAction(ScriptNode* element) { return new ProbeAction(element); }

// A grey PNG file of the given size.
std::string GreyPng(uint32_t width, uint32_t height) {
  // libpng's simplified write API, with an 8-bit grey pixel format.
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = width;
  header.height = height;
  header.format = PNG_FORMAT_GRAY;
  // One byte per pixel, all mid grey: 4096 x 2 needs 8192 bytes, 8192 x 8192 needs 64 MiB.
  const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0x80);
  png_alloc_size_t size = 0;
  // With a null buffer the call only measures and stores the needed size; the second call writes
  // into a buffer of that size, and the resize keeps the bytes actually written. Any failure gives
  // an empty file, which then shows up as a failed case.
  if (!png_image_write_to_memory(&header, nullptr, &size, 0, pixels.data(), 0, nullptr)) return "";
  std::string file(size, '\0');
  if (!png_image_write_to_memory(&header, &file[0], &size, 0, pixels.data(), 0, nullptr)) return "";
  file.resize(size);
  return file;
}

// The Banner value goes on line 9, right after InstallDir.
std::string WithBanner(const std::string& value) {
  // The closing SetupInfo tag is replaced by the Banner element followed by that tag, so the lines
  // before it keep their numbers.
  return EditedScript(BaseScript(), {{"  </SetupInfo>", "  <Banner>" + value + "</Banner>\n  </SetupInfo>"}});
}

class BannerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any Check or build, which read the script's actions through factory_.
    factory_.RegisterActionType("Probe", CreateProbeAction);
    product_ = temp_.path() + L"\\product";
    ASSERT_TRUE(testing::WriteProductFolder(product_, BaseScript()));
    const std::wstring art = product_ + L"\\PackageFiles\\Art";
    ASSERT_TRUE(CreateDirectoryW(art.c_str(), nullptr));
    std::string png;
    ASSERT_TRUE(testing::ReadBytes(testing::TestDataDir() + L"\\app\\fixtures\\rgba_3x2.png", &png));
    std::string truncated;
    ASSERT_TRUE(testing::ReadBytes(testing::TestDataDir() + L"\\app\\fixtures\\truncated.png", &truncated));
    const std::string bitmap = testing::BitmapBytes(40, 8, 200, 30, 30);
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Top.bmp", bitmap));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Top.png", png));
    // Bitmap.png and Picture.bmp have a name and content that disagree, for the extension rule: a
    // BMP under .png passes, a PNG under .bmp does not.
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Bitmap.png", bitmap));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Picture.bmp", png));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Broken.png", truncated));
    // Half a valid bitmap, so its header may read while its pixels run short.
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Cut.bmp", bitmap.substr(0, bitmap.size() / 2)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Notes.bmp", "These are notes, not a picture."));
    // In the product folder but outside PackageFiles, reached both directly and through "..".
    ASSERT_TRUE(testing::WriteBytes(product_ + L"\\Outside.bmp", bitmap));
    // At the limit of 4096 pixels on a side, and one pixel beyond it.
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Widest.png", GreyPng(4096, 2)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Wide.png", GreyPng(4097, 2)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Tall.png", GreyPng(2, 4097)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Huge.png", GreyPng(8192, 8192)));
    // A bitmap at the 4096 limit, then one row and one column beyond it.
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Tallest.bmp", testing::BitmapBytes(2, 4096, 1, 2, 3)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Tall.bmp", testing::BitmapBytes(2, 4097, 1, 2, 3)));
    ASSERT_TRUE(testing::WriteBytes(art + L"\\Wide.bmp", testing::BitmapBytes(4097, 1, 1, 2, 3)));
  }

  std::vector<ScriptFault> Check(const std::string& script) {
    return ScriptChecker(factory_, product_).Check(script);
  }

  ActionFactory factory_;
  testing::TempDir temp_;
  std::wstring product_;
};

TEST_F(BannerCheck, TheNamedFileMustBeAPictureOfThePackage) {
  const struct {
    const char* value;
    const char* fault;  // part of the message on line 9; null: sound
  } cases[] = {
      {R"($(srcroot)PackageFiles\Art\Top.bmp)", nullptr},
      {R"($(srcroot)PackageFiles\Art\Top.png)", nullptr},
      {R"($(srcroot)\packagefiles\art\TOP.PNG)", nullptr},
      // The dialog shows a bitmap named .png too.
      {R"($(srcroot)PackageFiles\Art\Bitmap.png)", nullptr},
      {R"($(srcroot)PackageFiles\Art\Picture.bmp)", "is a PNG picture, but its name does not end in .png"},
      {R"($(srcroot)PackageFiles\Art\Missing.bmp)", "is not in the product folder"},
      {R"($(srcroot)PackageFiles\Art\Broken.png)", "does not decode as a BMP or PNG picture"},
      {R"($(srcroot)PackageFiles\Art\Cut.bmp)", "does not decode as a BMP or PNG picture"},
      {R"($(srcroot)PackageFiles\Art\Notes.bmp)", "does not decode as a BMP or PNG picture"},
      {R"($(srcroot)PackageFiles\Art)", "is a folder"},
      {R"($(srcroot)Outside.bmp)", "outside PackageFiles"},
      {R"($(srcroot)PackageFiles\..\Outside.bmp)", "outside PackageFiles"},
      {R"(C:\Pictures\Top.bmp)", "is not a file of the package"},
      {R"($(srcroot)PackageFiles\Art\Widest.png)", nullptr},
      {R"($(srcroot)PackageFiles\Art\Tallest.bmp)", nullptr},
      {R"($(srcroot)PackageFiles\Art\Wide.png)", "is 4097 x 2 pixels: the dialog shows no banner wider or taller than 4096 pixels"},
      {R"($(srcroot)PackageFiles\Art\Tall.png)", "is 2 x 4097 pixels"},
      {R"($(srcroot)PackageFiles\Art\Huge.png)", "is 8192 x 8192 pixels"},
      {R"($(srcroot)PackageFiles\Art\Tall.bmp)", "is 2 x 4097 pixels"},
      {R"($(srcroot)PackageFiles\Art\Wide.bmp)", "is 4097 x 1 pixels"},
  };
  for (const auto& c : cases) {
    const std::vector<ScriptFault> faults = Check(WithBanner(c.value));
    std::string all;
    // Every fault is formatted into the message, so a failing case shows all the checker said.
    for (const ScriptFault& fault : faults) all += "\n  " + FormatFault("SetupScript.xml", fault);
    if (!c.fault) {
      EXPECT_FALSE(HasErrors(faults)) << c.value << all;
      continue;
    }
    // ASSERT leaves the loop here, so faults.front() below is never read from an empty list; only
    // the first fault is checked for the line and the fragment.
    ASSERT_TRUE(HasErrors(faults)) << c.value << all;
    EXPECT_EQ(9u, faults.front().line) << c.value << all;
    EXPECT_NE(std::string::npos, faults.front().message.find(c.fault)) << c.value << all;
  }
}

TEST_F(BannerCheck, WithABannerValueTheFixedPathIsNotAskedFor) {
  // DefinesBanner looks at the script text alone, without the product folder.
  EXPECT_FALSE(ScriptChecker::DefinesBanner(BaseScript()));
  EXPECT_TRUE(ScriptChecker::DefinesBanner(WithBanner(R"($(srcroot)PackageFiles\Art\Top.png)")));

  BuildRequest request;
  request.productFolder = product_;
  request.checkOnly = true;
  // Each call builds again from the script on disk, only checking, and returns whether any folder
  // warning mentions "no banner"; the file at the fixed banner path is never written in either
  // build.
  auto warnsNoBanner = [&] {
    const BuildReport report = BuildInstaller(request, factory_);
    EXPECT_EQ(BuildExitCode::kOk, report.code);
    for (const std::string& warning : report.folderWarnings) {
      if (warning.find("no banner") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(warnsNoBanner());
  // Rewrites the product's script so the second build reads the Banner value.
  ASSERT_TRUE(testing::WriteBytes(product_ + L"\\PackageFiles\\SetupScript.xml",
                                  WithBanner(R"($(srcroot)PackageFiles\Art\Top.png)")));
  EXPECT_FALSE(warnsNoBanner());
}

}  // namespace
}  // namespace zelvane::build
