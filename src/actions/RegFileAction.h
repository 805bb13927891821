// The RunRegFile action and its service: imports a .reg file by running the system's
// registry editor silently and waiting for it. On a 64-bit system Key64 chooses the editor,
// and with it the view the file's keys land in: the native editor in the Windows folder for
// the 64-bit view, the one in SysWOW64 for the 32-bit view. An element marked os="os64"
// runs only on a 64-bit system and an unmarked one only on a 32-bit system, so a script
// carries one element per kind of system.
//
// Changes on the machine: whatever the registry file holds; with an undo journal, what the
// file's keys and values were before is recorded first.
//
// Caveats: the editor's own exit code is not examined, so a file the editor rejects still
// gives 0. The editor path and its parameter text each hold at most 259 characters; a
// longer one fails rather than starting the editor on a shortened path. File-system
// redirection of the calling thread is off while the action object exists (64-bit system),
// and the calling thread waits until the editor has ended.
#pragma once

#include <cstdint>
#include <string>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "platform/PlatformServices.h"
#include "script/DualString.h"

namespace zelvane {

// Longest editor path and parameter text.
constexpr size_t kMaxRegEditText = 259;

// The program to start and its parameters.
struct RegEditCommand {
  std::wstring program;
  std::wstring parameters;
};

// Forms the command from a Windows folder (no trailing backslash needed): "\regedit.exe",
// or "\SysWOW64\regedit.exe" on a 64-bit system with key64 false; parameters " /s " and the
// path in quotation marks, so that a path with spaces reaches the editor as one word.
// SETUP_E_INVALID_ARG for an empty path or one holding a quotation mark,
// SETUP_E_BUFFER_TOO_SMALL when either text would pass 259 characters.
SetupResult FormRegEditCommand(const wchar_t* windowsDir, bool system64, bool key64,
                               const wchar_t* regFilePath, RegEditCommand* command);

// FormRegEditCommand for this system (GetSystemWindowsDirectoryW, IsSystem64Bit).
SetupResult GetRegEditCommand(const wchar_t* regFilePath, bool key64, RegEditCommand* command);

// The "os" rule of RunRegFile: a marked ("os64") element runs only on a 64-bit system, an
// unmarked one only on a 32-bit system.
bool RegFileAppliesToThisSystem(const wchar_t* osAttribute);

class UndoJournal;

// Records into journal (nothing when null) the state before the import of every key and
// value the file at regFilePath touches, in the view the import writes: the chain of a
// section's missing keys, a deleted section's whole tree, a value line's old value. Flushed.
// 0 as well when the file cannot be read or is no registry file: the editor changes
// nothing then.
SetupResult RecordRegFileImport(UndoJournal* journal, const wchar_t* regFilePath, bool key64);

// Starts the editor hidden on the file and waits until it ends. 0 when it ran, otherwise
// SETUP_E_INVALID_ARG for an empty path, a command error above, or the error of starting it.
SetupResult ImportRegFile(const wchar_t* regFilePath, bool key64);

// <RunRegFile Src [Key64] [os]/>
class RunRegFileAction : public RunRegFileAttributes {
 public:
  explicit RunRegFileAction(ScriptNode* element) : RunRegFileAttributes(element) {}

  // "$[src]" (exact case) becomes Src.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0 when the element does not apply to this system or the editor ran; otherwise the
  // error of ImportRegFile.
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// Creator for the action factory; null when the object cannot be allocated.
SetupAction* CreateRunRegFileAction(ScriptNode* element);

}  // namespace zelvane
