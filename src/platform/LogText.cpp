// The setup log's line formatting (LogText.h): patterns filled in, lines laid out, control
// characters escaped, result codes, UTF-8 of wide text, the default log file name and the
// log switch.
#include "platform/LogText.h"

#include <cwchar>

#include "platform/NumberText.h"

namespace zelvane {

// Copies the pattern byte by byte and replaces "%" followed by one digit from 1 to 9 with that
// argument. Only one digit is read, so "%10" gives argument 1 followed by a literal "0". A "%"
// before any other byte stays as written, so "%%1" gives "%" and then argument 1.
std::string FormatLogPattern(const char* pattern, std::initializer_list<std::string> arguments) {
  std::string text;
  if (!pattern) return text;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const size_t index = static_cast<size_t>(p[1] - '1');
      // With arguments {"a"}, the pattern "%1-%2" gives "a-": a number past the end of the list
      // adds nothing.
      if (index < arguments.size()) text += *(arguments.begin() + index);
      // Skips the digit as well, so it is not copied after the argument.
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

// Pads each field to a fixed width with NumberText, so month 3 becomes "03" and milliseconds 7
// become "007". Every line's prefix therefore has the same length, apart from the process id.
std::string FormatLogLine(const LogTime& time, uint32_t processId, const std::string& text) {
  std::string line = NumberText(time.year, 4) + "-" + NumberText(time.month, 2) + "-" +
                     NumberText(time.day, 2) + " " + NumberText(time.hour, 2) + ":" +
                     NumberText(time.minute, 2) + ":" + NumberText(time.second, 2) + "." +
                     NumberText(time.milliseconds, 3) + " [" + NumberText(processId) + "] ";
  // Only CR and LF are replaced here. Other control characters are left for
  // EscapeControlCharacters to handle before the text arrives.
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += "\r\n";
  return line;
}

std::string EscapeControlCharacters(const std::string& text) {
  std::string escaped;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // For example, ESC (0x1B) becomes "\x1B", upper-case and two digits, as NumberText gives it.
      escaped += "\\x" + NumberText(c, 2, 16);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      escaped += "\\u0085";
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      escaped += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

// Always eight hex digits, so 42 gives "0x0000002A" and a value with the top bit set, such as an
// HRESULT, shows all of its digits.
std::string HexCode(uint32_t code) {
  return "0x" + NumberText(code, 8, 16);
}

std::wstring DefaultLogFileName(const std::wstring& name, const LogTime& time) {
  std::wstring safe;
  for (wchar_t c : name) {
    const bool forbidden = c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
    safe += forbidden ? L'_' : c;
  }
  // Windows drops trailing dots and spaces from a name; keep what was meant.
  while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' ')) safe.pop_back();
  const std::string stamp = "Setup_" + NumberText(time.year, 4) + NumberText(time.month, 2) +
                            NumberText(time.day, 2) + "_" + NumberText(time.hour, 2) +
                            NumberText(time.minute, 2) + NumberText(time.second, 2) + ".log";
  // Widens each byte on its own. This holds because the stamp contains only ASCII letters, digits,
  // "_" and ".".
  const std::wstring wideStamp(stamp.begin(), stamp.end());  // ASCII only
  // The name "My App." becomes "My App_Setup_…". The name "..." is trimmed to nothing and gives
  // the stamp alone.
  return safe.empty() ? wideStamp : safe + L"_" + wideStamp;
}

bool ReadLogSwitch(const std::wstring& argument, std::wstring* path) {
  static const wchar_t kSwitch[] = L"/LOG";
  // The length of kSwitch without its terminator.
  const size_t n = 4;
  if (argument.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = argument[i];
    // Only ASCII letters are folded, so "/log" and "/Log" match, but "-LOG" does not.
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != kSwitch[i]) return false;
  }
  if (argument.size() == n) {
    if (path) path->clear();
    return true;
  }
  // "/LOGFILE" is refused here, because the fifth character is not "=". "/LOG=" is accepted with
  // an empty path, which matches the result of "/LOG" alone.
  if (argument[n] != L'=') return false;
  if (path) *path = argument.substr(n + 1);
  return true;
}

}  // namespace zelvane
