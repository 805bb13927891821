// Exit codes of zelvane-build. Values never change meaning; new ones are appended.
#pragma once

namespace zelvane::build {

enum class BuildExitCode : int {
  kOk = 0,               // the installer was written (or, with --check, the script is sound)
  kScriptFaults = 1,     // SetupScript.xml has faults; nothing was written
  kUsage = 2,            // the command line is wrong
  kInputUnreadable = 3,  // the product folder, its script or the setup template cannot be read
  kPackageFailed = 4,    // the product folder cannot be made into a package
  kOutputFailed = 5,     // the installer cannot be written; nothing was left behind
  kIconFaulty = 6,       // the --icon file cannot be read or is not an icon; nothing written
  kSignNotRun = 7,       // the --sign command could not be started, or left no installer
  // A --sign command that fails ends the builder with the command's own exit code.
};

}  // namespace zelvane::build
