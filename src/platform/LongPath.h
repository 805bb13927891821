// Paths past the classic 260-character limit. Windows functions take such a path only in the
// "\\?\" form (absolute, normalised, backslashes, no further parsing), so every file-system
// call with a path that may be long goes through ExtendedLengthPath. Short paths are handed
// on unchanged, so that they keep every behaviour of the usual form. Also: the module's own
// path and other names read back from the system at whatever length they have.
#pragma once

#include <windows.h>

#include <string>

namespace zelvane {

// Paths of at least this many characters are passed in the "\\?\" form. Below it even
// CreateDirectoryW (whose limit is 260 less room for an 8.3 name) takes the usual form.
constexpr size_t kLongPathThreshold = 248;

// The form of path that a Windows file function accepts at any length: path itself when
// already "\\?\" or "\\.\", or when shorter than kLongPathThreshold and so is its full path
// (a relative path is measured with the folder it is relative to); otherwise the full path
// ("\\?\C:\..." or "\\?\UNC\server\share\..."). An empty result only for an empty path.
std::wstring ExtendedLengthPath(const std::wstring& path);

// The full path the system makes of path (current folder and drive applied, "." and ".."
// resolved, slashes turned into backslashes), at any length; path itself when it cannot.
std::wstring FullPathOf(const std::wstring& path);

// The "\\?\" form of a full, normalised path; pure text work, for the tests as well.
std::wstring ExtendedFormOfFullPath(const std::wstring& fullPath);

// The usual form of a "\\?\" path (for texts shown, written to the registry or compared):
// "\\?\C:\x" -> "C:\x", "\\?\UNC\s\x" -> "\\s\x"; any other path unchanged.
std::wstring UsualFormOfPath(const std::wstring& path);

// The root of the volume a full path lies on ("C:\\", "\\\\server\\share\\"), ending in a
// backslash; empty when the system cannot tell.
std::wstring VolumeRootOf(const std::wstring& path);

// The system's normalised name of what an open handle refers to, with the drive letter, in
// the "\\?\" form the system gives ("\\?\C:\x", "\\?\UNC\s\x"), however long; empty when
// it gives none. Links along the path are resolved: it names where the handle really is.
std::wstring FinalPathOf(HANDLE handle);

// The full path of a module of this process (null: the executable), however long; empty
// when the system gives none.
std::wstring ModuleFilePath(HMODULE module = nullptr);

// Holds the extended form of a path for one call: LongPath(p).c_str().
class LongPath {
 public:
  explicit LongPath(const wchar_t* path) : text_(ExtendedLengthPath(path ? path : L"")) {}
  explicit LongPath(const std::wstring& path) : text_(ExtendedLengthPath(path)) {}
  const wchar_t* c_str() const { return text_.c_str(); }
  const std::wstring& str() const { return text_; }

 private:
  std::wstring text_;
};

}  // namespace zelvane
