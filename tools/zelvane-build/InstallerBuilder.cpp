#include "zelvane-build/InstallerBuilder.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>

#include "app/BannerPath.h"
#include "package/FileListPackage.h"
#include "package/PackageEmbedding.h"
#include "package/PackageFolder.h"
#include "script/DualString.h"
#include "zelvane-build/EmbeddedPackage.h"
#include "zelvane-build/InstallerImage.h"
#include "zelvane-build/ProductVersion.h"
#include "zelvane-build/SigningCommand.h"

namespace zelvane::build {

static_assert(kInstallerPackageType == kPackageResourceType &&
              kInstallerPackageIdentifier == kPackageResourceIdentifier,
              "the builder writes the package where the setup looks for it");

namespace {

constexpr wchar_t kScriptPath[] = L"PackageFiles\\SetupScript.xml";
constexpr wchar_t kScriptEntryPath[] = L"\\PackageFiles\\SetupScript.xml";

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(buffer, n) : path;
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Names of every file and folder below folder, relative to root ("PackageFiles\...").
void ListNames(const std::wstring& folder, const std::wstring& relative,
               const std::function<void(const std::wstring&)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + L"\\" + name;
    visit(path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListNames(folder + L"\\" + name, path, visit);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void CheckProductFolder(const std::wstring& productFolder, bool fixedBanner,
                        BuildReport* report) {
  // Stored names are decoded with the installing system's code page.
  ListNames(productFolder + L"\\PackageFiles", L"PackageFiles", [&](const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    const std::wstring name = path.substr(slash + 1);
    for (wchar_t c : name) {
      if (c < 0x20 || c > 0x7E) {
        report->folderWarnings.push_back(
            Utf8Of(path) + ": warning: a name with characters beyond ASCII reads differently on "
                         "systems with another code page");
        break;
      }
    }
  });

  // A Banner value of the script is checked with the script.
  if (!fixedBanner) return;
  const std::wstring banner = productFolder + L"\\" + kBannerPath;
  const std::string shownBanner = Utf8Of(kBannerPath);
  std::string bytes;
  if (!ReadFileBytes(banner, &bytes)) {
    report->folderWarnings.push_back(shownBanner + ": warning: no banner: the setup dialog shows none");
    return;
  }
  HANDLE bitmap = LoadImageW(nullptr, banner.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (bitmap) {
    DeleteObject(bitmap);
    return;
  }
  const bool png = bytes.size() >= 4 && bytes.compare(0, 4, "\x89PNG") == 0;
  report->folderWarnings.push_back(
      shownBanner + (png ? ": warning: the banner is a PNG, but the setup loads this name as a "
                           "Windows bitmap and shows no banner"
                         : ": warning: the banner is not a Windows bitmap the setup can load"));
}

BuildReport Stop(BuildReport report, BuildExitCode code, std::string error) {
  report.code = code;
  report.error = std::move(error);
  return report;
}

class PartFile {
 public:
  explicit PartFile(std::wstring path) : path_(std::move(path)) { DeleteFileW(path_.c_str()); }
  ~PartFile() {
    if (!kept_) DeleteFileW(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  const std::wstring& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  bool kept_ = false;
};

std::string SystemMessage(const char* what, DWORD code) {
  char text[32];
  std::snprintf(text, sizeof(text), " (error %lu)", static_cast<unsigned long>(code));
  return what + std::string(text);
}

}  // namespace

BuildReport BuildInstaller(const BuildRequest& request, const ActionFactory& factory) {
  BuildReport report;
  const std::wstring productFolder = WithoutTrailingSeparator(FullPath(request.productFolder));
  if (!IsDirectory(productFolder)) {
    return Stop(report, BuildExitCode::kInputUnreadable,
                "the product folder " + Utf8Of(request.productFolder) + " does not exist");
  }
  std::string script;
  if (!ReadFileBytes(productFolder + L"\\" + kScriptPath, &script)) {
    return Stop(report, BuildExitCode::kInputUnreadable,
                "cannot read " + Utf8Of(productFolder + L"\\" + kScriptPath));
  }
  std::wstring templatePath;
  std::wstring outputPath;
  if (!request.checkOnly) {
    templatePath = FullPath(request.templatePath);
    outputPath = FullPath(request.outputPath);
    if (_wcsicmp(templatePath.c_str(), outputPath.c_str()) == 0) {
      return Stop(report, BuildExitCode::kUsage, "the output would overwrite the setup template");
    }
    const DWORD attributes = GetFileAttributesW(templatePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Stop(report, BuildExitCode::kInputUnreadable,
                  "the setup template " + Utf8Of(request.templatePath) + " does not exist");
    }
  }

  report.scriptFaults = ScriptChecker(factory, productFolder).Check(script);
  CheckProductFolder(productFolder, !ScriptChecker::DefinesBanner(script), &report);
  if (HasErrors(report.scriptFaults)) {
    report.code = BuildExitCode::kScriptFaults;
    return report;
  }

  std::vector<uint8_t> package;
  std::string reason;
  if (!BuildPackageFromFolder((productFolder + L"\\PackageFiles").c_str(), &package, &reason,
                              request.package, &report.productSize)) {
    return Stop(report, BuildExitCode::kPackageFailed, "cannot pack PackageFiles: " + reason);
  }
  PackageEntryList entries;
  FileListPackage reader(package.data(), static_cast<uint32_t>(package.size()));
  if (!reader.ListEntries(&entries)) {
    return Stop(report, BuildExitCode::kPackageFailed, "the package does not read back");
  }
  bool hasScript = false;
  for (const PackageEntry& entry : entries) hasScript |= entry.path == kScriptEntryPath;
  if (!hasScript) {
    return Stop(report, BuildExitCode::kPackageFailed,
                "the package holds no \\PackageFiles\\SetupScript.xml (is its name ASCII?)");
  }
  report.packageSize = static_cast<uint32_t>(package.size());
  report.entryCount = entries.size();
  if (request.checkOnly) return report;

  std::string templateBytes;
  if (!ReadFileBytes(templatePath, &templateBytes)) {
    return Stop(report, BuildExitCode::kInputUnreadable,
                "cannot read the setup template " + Utf8Of(request.templatePath));
  }
  InstallerContents contents;
  contents.package = &package;
  std::vector<IconImage> icon;
  if (!request.iconPath.empty()) {
    std::string iconBytes;
    std::string why;
    if (!ReadFileBytes(FullPath(request.iconPath), &iconBytes)) {
      return Stop(report, BuildExitCode::kIconFaulty, "cannot read the icon " + Utf8Of(request.iconPath));
    }
    if (!ParseIconFile(std::vector<uint8_t>(iconBytes.begin(), iconBytes.end()), &icon, &why)) {
      return Stop(report, BuildExitCode::kIconFaulty,
                  "the icon " + Utf8Of(request.iconPath) + " is not a valid icon: " + why);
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
  templateBytes.clear();
  if (!MakeInstallerImage(templateImage, contents, &installer, &warnings, &why)) {
    return Stop(report, BuildExitCode::kOutputFailed, why);
  }
  for (const std::string& warning : warnings) {
    report.folderWarnings.push_back(Utf8Of(request.templatePath) + ": " + warning);
  }

  PartFile part(outputPath + L".part");
  if (!WriteFileBytes(part.path(), installer)) {
    return Stop(report, BuildExitCode::kOutputFailed,
                SystemMessage(("cannot write " + Utf8Of(part.path())).c_str(), GetLastError()));
  }
  installer.clear();
  installer.shrink_to_fit();
  // The system's own resource functions must find the package where the setup will look.
  std::vector<uint8_t> readBack;
  if (!ReadEmbeddedPackage(part.path(), &readBack) || readBack != package) {
    return Stop(report, BuildExitCode::kOutputFailed,
                "the package embedded into " + Utf8Of(part.path()) + " does not read back unchanged");
  }
  if (!request.signCommand.empty()) {
    std::string command;
    ExpandSigningCommand(request.signCommand, "\"" + Utf8Of(part.path()) + "\"", &command);
    const int code = RunSigningCommand(command);
    if (code == -1) {
      return Stop(report, BuildExitCode::kSignNotRun, "cannot run the signing command: " + command);
    }
    if (code != 0) {
      report.signExitCode = code;
      return Stop(report, BuildExitCode::kOutputFailed,
                  "the signing command failed with exit code " + std::to_string(code) +
                      "; nothing was written");
    }
    if (!ReadEmbeddedPackage(part.path(), &readBack) || readBack != package) {
      return Stop(report, BuildExitCode::kSignNotRun,
                  "after the signing command, " + Utf8Of(part.path()) +
                      " is no longer the installer (is {file} signed in place?)");
    }
  }
  if (!MoveFileExW(part.path().c_str(), outputPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return Stop(report, BuildExitCode::kOutputFailed,
                SystemMessage(("cannot write " + Utf8Of(outputPath)).c_str(), GetLastError()));
  }
  part.Keep();
  return report;
}

}  // namespace zelvane::build
