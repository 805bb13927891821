// Which registry keys and values a .reg file touches, read from the file's bytes the way the
// system's registry editor reads them, so that RunRegFile can record their previous state
// before the editor imports the file. No system calls: it builds and runs on any system.
//
// The lines are taken as the editor takes them: a section line "[KEY]" opens a key and
// "[-KEY]" deletes one; a value line (a quoted name or @, "=", then data) sets a value of
// the open key, or deletes it with "=-". Hex data ending in a backslash goes on over the
// next lines (blank lines and ";" comments in between are skipped); the line that breaks
// such a run is part of the broken value, whatever it holds, as it is for the editor.
// Anything else (comments, lines the editor cannot read) is passed over.
//
// A value line is listed when its name, "=" and the kind of its data (a quotation mark,
// "hex:", "hex(N):", "dword:") are right, without checking the data itself: the editor
// would reject some of those, and recording one value too many costs nothing where one too
// few would not be put back. Roots are not checked either; the caller knows which it can
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zelvane {

struct RegFileTouch {
  enum class Kind { kKey, kDeletedKey, kValue, kDeletedValue };
  Kind kind = Kind::kKey;
  std::wstring root;       // the text before the first backslash, ASCII letters upper-cased
  std::wstring subKey;     // the rest, without leading and trailing backslashes
  std::wstring valueName;  // unescaped; empty for the default value and for key entries
  bool defaultValue = false;  // the key's default value: @, or the quoted empty name
};

// Text of one line of an ANSI .reg file (no line end in it) in the system's ANSI code page.
using AnsiDecoder = std::function<std::wstring(const char* bytes, size_t size)>;

// Reads a .reg file held in memory: UTF-16LE after its byte-order mark, UTF-8 after its
// byte-order mark, otherwise ANSI, each line of which that is not plain ASCII goes through
// decodeAnsi (bytes widened one by one when decodeAnsi is empty). The first line must be
// "Windows Registry Editor Version 5.00" or "REGEDIT4" (white space around it allowed).
// Calls visit for each key section and for each value line of an open key, in file order.
// CR, LF and CR LF each end a line; a NUL ends a line's text; an odd last byte of UTF-16 is
// ignored. Keeps no more than one line at a time. False, with nothing visited, for bytes
// without that first line.
bool ReadRegFileTouches(const uint8_t* bytes, size_t size, const AnsiDecoder& decodeAnsi,
                        const std::function<void(const RegFileTouch&)>& visit);

}  // namespace zelvane
