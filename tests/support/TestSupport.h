// Helpers shared by the tests: scratch folders, file contents, text conversion for messages.
#pragma once

#include <windows.h>

#include <string>

namespace zelvane::testing {

// A fresh folder under the temporary folder, deleted with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path without a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadBytes(const std::wstring& path, std::string* bytes);
// The contents of a file, or "<unreadable>", for comparisons in one expression.
std::string Bytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);

// Where the test sources live (fixtures), as a Windows path.
std::wstring TestDataDir();

// A file built beside the test executable (helper program, versioned library); a relative
// path such as "..\tools\x.exe" reaches elsewhere in the build folder.
std::wstring HelperPath(const std::wstring& fileName);
// The contents of such a file, or "<unreadable>".
std::string HelperBytes(const std::wstring& fileName);

// Starts program with arguments (its quoted path comes first on the command line); the
// process handle for the caller to close, or null when it did not start.
HANDLE StartProgram(const std::wstring& program, const std::wstring& arguments);

}  // namespace zelvane::testing
