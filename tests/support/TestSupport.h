// Helpers shared by the tests: scratch folders, file contents, text conversion for messages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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
// Names of the entries of folder that match pattern ("." and ".." left out), sorted; empty
// when the folder cannot be read.
std::vector<std::wstring> ListFolder(const std::wstring& folder, const wchar_t* pattern = L"*");

// A Unix path from the environment as a Windows path (through drive Z:); empty when unset.
std::wstring PathFromEnvironment(const wchar_t* name);

// Where the test sources live (fixtures), as a Windows path.
std::wstring TestDataDir();

// The i686 build (the shipped flavour), whose programs run here as WoW64 processes.
std::wstring I686BuildDir();

// The setup.exe the installers of a test are made from: the one CTest names in
// ZELVANE_SETUP_EXE (the i686 product, for the WoW64 runs), else builtHere.
std::wstring SetupExeUnderTest(const std::wstring& builtHere);
// True in the runs that CTest points at the i686 setup.exe.
bool SetupRunsAsWow64();
// True when the process runs under WoW64 (a 32-bit program on this 64-bit system).
bool IsWow64Program(HANDLE process);

// A file built beside the test executable (helper program, versioned library); a relative
// path such as "..\tools\x.exe" reaches elsewhere in the build folder.
std::wstring HelperPath(const std::wstring& fileName);
// The contents of such a file, or "<unreadable>".
std::string HelperBytes(const std::wstring& fileName);

// Starts program with arguments (its quoted path comes first on the command line); the
// process handle for the caller to close, or null with the last error set when it did not
// start. A failed start is retried twice and every failure printed.
HANDLE StartProgram(const std::wstring& program, const std::wstring& arguments);

}  // namespace zelvane::testing
