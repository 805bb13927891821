// Where the setup's DLLs come from. The setup runs elevated from folders that other people
// can write to (a downloads folder, the temporary folder that holds the uninstaller's copy),
// so a DLL with a system name placed beside it must never be loaded. The DLLs that Windows
// always takes from the system folder (its known DLLs) are imported as usual; every other
// system DLL the setup uses is imported delay-loaded (see CMakeLists.txt) and loaded, on its
// first call, from the system folder only (with the manifest's side-by-side choice, so the
// version 6 common controls stay).
#pragma once

namespace zelvane {

// Makes the system folder the only place the process searches for DLLs from now on. Where
// the system cannot restrict the search (Windows 7 without its update KB2533623), the
// current folder at least leaves it.
void RestrictDllSearchToSystemFolder();

}  // namespace zelvane
