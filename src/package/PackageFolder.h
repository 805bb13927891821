// Reading a folder on disk into a package tree, for the tool that builds installers: the
// folder's files and subfolders (hidden and system ones included, links followed as the
// file system presents them) become PackageNodes, children sorted by name so that the same
// folder always gives the same package. Reads files whole into memory; changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageNode.h"
#include "package/PackageWriter.h"

namespace zelvane {

// A directory node named `name` holding the contents of `folder`. Names are stored in
// codePage (the reading system decodes them with its ANSI code page, so only ASCII names
// read the same everywhere); a name the code page cannot hold fails, with a reason.
bool LoadFolderTree(const wchar_t* folder, const std::string& name, uint32_t codePage,
                    PackageNode* node, std::string* error);

// The package the setup expects: a root holding one directory, PackageFiles, with the
// contents of `folder`; names in the ANSI code page of the building system. productBytes
// (may be null) is told the size of all files. startFiles: paths below the package's root
// ("PackageFiles\\SetupScript.xml", letter case aside) of the files the setup reads as it
// starts, which a compressed package keeps plain; a path that names no file is passed over.
bool BuildPackageFromFolder(const wchar_t* folder, std::vector<uint8_t>* package,
                            std::string* error, const PackageOptions& options = PackageOptions(),
                            uint64_t* productBytes = nullptr,
                            const std::vector<std::wstring>& startFiles = {});

}  // namespace zelvane
