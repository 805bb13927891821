// The installer's bytes from the setup executable's and the package (InstallerImage.h).
#include "zelvane-build/InstallerImage.h"

#include "zelvane-build/PeResourceWriter.h"

namespace zelvane::build {

// Reads the template's resource tree, then replaces the package, the version resource and the icon
// in that order, and writes the whole image anew. Any failing step returns false, and the error is
// set by the step that failed.
bool MakeInstallerImage(const std::vector<uint8_t>& setupTemplate, const InstallerContents& contents,
                        std::vector<uint8_t>* installer, std::vector<std::string>* warnings,
                        std::string* error, bool* iconFault) {
  // Cleared first, so a caller sees true only for an icon failure, never for a refused template or
  // a failed write.
  if (iconFault) *iconFault = false;
  PeResourceWriter writer;
  if (!writer.Read(setupTemplate, error)) return false;
  if (writer.WasSigned() && warnings) {
    warnings->push_back("warning: the setup template is signed; its signature is removed (it "
                        "cannot survive the embedding): sign the installer instead (--sign)");
  }
  ResourceTree& tree = writer.Resources();

  ResourceItem package;
  package.type = ResourceKey::Id(kPackageResourceType);
  package.name = ResourceKey::Id(kPackageResourceId);
  // The setup looks its package up by type and identifier only.
  package.language = 0;
  package.borrowed = contents.package->data();
  package.size = contents.package->size();
  // Removing by type and name first drops any package entry the template already holds, whatever
  // its language, so exactly one remains.
  tree.Remove(package.type, package.name);
  tree.Set(std::move(package));

  if (!contents.versionTables.empty()) {
    ResourceItem version;
    version.type = ResourceKey::Id(kResourceTypeVersion);
    version.name = ResourceKey::Id(1);
    version.language = contents.versionTables.front().language;
    version.owned = BuildVersionResource(contents.versionFields, contents.versionTables);
    // Removed by type alone, so every version resource of the template goes, of any name or
    // language, and only the product's one stays.
    tree.Remove(version.type);
    tree.Set(std::move(version));
  }
  if (contents.icon && !ReplaceIcon(&tree, *contents.icon, error)) {
    if (iconFault) *iconFault = true;
    return false;
  }
  return writer.Write(installer, error);
}

// Matches type and name and ignores the language, as MakeInstallerImage wrote it; the first match
// in Items() wins.
bool ReadPackageResource(const std::vector<uint8_t>& image, std::vector<uint8_t>* package) {
  PeResourceWriter reader;
  // A null error drops the reason for a refused image; the caller sees only false.
  if (!reader.Read(image, nullptr)) return false;
  for (const ResourceItem& item : reader.Resources().Items()) {
    if (item.type == ResourceKey::Id(kPackageResourceType) &&
        item.name == ResourceKey::Id(kPackageResourceId)) {
      package->assign(item.Data(), item.Data() + item.Size());
      return true;
    }
  }
  return false;
}

}  // namespace zelvane::build
