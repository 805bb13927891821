// The texts of the setup log, byte for byte: the line layout, patterns filled in,
// hexadecimal result codes, UTF-8 from UTF-16 and the default log file name; the messages
// themselves are the catalogue's (LogMessages.h, included here for every caller).
// Values in, values out: no handles, no system calls, so every line can be checked alone.
//
// A line is "YYYY-MM-DD HH:MM:SS.mmm [pid] text" followed by CR LF; text never holds a line
// break (one is shown as a space), so a reader can take the log line by line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/LogMessages.h"
#include "platform/Utf8Text.h"

namespace zelvane {

// The pattern with %1 to %9 replaced by the arguments (UTF-8); a missing argument is empty.
std::string FormatLogPattern(const char* pattern, std::initializer_list<std::string> arguments);

// One whole line with its CR LF; line breaks inside text become spaces.
struct LogTime {
  uint16_t year, month, day, hour, minute, second, milliseconds;
};
std::string FormatLogLine(const LogTime& time, uint32_t processId, const std::string& text);

// text (UTF-8) with every control character written as an escape: CR, LF and tab as \r, \n
// and \t, any other below 0x20 and DEL as \xNN, and the characters some readers take as a
// line break (U+0085, U+2028, U+2029) as \uNNNN. For texts that others choose, such as the
// command line, so that they cannot end a line or start one that looks like the setup's.
std::string EscapeControlCharacters(const std::string& text);

// "0x0000002A".
std::string HexCode(uint32_t code);

// "<name>_Setup_YYYYMMDD_HHMMSS.log" with characters that no file name may hold (and
// control characters) replaced by "_"; an empty name gives "Setup_...".
std::wstring DefaultLogFileName(const std::wstring& name, const LogTime& time);

// The path that a "/LOG" or "/LOG=<path>" argument names: true for a log switch (path empty
// for "/LOG" alone), false for every other argument. Case does not matter.
bool ReadLogSwitch(const std::wstring& argument, std::wstring* path);

}  // namespace zelvane
