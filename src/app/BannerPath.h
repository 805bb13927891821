// Where the setup dialog finds its banner picture: a file of the package's payload, relative
// to the extraction folder (SetupController::GetPackageFolder). The installer builder checks
// a product folder for the same file, so both read the name from here. The name ends in .bmp,
// so the dialog loads it as a Windows bitmap.
#pragma once

namespace zelvane {

constexpr wchar_t kBannerPath[] =
    L"PackageFiles\\ProgramFiles(x86)\\Holbrenn\\Marvick\\Res\\Logo_Long.bmp";

}  // namespace zelvane
