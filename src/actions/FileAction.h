// The File action: installs one file, or the whole contents of a folder, at its destination,
// and registers a copied COM server when the script asks. Also the registration routine that
// DelFile uses in its unregister form.
//
// A source in the extraction folder ($(srcroot)) is read straight from the package and each
// file written once, in place when new, or beside the old one and moved over it.
//
// Changes on the machine: missing destination folders are created; files are copied over
// older ones (a running program at an .exe destination is ended, files in use are moved
// aside or exchanged at the next restart, see FileReplacement.h); with Register the copied
// file's registration program runs: regsvr32 for a library, the program itself with
// "/regserver" for an .exe.
//
// Caveats: in tree mode ("\*" at the end of Src) the last character of Dest is removed,
// whatever it is; the convention is to end both paths in "\*". Register and CmpVer have no
// effect in tree mode. A registration is waited for at most 5 s and its exit code is not
// examined, so a server that rejects its registration still counts as registered.
// File-system redirection of the calling thread is off while the action object exists
// (64-bit system).
#pragma once

#include <cstddef>
#include <string>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "platform/PlatformServices.h"
#include "script/DualString.h"

namespace zelvane {

// Capacity of the registration command line, terminator included.
constexpr size_t kComServerCommandChars = 520;

// Forms the command line that registers (or unregisters) a COM server, from a Windows
// folder: for an .exe, the quoted path and " /regserver" or " /unregserver"; otherwise
// regsvr32 from "\SysWow64\" when the process runs under WOW64 and the element is not
// 64-bit, from "\System32\" in every other case, with " /u " when unregistering, then
// " /s " and the quoted path. SETUP_E_INVALID_ARG for an empty folder or path,
// SETUP_E_FAILED for a 64-bit element on a 32-bit system (no program can serve it),
// SETUP_E_BUFFER_TOO_SMALL when the line does not fit kComServerCommandChars.
SetupResult FormComServerCommand(const wchar_t* windowsDir, const wchar_t* path, bool element64,
                                 bool registering, bool processWow64, bool system64,
                                 std::wstring* commandLine);

// Starts the registration program of path hidden (FormComServerCommand for this system) and
// waits for it up to 5 s. True when it was started; otherwise false with the reason in
// GetLastError.
bool RegisterComServer(const wchar_t* path, bool element64, bool registering);

// The folder of a destination file, as the shell's PathRemoveFileSpecW gives it, at any
// length; false when the path names no folder.
bool DestinationFolder(const wchar_t* destination, std::wstring* folder);

// <File Src Dest [Register] [CmpVer] [os]/>
class FileAction : public FileAttributes {
 public:
  explicit FileAction(ScriptNode* element) : FileAttributes(element) {}

  // "$[src]" and "$[dest]" replaced, then Register="True" and CmpVer="True" appended
  // (without spaces) for the flags that are set.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0, SETUP_E_NO_DATA for a destination without a folder part, the error of the folder
  // creation or copy, or the error of starting the registration program.
  SetupResult Execute(SetupContext* context) override;
  // A source in the extraction folder is copied straight from the package.
  bool ReadsPackageItself() const override { return true; }

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// Creator for the action factory; null when the object cannot be allocated.
SetupAction* CreateFileAction(ScriptNode* element);

}  // namespace zelvane
