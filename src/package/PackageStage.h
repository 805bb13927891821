// The package stage of loading a setup: chooses (or reuses) the extraction folder below
// the user's temporary folder, copies the package out of the executable's resources,
// lists it and writes it there.
//
// Changes on the machine: creates "<temp>\ZelvanePackage_XXXXXXXX\" (eight upper-case hex
// digits of a number drawn from the time) and the package's files and folders in it. The
// folder is left in place on every outcome; its owner deletes it at cleanup.
#pragma once

#include <cstdint>
#include <string>

#include "script/DualString.h"

namespace zelvane {

// Runs the stage for resource `resourceId` (type 256). packageDir in: a folder from an
// earlier run in this process, reused when it still exists; out: the extraction folder,
// ending in a backslash, set as soon as the folder exists (also when a later step fails).
// With scriptOnly == 1 only the record whose path equals scriptPath (ignoring case) is
// extracted, e.g. "\PackageFiles\SetupScript.xml". True when everything asked for was
// written. The package's copy is freed before returning.
bool RunPackageStage(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly,
                     DualString* packageDir);

// The extraction folder's path for a temporary folder (ending in a backslash) and a drawn
// number: "<temp>ZelvanePackage_%08X\". False when it would not fit 260 characters.
bool FormatPackageFolder(const wchar_t* tempFolder, uint32_t number, std::wstring* folder);

}  // namespace zelvane
