// Whether this run left work for the next restart (a file exchanged or deleted at restart
// time). The setup's exit code reports it to deployment tools.
#pragma once

namespace zelvane {

// Records that an operation was registered for the next restart.
void NoteRestartRequired();
// True once anything of this process waits for the next restart.
bool RestartRequired();

}  // namespace zelvane
