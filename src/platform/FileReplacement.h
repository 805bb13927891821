// Putting a file in place of another that may be in use: the copy is written beside the
// destination first, the program that runs from an .exe destination is ended, a destination
// in use is moved aside to a discard name, and one that cannot even be renamed is exchanged
// at the next restart (RestartOperations.h). Free functions without state; they act under
// the calling thread's file-system redirection, and paths of any length reach the system in
// their long form (LongPath.h).
//
// Changes on the machine: files written and replaced; processes started from an executable
// being replaced are ended; restart-time operations registered for what cannot go now.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

// What a file written to replace another is called beside it until it goes in. A leftover
// of a run that was killed is removed before the name is used again.
constexpr wchar_t kReplacementSuffix[] = L"~zlvnew";

// Copies source over destination. With compareVersions an older source leaves a newer
// destination alone (0). A new destination is copied straight into place; over an existing
// one the copy is made beside it ("<destination>~zlvnew") and then put in its place as
// ReplaceWithWrittenFile does, so a copy that fails (a full disk) leaves the old file whole.
uint32_t CopyFileReplacing(const wchar_t* source, const wchar_t* destination,
                           bool compareVersions);

// Writes the whole content of a file open for reading (read at explicit offsets from its
// start, so that others may share the handle) to a new file at `to`, which must not exist.
// False with the system's error set; what was written stays for the caller to remove.
bool CopyOpenFile(void* from, const wchar_t* to);

// CopyFileReplacing from a file open for reading (CopyOpenFile), for a source that must not
// be opened by its path again. The version comparison reads the copy made beside the
// destination.
uint32_t CopyOpenFileReplacing(void* source, const wchar_t* destination, bool compareVersions);

// Puts a completely written file (in the destination's own folder) in place of an existing
// destination: the destination is made normal, its program ended when it is an .exe, then
// replaced in one move. A destination in use is renamed aside (its discard name) and the
// written file moved in, and only then is the old file deleted (now, when its last user
// closes it, or at the next restart); if the written file cannot go in, the old one is moved
// back. A destination that cannot even be renamed is exchanged at the next restart.
// 0, or the system's error: the destination then holds the old file and the written file is
// removed, except when the old file could not go back, where both are kept as they are.
uint32_t ReplaceWithWrittenFile(const wchar_t* written, const wchar_t* destination);

// The discard name "<destination>_Discard_<n>" into out; false, with out emptied, when it
// does not fit outChars.
bool FormatDiscardName(const wchar_t* destination, unsigned n, wchar_t* out, size_t outChars);

#ifdef ZELVANE_TEST_SEAM
// Test builds only: every move of a file first asks refusal, which returns the system error
// to fail it with, or 0 to let it go ahead (nullptr: no refusals). For the failures the
// system cannot be made to produce on demand, such as a name that stays taken by a file
// whose deletion is pending.
using MoveRefusalForTesting = unsigned long (*)(const wchar_t* from, const wchar_t* to);
void SetMoveRefusalForTesting(MoveRefusalForTesting refusal);
#endif

}  // namespace zelvane
