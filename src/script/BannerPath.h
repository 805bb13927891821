// Where the setup dialog finds its banner picture: a file of the package's payload, relative
// to the extraction folder (RunSession::PackageFolder). A script names it with the optional
// Banner value (kKeyBanner) of SetupInfo ($(srcroot)PackageFiles\...), BMP or PNG; without that
// value the fixed path below serves, so older scripts keep their banner. The installer
// builder checks a product folder for the same file, so both read the rules from here.
#pragma once

#include <string>

namespace zelvane {

// The banner when the script names none. The name ends in .bmp, so the dialog loads it as a
// Windows bitmap.
constexpr wchar_t kBannerPath[] =
    L"PackageFiles\\ProgramFiles(x86)\\Holbrenn\\Marvick\\Res\\Logo_Long.bmp";

// The banner's path relative to the extraction folder. defined: whether the script has a
// "Banner" value; value: that value expanded; packageFolder: the extraction folder. Empty
// (no banner) when the value names no file below the folder or climbs out of it with "..".
std::wstring BannerFileFor(bool defined, const std::wstring& value,
                           const std::wstring& packageFolder);

}  // namespace zelvane
