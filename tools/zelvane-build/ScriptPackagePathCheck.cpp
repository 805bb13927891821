// The $(srcroot) paths of a script's actions: resolved as the setup resolves them
// (PackagePath.h) and looked up in the product's PackageFiles.
#include "zelvane-build/ScriptCheckRun.h"

#include <cstring>
#include "package/PackageLayout.h"
#include "platform/PlatformServices.h"
#include "zelvane-build/NeutralFolderMacroSystem.h"

namespace zelvane::build::check {

// Letter case ignored as the file system ignores it; the names compared here (PackageFiles, the
// extension png) are ASCII.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The components of a $(srcroot) path below the extraction folder, resolved by the rule the
// setup resolves it with (PathInFolder); false when the path leaves the folder.
bool ResolveBelowRoot(const std::wstring& relative, ResolvedPath* resolved) {
  std::wstring root;
  ToWide(kNeutralSourceRoot, kCodePageAnsi, &root);
  std::wstring below;
  if (!PathInFolder(root, root + relative, SameNameIgnoringCase, &below)) return false;
  *resolved = ResolvePath(below);
  return true;
}

// The product folder's item at the resolved components, found as Windows would open it.
HostPathKind KindBelow(const std::wstring& productFolder, const ResolvedPath& resolved,
                       std::wstring* path) {
  std::wstring relative;
  for (const std::wstring& component : resolved.components) {
    if (!relative.empty()) relative += L"\\";
    relative += component;
  }
  *path = HostFindPath(productFolder, relative);
  return HostPathKindOf(*path);
}

void CheckRun::CheckPackagePaths(XMLElement* element, uint32_t line) {
  if (productFolder_.empty()) return;
  const size_t rootLength = std::strlen(kNeutralSourceRoot);
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    const std::string value = a->Value();
    if (value.compare(0, rootLength, kNeutralSourceRoot) != 0) continue;
    const std::string rest = value.substr(rootLength);
    const std::string where = "<" + Show(element->Name()) + "> " + Show(a->Name()) +
                              ": $(srcroot)" + Show(rest.c_str());
    // Src is what an action reads: there a path the package cannot hold certainly fails. Any
    // other attribute may hold a path only in part (a command line, registry data), so it is
    // only warned about.
    const bool certain = std::strcmp(a->Name(), "Src") == 0;
    auto fault = [&](const std::string& message) {
      if (certain) {
        Error(line, where + message);
      } else {
        Warning(line, where + message);
      }
    };
    std::wstring relative;
    ToWide(rest.c_str(), codePage_, &relative);
    // The action's own rule: a path ending in "*" or "\" names a folder.
    const bool folder = !relative.empty() && (relative.back() == L'*' || relative.back() == L'\\');
    if (!relative.empty() && relative.back() == L'*') relative.pop_back();
    ResolvedPath resolved;
    if (!ResolveBelowRoot(relative, &resolved)) {
      Warning(line, where + " leaves the extraction folder: the package cannot hold it, so it "
                            "must be on the installing machine");
      continue;
    }
    if (resolved.components.empty() && folder) continue;  // the extraction folder itself
    const std::wstring packageFolder = kPackageFolder;
    if (resolved.components.empty() ||
        !SameNameIgnoringCase(resolved.components.front(), packageFolder)) {
      fault(" is outside PackageFiles, the only folder the package holds");
      continue;
    }
    std::wstring path;
    const HostPathKind kind = KindBelow(productFolder_, resolved, &path);
    if (kind == HostPathKind::Missing) {
      fault(" is not in the product folder");
    } else if (folder && kind != HostPathKind::Folder) {
      fault(" names a folder, but the product folder holds a file there");
    } else if (!folder && kind == HostPathKind::Folder) {
      fault(" is a folder, not a file (a folder is copied with a path ending in \\*)");
    }
  }
}

}  // namespace zelvane::build::check
