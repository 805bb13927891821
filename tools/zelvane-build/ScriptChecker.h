// ScriptChecker: reads a setup script the way the setup will, before anything is built, and
// lists every fault that would stop the setup or make it misbehave, each with the line where
// the author can fix it. It loads and expands the script with the engine's own script layer
// (against a neutral machine, see NeutralFolderMacroSystem), asks the engine's action
// factory for each action and lets the action read its attributes with its own Load, so
// the rules stay those of the setup. Reads files of the product folder; changes nothing.
//
// Faults: not well-formed XML; no XML declaration, an unknown encoding, bytes that are not
// text in the declared encoding; no Config, or more children than the setup reads; a
// missing or empty product value (ProductCode, ProductName, Publisher, Version,
// InstallDir), a Version that is not four numbers of 0..65535; a $(name) that no value or
// folder macro defines in one of the three languages, a "$(" without ")", values that
// refer to each other without end; an Action list that is never run (unknown or repeated
// name) or no "Insall" list; an element no action type knows; an action that rejects its
// attributes; an action of a described list without an ActionDescString entry in each
// language; a $(srcroot) path in a Src attribute that is not in the product's PackageFiles
// (judged as Windows resolves the path); no "IDS_BTN_FININSH" in some language (the dialog
// would never show); a Banner value that names no file of PackageFiles, or a file that does
// not decode as a BMP or PNG picture (or a PNG whose name does not end in .png).
// Warnings (the build goes on): another dialog text missing in some language; a $(srcroot)
// path elsewhere that the package does not hold, or one that leaves the extraction folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ActionFactory.h"

namespace zelvane::build {

struct ScriptFault {
  uint32_t line = 0;     // 1-based; 0 when the fault has no place in the text
  bool warning = false;  // warnings are reported but do not stop a build
  std::string message;   // UTF-8
};

// "SetupScript.xml:12: message" or "SetupScript.xml:12: warning: message".
std::string FormatFault(const std::string& fileName, const ScriptFault& fault);

// True when faults holds anything but warnings.
bool HasErrors(const std::vector<ScriptFault>& faults);

class ScriptChecker {
 public:
  // factory: the action types the setup knows. productFolder: the folder that holds
  // PackageFiles (where $(srcroot) paths are looked up); empty: they are not looked up.
  ScriptChecker(const ActionFactory& factory, std::wstring productFolder);

  // The faults of the script's bytes (as read from SetupScript.xml), ordered by line.
  // bannerFiles (may be null) is given the files that the script's Banner values name, in
  // any language, as paths below the extraction folder ("PackageFiles\...").
  std::vector<ScriptFault> Check(const std::string& scriptBytes,
                                 std::vector<std::wstring>* bannerFiles = nullptr) const;

  // True when the script's SetupInfo has a Banner value (the fixed banner path then does not
  // matter).
  static bool DefinesBanner(const std::string& scriptBytes);

 private:
  const ActionFactory& factory_;
  std::wstring productFolder_;
};

}  // namespace zelvane::build
