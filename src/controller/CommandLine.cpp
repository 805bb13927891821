// Reading the setup's command line into its run mode and silent flags (CommandLine.h).
#include "controller/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/LogText.h"

namespace zelvane {

namespace {

// The mode is held as an int so that -1 can mark that no mode switch has been seen yet.
constexpr int32_t kNoModeYet = -1;

// Compares the whole argument ignoring case: "/s" matches "/S", but "/Silentx" matches nothing.
bool IsSwitch(const std::wstring& argument, const wchar_t* name) {
  return _wcsicmp(argument.c_str(), name) == 0;
}

// The uninstaller test looks at the file name alone, lower-cased in A to Z only.
bool NamedLikeUninstaller(const wchar_t* modulePath) {
  // A bare file name with no backslash is never taken for the uninstaller.
  if (!modulePath) return false;
  const wchar_t* slash = std::wcsrchr(modulePath, L'\\');
  if (!slash) return false;
  std::wstring name(slash + 1);
  if (name.size() > 259) name.resize(259);
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  // A substring match, so "myuninstall.exe" and "uninstall.exe.bak" count too.
  return name.find(L"uninstall.exe") != std::wstring::npos;
}

}  // namespace

CommandLineChoice ReadCommandLine(const std::vector<std::wstring>& arguments,
                                  const wchar_t* modulePath) {
  CommandLineChoice choice;
  int32_t mode = kNoModeYet;
  // Index 0 is the program's own path and is skipped.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring logPath;
    // The log switch is tested first, so an argument it accepts is never read as any other switch.
    if (ReadLogSwitch(argument, &logPath)) {
      choice.log = true;
      choice.logPath = logPath;
    } else if (IsSwitch(argument, L"/SILENT") || IsSwitch(argument, L"/S") || IsSwitch(argument, L"-S")) {
      choice.silent = true;
    } else if (IsSwitch(argument, L"/VERYSILENT")) {
      choice.silent = true;
      choice.unattended = true;
    } else if (mode == kNoModeYet && IsSwitch(argument, L"/UNINSTALL")) {
      mode = Uninstall;
    } else if (mode == kNoModeYet && IsSwitch(argument, L"/REPAIR")) {
      mode = Repair;
    } else if (mode == kNoModeYet && IsSwitch(argument, L"/UPGRADE")) {
      mode = Upgrade;
    }
  }
  if (mode != kNoModeYet) {
    choice.mode = static_cast<SetupMode>(mode);
    return choice;
  }
  // The file name decides only when no mode switch was given.
  choice.mode = NamedLikeUninstaller(modulePath) ? UninstallRelaunch : Install;
  return choice;
}

std::vector<std::wstring> ProcessArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // On failure the vector is empty. ReadCommandLine then sees no switches and chooses the mode by
  // the module name.
  if (!argv) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

}  // namespace zelvane
