// InstallerBuilder: turns a product folder into an installer. The folder holds
// PackageFiles\SetupScript.xml and the product's files below PackageFiles; the builder
// checks the script (ScriptChecker), packs PackageFiles into a file-list package and embeds
// it, as resource type 256 identifier 170, into a copy of the setup executable, with a
// version resource from the script's product values and, when asked, the product's icon
// (InstallerImage: the bytes are the same whichever system the builder runs on). A signing
// command, when given, signs the part file before it takes the output's name.
//
// Changes on the machine: writes the output file only, and only when everything succeeded:
// the copy is made and filled as "<output>.part" beside the output, read back and compared,
// then renamed over the output. A failure removes the part file and leaves an existing
// output untouched. Never changes the template or the product folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ActionFactory.h"
#include "package/PackageWriter.h"
#include "zelvane-build/BuildExitCode.h"
#include "zelvane-build/ScriptChecker.h"

namespace zelvane::build {

// Level 9: within a few per cent of the highest levels' size on program files, and on
// every core faster than the deflate-based installers at their defaults.
constexpr int kDefaultCompressionLevel = 9;
inline PackageOptions DefaultPackageOptions() {
  PackageOptions options;
  options.compress = true;
  options.level = kDefaultCompressionLevel;
  return options;
}

struct BuildRequest {
  std::wstring productFolder;  // holds PackageFiles\SetupScript.xml
  std::wstring templatePath;   // the setup executable (unused with checkOnly)
  std::wstring outputPath;     // the installer to write (unused with checkOnly)
  bool checkOnly = false;      // check the script and the folder; write nothing
  // Compressed (solid) unless store; level and progress as PackageOptions takes them.
  PackageOptions package = DefaultPackageOptions();
  std::wstring iconPath;       // a .ico for the installer's icon; empty: the template's
  std::string signCommand;     // UTF-8, run on the finished installer; "{file}" names it
};

struct BuildReport {
  BuildExitCode code = BuildExitCode::kOk;
  // Not 0: the --sign command failed with this exit code (code is then kOutputFailed), and
  // the builder ends with it.
  int signExitCode = 0;
  std::vector<ScriptFault> scriptFaults;  // of SetupScript.xml, warnings included
  std::vector<std::string> folderWarnings;  // about the product folder, UTF-8, one line each
  std::string error;        // UTF-8; why the build stopped, other than script faults
  uint32_t packageSize = 0;  // bytes of the package written
  uint64_t productSize = 0;  // bytes of the product's files
  size_t entryCount = 0;     // files and empty folders in it
};

// Checks, packs and embeds as described above.
BuildReport BuildInstaller(const BuildRequest& request, const ActionFactory& factory);

}  // namespace zelvane::build
