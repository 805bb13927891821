// The banner picture a script names: a file of PackageFiles that decodes as a BMP or PNG
// picture the dialog can show.
#include "zelvane-build/ScriptCheckRun.h"

#include <cstring>
#include "app/BannerGeometry.h"
#include "script/BannerPath.h"
#include "app/BitmapFile.h"
#include "app/PngImage.h"
#include "package/PackageLayout.h"
#include "platform/PlatformServices.h"
#include "script/ScriptKeys.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"

namespace zelvane::build::check {

// Runs once per language that defines Banner, and needs Expand to have run because it reads
// expanded_. It turns the value into components below the extraction folder, requires the first
// component to be PackageFiles, and records the joined path in bannerFiles_. When a product folder
// is set, it then reads that file and accepts only a BMP within the size limit or a PNG that
// decodes and whose name ends in png.
void CheckRun::CheckBanner() {
  for (size_t i = 0; i < kLanguageCount; ++i) {
    auto found = definitions_[i].find(kKeyBanner);
    if (found == definitions_[i].end()) continue;
    const uint32_t line = found->second.line;
    // The expanded value, as the dialog reads it.
    std::string value = found->second.text;
    // When the language expanded, the expanded document's value replaces the raw text, and a
    // failed lookup or conversion skips the language silently. Without an expanded document, a raw
    // value with "$(" anywhere other than a leading "$(srcroot)" is skipped.
    if (expanded_[i].document) {
      DualString expanded;
      if (expanded_[i].document->GetString(kKeyBanner, &expanded) != SETUP_OK) continue;
      if (!ToMultiByte(expanded.Wide(), codePage_, &value)) continue;
    } else if (value.find("$(") != std::string::npos && value.compare(0, 10, "$(srcroot)") != 0) {
      continue;  // the reference fault is reported already
    }
    const size_t rootLength = std::strlen(kNeutralSourceRoot);
    std::string rest;
    // Two prefixes are accepted: the neutral root that an expanded $(srcroot) becomes, or the
    // literal ten-character "$(srcroot)" left in a raw value; for example
    // "$(srcroot)PackageFiles\b.png" leaves rest "PackageFiles\b.png".
    if (value.compare(0, rootLength, kNeutralSourceRoot) == 0) {
      rest = value.substr(rootLength);
    } else if (value.compare(0, 10, "$(srcroot)") == 0) {
      rest = value.substr(10);
    } else {
      Error(line, "Banner \"" + Show(value.c_str()) +
                      "\" is not a file of the package: name it as $(srcroot)PackageFiles\\...");
      continue;
    }
    const std::string shown = "Banner $(srcroot)" + Show(rest.c_str());
    std::wstring relative;
    ToWide(rest.c_str(), codePage_, &relative);
    ResolvedPath resolved;
    const bool inside = ResolveBelowRoot(relative, &resolved);
    const std::wstring packageFolder = kPackageFolder;
    // Any ".." in the text is refused even when resolution stays inside the root, and the first
    // component must equal PackageFiles ignoring ASCII case.
    if (!inside || relative.find(L"..") != std::wstring::npos ||
        resolved.components.empty() ||
        !SameNameIgnoringCase(resolved.components.front(), packageFolder)) {
      Error(line, shown + " is outside PackageFiles, the only folder the package holds");
      continue;
    }
    std::wstring below;
    // The path is recorded before the product folder is consulted, so it is kept even without a
    // product folder or when the file later proves faulty.
    for (const std::wstring& component : resolved.components) {
      below += (below.empty() ? L"" : L"\\") + component;
    }
    bannerFiles_.push_back(below);
    if (productFolder_.empty()) continue;
    std::wstring path;
    const HostPathKind kind = KindBelow(productFolder_, resolved, &path);
    if (kind == HostPathKind::Missing) {
      Error(line, shown + " is not in the product folder");
      continue;
    }
    if (kind == HostPathKind::Folder) {
      Error(line, shown + " is a folder, not a picture");
      continue;
    }
    std::string text;
    HostReadFile(path, &text);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const std::wstring& name = resolved.components.back();
    // Only the last three characters are compared, so "b.PNG" and "bpng" both count as PNG names.
    const bool pngName =
        name.size() >= 3 && SameNameIgnoringCase(name.substr(name.size() - 3), L"png");
    // The setup draws no banner beyond the limit (its memory is a 32-bit process's).
    auto tooLarge = [&](long long width, long long height) {
      // Returns true after reporting when BannerSizeAllowed refuses the size, so a caller can stop
      // at that fault.
      if (BannerSizeAllowed(width, height)) return false;
      Error(line, shown + " is " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels: the dialog shows no banner wider or taller than " +
                      std::to_string(kMaxBannerSide) + " pixels");
      return true;
    };
    BitmapFileInfo bitmap;
    // A readable BMP ends this language's checks whether or not it was too large; a BMP's name is
    // never checked.
    if (ReadBitmapFile(bytes.data(), bytes.size(), &bitmap)) {
      tooLarge(bitmap.width, bitmap.height);
      continue;
    }
    uint32_t pngWidth = 0, pngHeight = 0;
    // A PNG whose header reads as too large stops here without a full decode; a size that is
    // allowed or unreadable leaves the decision to the decode below.
    if (ReadPngSize(bytes.data(), bytes.size(), &pngWidth, &pngHeight) &&
        tooLarge(pngWidth, pngHeight)) {
      continue;
    }
    PngImage png;
    if (png.Decode(bytes.data(), bytes.size())) {
      // A decoded PNG can fail only on its name.
      if (!pngName) {
        Error(line, shown + " is a PNG picture, but its name does not end in .png: the setup "
                            "would load it as a Windows bitmap and show no banner");
      }
      continue;
    }
    Error(line, shown + " does not decode as a BMP or PNG picture");
  }
}

}  // namespace zelvane::build::check
