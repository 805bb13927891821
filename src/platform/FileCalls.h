// The system's file calls as the file services make them: every path in its long form
// (LongPath.h), every move through the test seam that can refuse it, and the small path
// texts the tree, replacement and restart operations share. Internal to those services.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>

namespace zelvane {
namespace filecalls {

// Joins the parts into out; false, with out emptied, when they do not fit with the
// terminator. Never hands on a shortened path.
bool JoinInto(wchar_t* out, size_t capacity, std::initializer_list<const wchar_t*> parts);

DWORD Attributes(const wchar_t* path);
bool SetAttributes(const wchar_t* path, DWORD attributes);
bool Move(const wchar_t* from, const wchar_t* to, DWORD flags);
bool Copy(const wchar_t* from, const wchar_t* to);
bool PathExists(const wchar_t* path);
bool Delete(const wchar_t* path);

// Removes a file written to replace another that could not go in; the error being reported
// stays the last one.
void RemoveWritten(const wchar_t* path);

bool IsDotEntry(const wchar_t* name);

// The folder and the last name of a path; false for a path without both.
bool SplitLastName(const wchar_t* path, std::wstring* folder, std::wstring* name);

// Makes an entry opened for FILE_WRITE_ATTRIBUTES normal, so that a read-only one can go.
void MakeNormal(HANDLE entry);

}  // namespace filecalls
}  // namespace zelvane
