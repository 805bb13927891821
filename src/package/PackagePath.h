// Paths as Windows resolves them, the one rule by which both the builder and the setup
// judge which file of the package a script's path names: runs of separators (backslash or
// slash) fold into one backslash, "." components go, ".." takes the component before it
// away (never past the root: a drive, "\", or a UNC server and share), dots and spaces at
// the end of the last component go (Windows drops them when it opens the path, unless the
// path ends in a separator), and a trailing separator is dropped. Letter case is left
// alone; callers compare it as the file system does. Also the rule for names Windows
// cannot create. No system calls.
#pragma once

#include <string>
#include <vector>

#include "platform/FileNames.h"

namespace zelvane {

struct ResolvedPath {
  std::wstring lead;                     // "", "\" or "\\" (a UNC or "\\?\" path)
  std::vector<std::wstring> components;  // none of them "." or "..", the root's included
  size_t rootComponents = 0;  // what ".." never takes: a drive "C:", or a UNC server and share
  bool escapes = false;       // a ".." found nothing left to take away
};

ResolvedPath ResolvePath(const std::wstring& path);

// The components joined by backslashes, without the lead.
std::wstring JoinedComponents(const ResolvedPath& resolved);

// The resolved path as text: its lead, then its components joined by backslashes.
std::wstring NormalizePathText(const std::wstring& path);

// Whether path, resolved, lies in folder, resolved: then *relative (when given) receives
// its components below folder joined by backslashes, "" for folder itself. sameName
// compares two names as the file system does (letter case). A path whose ".." climbs out
// of folder does not lie in it, whatever it names afterwards.
using SameNameRule = bool (*)(const std::wstring& a, const std::wstring& b);
bool PathInFolder(const std::wstring& folder, const std::wstring& path, SameNameRule sameName,
                  std::wstring* relative);


// Why Windows cannot create a file or folder of this name (one path component) as written,
// or null when it can: a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$, in any letter case, with or without an extension: "aux.h" opens the
// device), a character Windows does not allow (control characters and < > : " / \ | ? *;
// ":" would name a stream), or a dot or space at the end (Windows drops it, so the name
// would become another). Both the builder and the setup's package reader hold names to it.
const char* WindowsNameProblem(const std::wstring& name);

}  // namespace zelvane
