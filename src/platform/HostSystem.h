// HostSystem: what the installer builder asks of the system it runs on, so that one builder
// serves Windows and Linux alike: the ANSI code page and default language, and whole-file
// reads and writes, folder listings and renames. On Windows these are the system's own wide
// calls; elsewhere POSIX calls, with wide paths held as UTF-8 on disk and the locale
// (LC_ALL, LC_CTYPE, LANG) read the way Wine reads it, so that the builder gives the same
// results there as the Windows builder under Wine in the same locale.
//
// Each system's half is a file of its own (HostSystemWindows.cpp, HostSystemPosix.cpp), which
// the build files choose; HostSystem.cpp holds what the two share.
//
// Paths are wide text. A relative path joined by HostJoinPath or HostFindPath is written with
// "\" as scripts and packages write it; off Windows it is read with "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

// The code page that code page 0 (CP_ACP) stands for: 1252 off Windows unless the locale is
// Chinese (zh_CN, zh_SG: 936; zh_TW, zh_HK, zh_MO: 950).
uint32_t HostAnsiCodePage();
// The system's default language identifier (0x0804, 0x0404, 0x0409 from the locale off
// Windows).
uint16_t HostLanguageId();

// MultiByteToWideChar and WideCharToMultiByte with flags 0 (code page 0: HostAnsiCodePage).
// Off Windows, glibc's tables, which agree with Windows' on text the code page holds; bytes
// that are not text become U+FFFD (UTF-8), the same code point (1252) or "?", characters the
// code page lacks "?" (Windows may choose a look-alike there). False when the text is empty
// or nothing converts. Wide text is UTF-16 on Windows and UTF-32 elsewhere.
bool HostToWide(const char* text, uint32_t codePage, std::wstring* out);
bool HostToMultiByte(const wchar_t* text, uint32_t codePage, std::string* out);
// Without substitutes or best-fit forms: false when a character has no form of its own in
// the code page.
bool HostToMultiByteExact(const wchar_t* text, uint32_t codePage, std::string* out);

// True when length bytes are all text in the code page (MB_ERR_INVALID_CHARS).
bool HostIsText(const char* bytes, size_t length, uint32_t codePage);

enum class HostPathKind { Missing, File, Folder };
HostPathKind HostPathKindOf(const std::wstring& path);

// The absolute form of path, "." and ".." resolved as text; path itself when that fails.
std::wstring HostFullPath(const std::wstring& path);

// folder, then relative ("\"-separated).
std::wstring HostJoinPath(const std::wstring& folder, const std::wstring& relative);
// As HostJoinPath, each component of relative matched with what the folder holds ignoring
// letter case, as Windows opens a path; a component not found stays as written.
std::wstring HostFindPath(const std::wstring& folder, const std::wstring& relative);

// True when the two paths name one file by their text: letter case ignored on Windows.
bool HostSamePathText(const std::wstring& a, const std::wstring& b);

bool HostReadFile(const std::wstring& path, std::string* bytes);
// Creates or truncates the file. False with the system's error code in *error (may be null).
bool HostWriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes, uint32_t* error);
void HostDeleteFile(const std::wstring& path);
// Renames from over to, replacing it (copying when the rename cannot cross volumes).
bool HostMoveReplacing(const std::wstring& from, const std::wstring& to, uint32_t* error);

struct HostFolderItem {
  std::wstring name;
  bool folder = false;  // of what a link names
  bool link = false;    // a symbolic link (on Windows any name surrogate: links, junctions)
  uint64_t size = 0;    // a file's bytes (of what a link names)
};
// The items of folder ("." and ".." left out), links followed, in the system's order. False
// when the folder cannot be listed to its end.
bool HostListFolder(const std::wstring& folder, std::vector<HostFolderItem>* items);

// The absolute path of what path names, every link in it resolved; empty when it cannot be
// resolved (a dangling link, a link loop).
std::wstring HostRealPath(const std::wstring& path);

}  // namespace zelvane
