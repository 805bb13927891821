// Names below the user's temporary folder that nobody else can have made or can swap: the
// number in the name comes from the system's cryptographic generator, the folder or file is
// created exclusively (an existing one of that name is never used: another number is drawn)
// and carries a protected DACL that grants SYSTEM and the Administrators group alone.
//
// Changes on the machine: creates the folder or file; removing it is the caller's job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EngineCodes.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

// The DACL of what this layer creates, as SDDL: protected (nothing inherited from the
// temporary folder), full control for SYSTEM and the Administrators group, inherited by
// everything created below.
constexpr wchar_t kProtectedDacl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The user's temporary folder, ending in a backslash, however long; empty on failure.
std::wstring TempFolderPath();

// A number from the system's cryptographic generator; false when it gives none.
bool CryptoRandomNumber(uint32_t* number);

// Makes "<temp><prefix>XXXXXXXX<suffix>" (eight upper-case hex digits). With a suffix
// ending in a backslash a folder is created and *handle holds it open without delete
// sharing (so that it can be neither renamed nor replaced while held); otherwise a file is
// created and *handle holds it open for writing. 0, or the system's error.
uint32_t CreateProtectedTempItem(const wchar_t* prefix, const wchar_t* suffix,
                                 std::wstring* path, ScopedHandle* handle);

// Creates a folder that must not exist yet, with the protected DACL, and holds it open as
// CreateProtectedTempItem does. ERROR_ALREADY_EXISTS when the name is taken by anything
// (folder, file or link), or the system's error; a reparse point is never accepted.
uint32_t CreateProtectedFolder(const std::wstring& path, ScopedHandle* handle);

// Upper-case hex of number, eight digits.
std::wstring Hex8(uint32_t number);

#ifdef ZELVANE_TEST_SEAM
// Test builds only: the generator gives these numbers first, in order, so that a test can
// have a name taken before the setup draws it.
void QueueRandomNumbersForTesting(const std::vector<uint32_t>& numbers);
#endif

}  // namespace zelvane
