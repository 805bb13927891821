// zelvane-build: the installer builder's command line.
//
//   zelvane-build [--level <n> | --store] [--icon <file.ico>] [--sign "<command with {file}>"]
//                 <product folder> <setup.exe template> <output.exe>
//   zelvane-build --check <product folder>
//
// Faults of the setup script go to stderr as "SetupScript.xml:<line>: <message>", one line
// each; the exit codes are those of BuildExitCode.
#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <zstd.h>

#include "engine/ActionFactory.h"
#include "script/DualString.h"
#include "zelvane-build/InstallerBuilder.h"

namespace {

using zelvane::build::BuildExitCode;

// Parses the builder's command line into a BuildRequest, runs BuildInstaller with it and prints
// the report. Options come first, read in a loop that stops at the first other argument. --help
// counts only as the first argument, --check must be first, and check mode takes no further
// options. After the build, script faults, folder warnings and any error go to stderr, and the
// summary goes to stdout. The exit code is the signing command's own when that command failed,
// otherwise the report's code.
constexpr char kUsage[] =
    "usage: zelvane-build [--level <n> | --store] [--icon <file.ico>]\n"
    "                     [--sign \"<command with {file}>\"]\n"
    "                     <product folder> <setup.exe template> <output.exe>\n"
    "       zelvane-build --check <product folder>\n"
    "--icon replaces the installer's icon; --sign runs the command on the finished\n"
    "installer ({file} is its path) before it takes the output's name.\n"
    "The product folder holds PackageFiles\\SetupScript.xml and the product's files below\n"
    "PackageFiles. The script is checked first; a script with faults builds nothing.\n"
    "The package is compressed (Zstandard, solid) at level 9 on every core; --level chooses\n"
    "1 to 22 (19 and up for release builds: slower to build, a little smaller), --store\n"
    "keeps the files uncompressed.\n"
    "Exit codes: 0 built (or checked), 1 script faults, 2 usage, 3 input unreadable,\n"
    "4 package cannot be made, 5 output cannot be written, 6 icon faulty, 7 signing\n"
    "command not run; a failing signing command's own exit code.\n";

void Line(FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
}

int Exit(BuildExitCode code) { return static_cast<int>(code); }

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

int Run(std::vector<std::wstring> args) {
  zelvane::build::BuildRequest request;
  if (!args.empty() && (args[0] == L"--help" || args[0] == L"-h" || args[0] == L"/?")) {
    std::fputs(kUsage, stdout);
    return Exit(BuildExitCode::kOk);
  }
  // After --check the options loop does not run, so an option given after it stays in args and the
  // count check below reports usage.
  if (!args.empty() && args[0] == L"--check") {
    request.checkOnly = true;
    args.erase(args.begin());
  }
  while (!request.checkOnly && !args.empty() &&
         (args[0] == L"--level" || args[0] == L"--store" || args[0] == L"--icon" ||
          args[0] == L"--sign")) {
    // --icon and --sign need a following argument; --level checks its own below.
    if ((args[0] == L"--icon" || args[0] == L"--sign") && args.size() < 2) {
      std::fputs(kUsage, stderr);
      return Exit(BuildExitCode::kUsage);
    }
    if (args[0] == L"--icon") {
      request.iconPath = args[1];
      args.erase(args.begin(), args.begin() + 2);
      continue;
    }
    if (args[0] == L"--sign") {
      request.signCommand = zelvane::Utf8FromWide(args[1]);
      // A command without {file} is refused before anything is built.
      if (request.signCommand.find("{file}") == std::string::npos) {
        std::fputs("zelvane-build: the --sign command must name the file to sign as {file}\n", stderr);
        return Exit(BuildExitCode::kUsage);
      }
      args.erase(args.begin(), args.begin() + 2);
      continue;
    }
    // --store and --level may both be given: compression stays off, and the level is still
    // recorded.
    if (args[0] == L"--store") {
      request.package.compress = false;
      args.erase(args.begin());
      continue;
    }
    wchar_t* end = nullptr;
    // The number must fill the whole argument. "9x" leaves end on 'x', and an empty argument
    // parses as 0, so both are refused. The upper bound is the linked Zstandard's maximum level.
    const long level = args.size() > 1 ? std::wcstol(args[1].c_str(), &end, 10) : 0;
    if (args.size() < 2 || !end || *end || level < 1 || level > ZSTD_maxCLevel()) {
      std::fprintf(stderr, "zelvane-build: --level takes a number from 1 to %d\n", ZSTD_maxCLevel());
      return Exit(BuildExitCode::kUsage);
    }
    request.package.level = static_cast<int>(level);
    args.erase(args.begin(), args.begin() + 2);
  }
  // Checking needs the index only: no time goes into compression.
  if (request.checkOnly) request.package.compress = false;
  // On a terminal, how far compression has come, on one line rewritten in place.
  const bool terminal = StderrIsTerminal();
  // Progress is printed only when stderr is a terminal and compression is on, so redirected output
  // never gets the carriage-return lines.
  if (terminal && request.package.compress) {
    request.package.progress = [](const zelvane::CompressionProgress& p) {
      // Byte counts are shown in MiB by shifting right by 20. The ratio is output over input so
      // far, or 1.0 before any input.
      std::fprintf(stderr, "\rzelvane-build: compressing: %llu/%llu files, %llu/%llu MiB, ratio %.3f ",
                   static_cast<unsigned long long>(p.filesDone),
                   static_cast<unsigned long long>(p.filesTotal),
                   static_cast<unsigned long long>(p.bytesIn >> 20),
                   static_cast<unsigned long long>(p.bytesInTotal >> 20),
                   p.bytesIn ? static_cast<double>(p.bytesOut) / p.bytesIn : 1.0);
      std::fflush(stderr);
    };
  }
  // Check mode takes only the product folder; a build takes folder, template and output.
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
  // Ends the progress line so that the report starts on a fresh one.
  if (request.package.progress) std::fputc('\n', stderr);
  for (const zelvane::build::ScriptFault& fault : report.scriptFaults) {
    Line(stderr, zelvane::build::FormatFault("SetupScript.xml", fault));
  }
  for (const std::string& warning : report.folderWarnings) Line(stderr, warning);
  if (!report.error.empty()) Line(stderr, "zelvane-build: " + report.error);

  if (report.code == BuildExitCode::kScriptFaults) {
    size_t errors = 0;
    // Warnings are listed among the faults but not counted.
    for (const auto& fault : report.scriptFaults) errors += fault.warning ? 0 : 1;
    Line(stderr, "zelvane-build: " + std::to_string(errors) +
                     " fault(s) in SetupScript.xml; nothing was written");
  } else if (report.code == BuildExitCode::kOk) {
    const std::string what = std::to_string(report.entryCount) +
                             (report.entryCount == 1 ? " entry, " : " entries, ") +
                             std::to_string(report.packageSize) + " bytes";
    Line(stdout, request.checkOnly
                     ? "zelvane-build: SetupScript.xml has no faults (package of " + what + ")"
                     : "zelvane-build: wrote " + zelvane::Utf8FromWide(request.outputPath) + " (package of " +
                           what + ")");
    if (!request.checkOnly) {
      char summary[200];
      // A 40000000-byte package of a 100000000-byte product prints ratio 0.400; an empty product
      // prints 1.000.
      std::snprintf(summary, sizeof(summary),
                    "zelvane-build: product %llu bytes, package %u bytes (%s), ratio %.3f",
                    static_cast<unsigned long long>(report.productSize), report.packageSize,
                    request.package.compress
                        ? ("compressed at level " + std::to_string(request.package.level)).c_str()
                        : "stored",
                    report.productSize ? static_cast<double>(report.packageSize) / report.productSize
                                       : 1.0);
      Line(stdout, summary);
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // A failing signing command's exit code takes precedence over the report's code.
  if (report.signExitCode != 0) return report.signExitCode;
  return Exit(report.code);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Sets the console to show the UTF-8 text this program writes.
  SetConsoleOutputCP(CP_UTF8);
  return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
#else
// Arguments are UTF-8 here, as the file names they give are.
int main(int argc, char** argv) {
  // Each argument is converted from UTF-8, so both entry points hand Run wide strings.
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg;
    zelvane::ToWide(argv[i], zelvane::kCodePageUtf8, &arg);
    args.push_back(arg);
  }
  return Run(args);
}
#endif
