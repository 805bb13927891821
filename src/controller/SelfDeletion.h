// Which executable an uninstall deletes when it ends, and the command that deletes it once its
// process has gone. An uninstall that failed or was cancelled keeps the executable that was
// run (a deployment tool runs its cached installer again); only the temporary relaunch copy
// goes whatever the outcome.
//
// The command processor is the system folder's own, never the one the user's COMSPEC names, and
// runs without the user's AutoRun commands (/d) and without delayed expansion (/v:off); the
// path is quoted, so spaces and the command separators & | < > ( ) ^ inside it are plain text.
// A quote or a percent sign stays special even inside quotes, and a control character has no
// place in a path: a path with any of them gets no command (its deletion at the next restart,
// scheduled beforehand, is then the only one). Byte-level: no system calls.
#pragma once

#include <string>

namespace zelvane {

// The temporary relaunch copy lives in a protected folder of its own below the temporary
// folder, both named with one number: "Uninstallation_XXXXXXXX.exe" in
// "<temp folder>ZelvaneUninstall_XXXXXXXX".
constexpr wchar_t kRelaunchFolderPrefix[] = L"ZelvaneUninstall_";
constexpr wchar_t kRelaunchCopyPrefix[] = L"Uninstallation_";
constexpr wchar_t kRelaunchCopySuffix[] = L".exe";

// The copy's path in its folder (which ends in a backslash and in the folder's number).
std::wstring RelaunchCopyPath(const std::wstring& folder);

// True when modulePath is a relaunch copy in its folder straight inside tempFolder (which
// ends in a backslash): both names with the same eight upper-case hexadecimal digits. Folder,
// prefixes and suffix compare without regard to the case of ASCII letters.
bool IsRelaunchCopy(const std::wstring& tempFolder, const std::wstring& modulePath);

// "<systemFolder>\cmd.exe /d /v:off /c del /f /q "<path>"", with " & rd /q "<folder>"" after
// it when a folder is given (the copy's own, empty once the copy is gone), or empty when a
// path cannot be given to the command processor safely (or a text is empty).
std::wstring SelfDeletionCommand(const std::wstring& systemFolder, const std::wstring& path,
                                 const std::wstring& folder = std::wstring());

}  // namespace zelvane
