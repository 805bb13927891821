// The command that deletes the uninstaller's temporary copy once its process has gone. The
// command processor is the system folder's own, never the one the user's COMSPEC names, and
// runs without the user's AutoRun commands (/d) and without delayed expansion (/v:off); the
// path is quoted, so spaces and the command separators & | < > ( ) ^ inside it are plain text.
// A quote or a percent sign stays special even inside quotes, and a control character has no
// place in a path: a path with any of them gets no command (its deletion at the next restart,
// scheduled beforehand, is then the only one). Byte-level: no system calls.
#pragma once

#include <string>

namespace zelvane {

// "<systemFolder>\cmd.exe /d /v:off /c del /f /q "<path>"", or empty when path cannot be
// given to the command processor safely (or either text is empty).
std::wstring SelfDeletionCommand(const std::wstring& systemFolder, const std::wstring& path);

}  // namespace zelvane
