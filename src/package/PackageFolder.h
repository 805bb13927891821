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

// One file or folder below a folder that is packed.
struct FolderTreeItem {
  std::wstring path;  // below the folder, "\"-separated
  bool folder = false;
  uint64_t size = 0;  // a file's bytes
};

// Everything below folder, depth first, as LoadFolderTree would read it, without reading a
// file: false, with the item's path (below the folder's own name, `name`) and why in error,
// for a name Windows cannot create (WindowsNameProblem), a link that leads outside folder,
// or a link to a folder that holds it (the tree would never end). Links inside folder are
// followed: what they name is stored in their place as well. totalBytes (may be null): the
// sizes of all files together.
bool ListFolderTree(const std::wstring& folder, const std::wstring& name,
                    std::vector<FolderTreeItem>* items, uint64_t* totalBytes, std::string* error);

// A directory node named `name` holding the contents of `folder`, held to the rules of
// ListFolderTree. Names are stored in codePage (the reading system decodes them with its ANSI
// code page, so only ASCII names read the same everywhere); a name the code page cannot hold
// fails, with a reason.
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
