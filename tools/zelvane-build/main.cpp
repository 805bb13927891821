// zelvane-build: the installer builder's command line.
//
//   zelvane-build [--icon <file.ico>] [--sign "<command with {file}>"]
//                 <product folder> <setup.exe template> <output.exe>
//   zelvane-build --check <product folder>
//
// Faults of the setup script go to stderr as "SetupScript.xml:<line>: <message>", one line
// each; the exit codes are those of BuildExitCode.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/ActionFactory.h"
#include "script/DualString.h"
#include "zelvane-build/InstallerBuilder.h"

namespace {

using zelvane::build::BuildExitCode;

constexpr char kUsage[] =
    "usage: zelvane-build [--icon <file.ico>] [--sign \"<command with {file}>\"]\n"
    "                     <product folder> <setup.exe template> <output.exe>\n"
    "       zelvane-build --check <product folder>\n"
    "--icon replaces the installer's icon; --sign runs the command on the finished\n"
    "installer ({file} is its path) before it takes the output's name.\n"
    "The product folder holds PackageFiles\\SetupScript.xml and the product's files below\n"
    "PackageFiles. The script is checked first; a script with faults builds nothing.\n"
    "Exit codes: 0 built (or checked), 1 script faults, 2 usage, 3 input unreadable,\n"
    "4 package cannot be made, 5 output cannot be written, 6 icon faulty, 7 signing\n"
    "command not run; a failing signing command's own exit code.\n";

void Line(FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
}

int Exit(BuildExitCode code) { return static_cast<int>(code); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  zelvane::build::BuildRequest request;
  if (!args.empty() && (args[0] == L"--help" || args[0] == L"-h" || args[0] == L"/?")) {
    std::fputs(kUsage, stdout);
    return Exit(BuildExitCode::kOk);
  }
  if (!args.empty() && args[0] == L"--check") {
    request.checkOnly = true;
    args.erase(args.begin());
  }
  while (!request.checkOnly && args.size() >= 2 && (args[0] == L"--icon" || args[0] == L"--sign")) {
    if (args[0] == L"--icon") {
      request.iconPath = args[1];
    } else {
      request.signCommand = zelvane::Utf8Of(args[1]);
      if (request.signCommand.find("{file}") == std::string::npos) {
        std::fputs("zelvane-build: the --sign command must name the file to sign as {file}\n", stderr);
        return Exit(BuildExitCode::kUsage);
      }
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != (request.checkOnly ? 1u : 3u)) {
    std::fputs(kUsage, stderr);
    return Exit(BuildExitCode::kUsage);
  }
  request.productFolder = args[0];
  if (!request.checkOnly) {
    request.templatePath = args[1];
    request.outputPath = args[2];
  }

  zelvane::ActionFactory factory;
  const zelvane::build::BuildReport report = zelvane::build::BuildInstaller(request, factory);
  for (const zelvane::build::ScriptFault& fault : report.scriptFaults) {
    Line(stderr, zelvane::build::FormatFault("SetupScript.xml", fault));
  }
  for (const std::string& warning : report.folderWarnings) Line(stderr, warning);
  if (!report.error.empty()) Line(stderr, "zelvane-build: " + report.error);

  if (report.code == BuildExitCode::kScriptFaults) {
    size_t errors = 0;
    for (const auto& fault : report.scriptFaults) errors += fault.warning ? 0 : 1;
    Line(stderr, "zelvane-build: " + std::to_string(errors) +
                     " fault(s) in SetupScript.xml; nothing was written");
  } else if (report.code == BuildExitCode::kOk) {
    const std::string what = std::to_string(report.entryCount) +
                             (report.entryCount == 1 ? " entry, " : " entries, ") +
                             std::to_string(report.packageSize) + " bytes";
    Line(stdout, request.checkOnly
                     ? "zelvane-build: SetupScript.xml has no faults (package of " + what + ")"
                     : "zelvane-build: wrote " + zelvane::Utf8Of(request.outputPath) + " (package of " +
                           what + ")");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (report.signExitCode != 0) return report.signExitCode;
  return Exit(report.code);
}
