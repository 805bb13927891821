// The builder's whole run: the script checked, PackageFiles packed, the installer written
// (InstallerBuilder.h).
#include "zelvane-build/InstallerBuilder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <functional>

#include "script/BannerPath.h"
#include "app/BitmapFile.h"
#include "package/FileListPackage.h"
#include "package/PackageFolder.h"
#include "package/PackageLayout.h"
#include "platform/HostSystem.h"
#include "script/DualString.h"
#include "zelvane-build/EmbeddedPackage.h"
#include "zelvane-build/InstallerImage.h"
#include "zelvane-build/ProductVersion.h"
#include "zelvane-build/SigningCommand.h"

namespace zelvane::build {

namespace {


std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Whether the dialog can load the file as a Windows bitmap: the system's own loader where
// there is one, elsewhere the same rules read from the bytes.
bool LoadsAsBitmap(const std::wstring& path, const std::string& bytes) {
#ifdef _WIN32
  (void)bytes;
  // The bitmap is loaded and freed at once only to learn whether the system loader accepts the
  // file.
  HANDLE bitmap = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (!bitmap) return false;
  DeleteObject(bitmap);
  return true;
#else
  (void)path;
  // A null output is passed because only whether the bytes parse is wanted.
  return ReadBitmapFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
#endif
}

// Only adds warnings; nothing here stops the build.
void CheckProductFolder(const std::wstring& productFolder, const std::vector<FolderTreeItem>& items,
                        bool fixedBanner, BuildReport* report) {
  // Stored names are decoded with the installing system's code page.
  for (const FolderTreeItem& item : items) {
    // Item paths are relative to PackageFiles; the warning shows the path within the product
    // folder, but only the last component is tested, so each item is judged by its own name.
    const std::wstring path = std::wstring(kPackageFolder) + L"\\" + item.path;
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    for (wchar_t c : name) {
      // Any character outside printable ASCII, tabs and other controls included, gives one warning
      // for the item; the break prevents a second.
      if (c < 0x20 || c > 0x7E) {
        report->folderWarnings.push_back(
            Utf8FromWide(path) + ": warning: a name with characters beyond ASCII reads differently on "
                         "systems with another code page");
        break;
      }
    }
  }

  // A Banner value of the script is checked with the script.
  if (!fixedBanner) return;
  // Reached only when the script sets no Banner, so the setup uses the fixed banner file.
  const std::wstring banner = HostFindPath(productFolder, kBannerPath);
  const std::string shownBanner = Utf8FromWide(kBannerPath);
  std::string bytes;
  if (!HostReadFile(banner, &bytes)) {
    report->folderWarnings.push_back(shownBanner + ": warning: no banner: the setup dialog shows none");
    return;
  }
  if (LoadsAsBitmap(banner, bytes)) return;
  // The PNG test only chooses the wording of the warning.
  const bool png = bytes.size() >= 4 && bytes.compare(0, 4, "\x89PNG") == 0;
  report->folderWarnings.push_back(
      shownBanner + (png ? ": warning: the banner is a PNG, but the setup loads this name as a "
                           "Windows bitmap and shows no banner"
                         : ": warning: the banner is not a Windows bitmap the setup can load"));
}

// Takes the report by value, so the faults and warnings gathered so far go out with the error.
BuildReport Stop(BuildReport report, BuildExitCode code, std::string error) {
  report.code = code;
  report.error = std::move(error);
  return report;
}

// The installer is written to outputPath.part. The constructor removes a leftover from an earlier
// run, and the destructor removes the file on every return unless Keep was called, so a failed
// build leaves no part file.
class PartFile {
 public:
  explicit PartFile(std::wstring path) : path_(std::move(path)) { HostDeleteFile(path_); }
  ~PartFile() {
    if (!kept_) HostDeleteFile(path_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  const std::wstring& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  bool kept_ = false;
};

// Package positions and sizes are 32-bit.
constexpr uint64_t kMaxPackageFileBytes = 0xFFFFFFFFull;

std::string SystemMessage(const char* what, uint32_t code) {
  char text[32];
  // 32 bytes hold the longest code: " (error 4294967295)" is 19 characters.
  std::snprintf(text, sizeof(text), " (error %lu)", static_cast<unsigned long>(code));
  return what + std::string(text);
}

}  // namespace

// Steps run in a fixed order: inputs, script check, folder walk, packing, package read-back; then,
// unless checkOnly, template, icon and version, image, part file, read-back, optional signing with
// a second read-back, and the move into place. Each failure returns at once with its exit code,
// and only a run with no failure reaches the final move.
BuildReport BuildInstaller(const BuildRequest& request, const ActionFactory& factory) {
  BuildReport report;
  // Resolved first, so later comparisons and messages use the full path.
  const std::wstring productFolder = WithoutTrailingSeparator(HostFullPath(request.productFolder));
  if (HostPathKindOf(productFolder) != HostPathKind::Folder) {
    return Stop(report, BuildExitCode::kInputUnreadable,
                "the product folder " + Utf8FromWide(request.productFolder) + " does not exist");
  }
  std::string script;
  const std::wstring scriptPath = HostFindPath(productFolder, kScriptProductPath);
  if (!HostReadFile(scriptPath, &script)) {
    return Stop(report, BuildExitCode::kInputUnreadable, "cannot read " + Utf8FromWide(scriptPath));
  }
  std::wstring templatePath;
  std::wstring outputPath;
  if (!request.checkOnly) {
    templatePath = HostFullPath(request.templatePath);
    outputPath = HostFullPath(request.outputPath);
    // Compared before the template's existence is tested, so the same path is a usage error even
    // when the template is missing.
    if (HostSamePathText(templatePath, outputPath)) {
      return Stop(report, BuildExitCode::kUsage, "the output would overwrite the setup template");
    }
    if (HostPathKindOf(templatePath) != HostPathKind::File) {
      return Stop(report, BuildExitCode::kInputUnreadable,
                  "the setup template " + Utf8FromWide(request.templatePath) + " does not exist");
    }
  }

  // The files the setup reads as it starts stay out of the compressed blocks.
  std::vector<std::wstring> startFiles{kScriptProductPath};
  report.scriptFaults = ScriptChecker(factory, productFolder).Check(script, &startFiles);
  // The fixed banner file counts as a start file only when the script names no banner of its own.
  const bool fixedBanner = !ScriptChecker::DefinesBanner(script);
  if (fixedBanner) startFiles.push_back(kBannerPath);
  // Walked once before anything is read: names Windows cannot create, links that leave the
  // folder or loop, and sizes no package can hold stop the build here.
  const std::wstring packageFiles = HostFindPath(productFolder, kPackageFolder);
  std::vector<FolderTreeItem> items;
  uint64_t productBytes = 0;
  std::string walkError;
  // The walk runs even when the script has faults, so folder warnings are reported along with
  // them.
  const bool walked = ListFolderTree(packageFiles, kPackageFolder, &items, &productBytes, &walkError);
  if (walked) CheckProductFolder(productFolder, items, fixedBanner, &report);
  // Script faults come first: exit code 1 is returned before any walk error is looked at.
  if (HasErrors(report.scriptFaults)) {
    report.code = BuildExitCode::kScriptFaults;
    return report;
  }
  if (!walked) return Stop(report, BuildExitCode::kPackageFailed, "cannot pack PackageFiles: " + walkError);
  for (const FolderTreeItem& item : items) {
    // Folder items carry no size limit; only files are tested.
    if (!item.folder && item.size > kMaxPackageFileBytes) {
      return Stop(report, BuildExitCode::kPackageFailed,
                  "cannot pack PackageFiles: PackageFiles\\" + Utf8FromWide(item.path) + " is " +
                      std::to_string(item.size) + " bytes; a package holds files of at most " +
                      std::to_string(kMaxPackageFileBytes) + " bytes (4 GiB - 1)");
    }
  }
  // Stored, the files' bytes all go into the package; compressed, they may come out smaller.
  if (!request.package.compress && productBytes > kMaxPackageFileBytes) {
    return Stop(report, BuildExitCode::kPackageFailed,
                "cannot pack PackageFiles: its files are " + std::to_string(productBytes) +
                    " bytes; a stored package holds at most " + std::to_string(kMaxPackageFileBytes) +
                    " bytes (4 GiB - 1)" +
                    (request.checkOnly ? "" : "; compressed (without --store) it may fit"));
  }

  std::vector<uint8_t> package;
  std::string reason;
  if (!BuildPackageFromFolder(HostFindPath(productFolder, kPackageFolder).c_str(), &package,
                              &reason, request.package, &report.productSize, startFiles)) {
    return Stop(report, BuildExitCode::kPackageFailed, "cannot pack PackageFiles: " + reason);
  }
  PackageEntryList entries;
  // Listing the entries shows that the package parses before anything is built on it.
  FileListPackage reader(package.data(), static_cast<uint32_t>(package.size()));
  if (!reader.ListEntries(&entries)) {
    return Stop(report, BuildExitCode::kPackageFailed, "the package does not read back");
  }
  bool hasScript = false;
  // The stored path must match kScriptPath exactly; a script name that stores differently leaves
  // no match.
  for (const PackageEntry& entry : entries) hasScript |= entry.path == kScriptPath;
  if (!hasScript) {
    return Stop(report, BuildExitCode::kPackageFailed,
                "the package holds no \\PackageFiles\\SetupScript.xml (is its name ASCII?)");
  }
  // Sizes are reported for --check as well, which stops here without reading the template.
  report.packageSize = static_cast<uint32_t>(package.size());
  report.entryCount = entries.size();
  if (request.checkOnly) return report;

  std::string templateBytes;
  if (!HostReadFile(templatePath, &templateBytes)) {
    return Stop(report, BuildExitCode::kInputUnreadable,
                "cannot read the setup template " + Utf8FromWide(request.templatePath));
  }
  InstallerContents contents;
  contents.package = &package;
  std::vector<IconImage> icon;
  if (!request.iconPath.empty()) {
    std::string iconBytes;
    std::string why;
    if (!HostReadFile(HostFullPath(request.iconPath), &iconBytes)) {
      return Stop(report, BuildExitCode::kIconFaulty, "cannot read the icon " + Utf8FromWide(request.iconPath));
    }
    if (!ParseIconFile(std::vector<uint8_t>(iconBytes.begin(), iconBytes.end()), &icon, &why)) {
      return Stop(report, BuildExitCode::kIconFaulty,
                  "the icon " + Utf8FromWide(request.iconPath) + " is not a valid icon: " + why);
    }
    contents.icon = &icon;
  }
  std::string why;
  if (!ReadProductVersion(script, &contents, &why)) {
    return Stop(report, BuildExitCode::kOutputFailed, "no version resource: " + why);
  }
  std::vector<uint8_t> installer;
  std::vector<std::string> warnings;
  const std::vector<uint8_t> templateImage(templateBytes.begin(), templateBytes.end());
  // The template now lives in templateImage, and the string's contents are no longer needed.
  templateBytes.clear();
  bool iconFault = false;
  // iconFault tells a rejected icon (exit 6) apart from other image failures (exit 5).
  if (!MakeInstallerImage(templateImage, contents, &installer, &warnings, &why, &iconFault)) {
    if (iconFault) {
      return Stop(report, BuildExitCode::kIconFaulty,
                  "the icon " + Utf8FromWide(request.iconPath) + " cannot be used: " + why);
    }
    return Stop(report, BuildExitCode::kOutputFailed, why);
  }
  for (const std::string& warning : warnings) {
    // Template warnings are prefixed with the template path as the user gave it.
    report.folderWarnings.push_back(Utf8FromWide(request.templatePath) + ": " + warning);
  }

  PartFile part(outputPath + L".part");
  uint32_t failure = 0;
  if (!HostWriteFile(part.path(), installer, &failure)) {
    return Stop(report, BuildExitCode::kOutputFailed,
                SystemMessage(("cannot write " + Utf8FromWide(part.path())).c_str(), failure));
  }
  // shrink_to_fit releases the installer's memory before the read-back loads the file again.
  installer.clear();
  installer.shrink_to_fit();
  // The system's own resource functions must find the package where the setup will look.
  std::vector<uint8_t> readBack;
  // On Windows, ReadEmbeddedPackage uses the system's resource functions, so a package the loader
  // would not find fails here rather than at install time.
  if (!ReadEmbeddedPackage(part.path(), &readBack) || readBack != package) {
    return Stop(report, BuildExitCode::kOutputFailed,
                "the package embedded into " + Utf8FromWide(part.path()) + " does not read back unchanged");
  }
  if (!request.signCommand.empty()) {
    std::string quoted;
    // Paths holding % or " are refused before anything reaches the shell.
    if (!QuoteForShell(Utf8FromWide(part.path()), &quoted)) {
      return Stop(report, BuildExitCode::kSignNotRun,
                  "cannot run the signing command: the path " + Utf8FromWide(part.path()) +
                      " holds % or \", which the shell would expand; choose another output folder");
    }
    std::string command;
    ExpandSigningCommand(request.signCommand, quoted, &command);
    const int code = RunSigningCommand(command);
    // -1 means that the command could not be started.
    if (code == -1) {
      return Stop(report, BuildExitCode::kSignNotRun, "cannot run the signing command: " + command);
    }
    if (code != 0) {
      // The command's own exit code is kept in the report; the part file is removed on return.
      report.signExitCode = code;
      return Stop(report, BuildExitCode::kOutputFailed,
                  "the signing command failed with exit code " + std::to_string(code) +
                      "; nothing was written");
    }
    // After signing, the package must still read back byte for byte; a command that wrote
    // elsewhere or rebuilt the file fails here.
    if (!ReadEmbeddedPackage(part.path(), &readBack) || readBack != package) {
      return Stop(report, BuildExitCode::kSignNotRun,
                  "after the signing command, " + Utf8FromWide(part.path()) +
                      " is no longer the installer (is {file} signed in place?)");
    }
  }
  // An existing output is replaced only now, so any earlier failure leaves a previous installer at
  // outputPath untouched.
  if (!HostMoveReplacing(part.path(), outputPath, &failure)) {
    return Stop(report, BuildExitCode::kOutputFailed,
                SystemMessage(("cannot write " + Utf8FromWide(outputPath)).c_str(), failure));
  }
  // Set only after the move, so the destructor does not delete at the part file's old path.
  part.Keep();
  return report;
}

}  // namespace zelvane::build
