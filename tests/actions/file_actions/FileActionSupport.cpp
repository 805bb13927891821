/*
 * Builds the fixture package under a root folder and checks what the actions did with it.
 * SameBytes reads both files whole and compares them, and HoldsHelper points it at a helper beside
 * the executable. ServerLogScope exports ZL_FA_COM_LOG, so child processes started while it lives
 * inherit the log path, and reads the log back line by line to compare with lines made by
 * ServerLine. MakePackage needs root to exist and "pkg" not to.
 */
#include "FileActionSupport.h"

#include <sstream>

#include "platform/file_services/FileServicesTestSupport.h"

namespace zelvane::testing {

::testing::AssertionResult SameBytes(const std::wstring& expected, const std::wstring& actual) {
  std::string a;
  std::string b;
  // An unreadable file fails before any comparison, and the message names the path in UTF-8
  // instead of dumping binary bytes.
  if (!ReadBytes(expected, &a)) return ::testing::AssertionFailure() << ToUtf8(expected) << " is unreadable";
  if (!ReadBytes(actual, &b)) return ::testing::AssertionFailure() << ToUtf8(actual) << " is unreadable";
  if (a != b) {
    return ::testing::AssertionFailure() << ToUtf8(actual) << " differs from " << ToUtf8(expected);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult HoldsHelper(const std::wstring& fileName, const std::wstring& path) {
  return SameBytes(HelperPath(fileName), path);
}

ServerLogScope::ServerLogScope(const std::wstring& path) : path_(path) {
  // Deleting any old log first means Lines sees only what children wrote during this scope.
  DeleteFileW(path_.c_str());
  SetEnvironmentVariableW(L"ZL_FA_COM_LOG", path_.c_str());
}

ServerLogScope::~ServerLogScope() {
  // The variable is removed before the file is deleted, so children started later get no log path.
  SetEnvironmentVariableW(L"ZL_FA_COM_LOG", nullptr);
  DeleteFileW(path_.c_str());
}

std::vector<std::string> ServerLogScope::Lines() const {
  std::vector<std::string> lines;
  std::string bytes;
  // A log that no child has written yet gives an empty list.
  if (!ReadBytes(path_, &bytes)) return lines;
  std::istringstream stream(bytes);
  // getline splits on '\n' alone, so "a\nb\n" gives two lines with no empty third one.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string ServerLine(const std::string& what, const std::string& tag,
                       const std::wstring& module, const std::wstring& commandLine, int show) {
  // With the default show, ServerLine("x", "t", L"m.dll", L"cmd") gives "x|t|show=0|m.dll|cmd",
  // since SW_HIDE is 0.
  return what + "|" + tag + "|show=" + std::to_string(show) + "|" + ToUtf8(module) + "|" +
         ToUtf8(commandLine);
}

std::wstring WindowsFolder() {
  // The zeroed buffer leaves text empty if the call fails.
  wchar_t folder[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(folder, MAX_PATH);
  std::wstring text = folder;
  if (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

bool MakePackage(const std::wstring& root) {
  const std::wstring tree = root + L"\\pkg\\tree";
  const std::wstring lib = root + L"\\pkg\\lib";
  // Parents come before children because each CreateDirectoryW needs its parent; it also fails on
  // an existing folder, so a second MakePackage on the same root returns false.
  for (const std::wstring& folder : {root + L"\\pkg", tree, tree + L"\\data.v1",
                                     tree + L"\\data.v1\\deep", tree + L"\\bin", lib}) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  }
  const std::wstring hidden = tree + L"\\hidden.dat";
  // The chain stops at the first failure; table.bin's length is given as 4 because its bytes
  // include a zero that would otherwise end the literal.
  return WriteBytes(tree + L"\\readme.txt", "read me") && WriteBytes(hidden, "hidden") &&
         SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) &&
         WriteBytes(tree + L"\\data.v1\\table.bin", std::string("\x00\x01\x02\xff", 4)) &&
         WriteBytes(tree + L"\\data.v1\\deep\\leaf.txt", "leaf") &&
         CopyHelper(L"zl_fs_victim.exe", tree + L"\\bin\\zl-fa-tool.exe") &&
         CopyHelper(L"zl_fa_comsrv_1.dll", lib + L"\\comsrv.dll") &&
         CopyHelper(L"zl_fa_comsrv_2.dll", lib + L"\\comsrv2.dll") &&
         CopyHelper(L"zl_fa_comsrv.exe", lib + L"\\server.exe") &&
         CopyHelper(L"zl_ver_2000.dll", lib + L"\\shared.dll");
}

bool MakeFolders(const std::wstring& path) {
  // The search starts at index 3 to skip a drive root such as "C:\"; for "C:\a\b" the loop makes
  // "C:\a" and the call after it makes "C:\a\b", ignoring errors for folders that already exist.
  for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos;
       slash = path.find(L'\\', slash + 1)) {
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
  return DirectoryExists(path);
}

}  // namespace zelvane::testing
