// The .reg file reader of RegFileContents.h: lines out of the three encodings, and the
// editor's reading of section, value and hex continuation lines.
#include "actions/RegFileContents.h"

namespace zelvane {

namespace {

enum class Encoding { kAnsi, kUtf8, kUtf16 };

void AppendCodePoint(uint32_t cp, std::wstring* out) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out->push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      return;
    }
  }
  out->push_back(static_cast<wchar_t>(cp));
}

// One code point from UTF-8 at p (before end); U+FFFD and one byte for anything malformed.
uint32_t DecodeUtf8(const uint8_t* p, const uint8_t* end, size_t* used) {
  *used = 1;
  const uint8_t lead = p[0];
  if (lead < 0x80) return lead;
  size_t count = 0;
  uint32_t cp = 0;
  uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0xFFFD;
  }
  if (static_cast<size_t>(end - p) <= count) return 0xFFFD;
  for (size_t i = 1; i <= count; ++i) {
    const uint8_t b = p[i];
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  *used = count + 1;
  return cp;
}

// Hands out the file's lines one at a time, each in one reused buffer.
class LineReader {
 public:
  LineReader(const uint8_t* bytes, size_t size, Encoding encoding, const AnsiDecoder& decodeAnsi)
      : p_(bytes), end_(bytes + size), encoding_(encoding), decodeAnsi_(decodeAnsi) {
    if (encoding_ == Encoding::kUtf16 && size % 2 != 0) --end_;
  }

  bool Next(std::wstring* line) {
    line->clear();
    if (p_ >= end_) return false;
    if (encoding_ == Encoding::kUtf16) {
      NextUtf16(line);
    } else {
      NextBytes(line);
    }
    return true;
  }

 private:
  void NextUtf16(std::wstring* line) {
    bool ended = false;  // a NUL was met: the rest of the line is not text
    while (p_ < end_) {
      const uint16_t unit = static_cast<uint16_t>(p_[0] | p_[1] << 8);
      p_ += 2;
      if (unit == '\n') break;
      if (unit == '\r') {
        if (p_ < end_ && p_[0] == '\n' && p_[1] == 0) p_ += 2;
        break;
      }
      if (unit == 0) ended = true;
      if (!ended) line->push_back(static_cast<wchar_t>(unit));
    }
    if constexpr (sizeof(wchar_t) == 4) JoinSurrogates(line);
  }

  // Wide characters wider than UTF-16 take each pair of surrogates as one code point; a
  // surrogate without its partner stays as it is.
  static void JoinSurrogates(std::wstring* line) {
    size_t out = 0;
    for (size_t i = 0; i < line->size(); ++i) {
      const uint32_t unit = static_cast<uint32_t>((*line)[i]);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < line->size()) {
        const uint32_t next = static_cast<uint32_t>((*line)[i + 1]);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          (*line)[out++] = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
          ++i;
          continue;
        }
      }
      (*line)[out++] = static_cast<wchar_t>(unit);
    }
    line->resize(out);
  }

  void NextBytes(std::wstring* line) {
    const uint8_t* start = p_;
    const uint8_t* textEnd = nullptr;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') {
      if (*p_ == 0 && !textEnd) textEnd = p_;
      ++p_;
    }
    if (!textEnd) textEnd = p_;
    if (p_ < end_) {
      if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n') ++p_;
      ++p_;
    }
    bool ascii = true;
    for (const uint8_t* q = start; q < textEnd && ascii; ++q) ascii = *q < 0x80;
    if (ascii || (encoding_ == Encoding::kAnsi && !decodeAnsi_)) {
      // Every ANSI code page holds ASCII as it is.
      line->assign(start, textEnd);
    } else if (encoding_ == Encoding::kAnsi) {
      *line = decodeAnsi_(reinterpret_cast<const char*>(start), static_cast<size_t>(textEnd - start));
      const size_t nul = line->find(L'\0');
      if (nul != std::wstring::npos) line->resize(nul);
    } else {
      for (const uint8_t* q = start; q < textEnd;) {
        size_t used = 1;
        AppendCodePoint(DecodeUtf8(q, textEnd, &used), line);
        q += used;
      }
    }
  }

  const uint8_t* p_;
  const uint8_t* end_;
  Encoding encoding_;
  const AnsiDecoder& decodeAnsi_;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

size_t SkipBlanks(const std::wstring& line, size_t i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The text at i starts with the ASCII word, letter case ignored.
bool StartsWithWord(const std::wstring& line, size_t i, const char* word) {
  for (; *word; ++word, ++i) {
    if (i >= line.size()) return false;
    wchar_t c = line[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != static_cast<wchar_t>(*word)) return false;
  }
  return true;
}

bool IsHeader(const std::wstring& line) {
  size_t first = SkipBlanks(line, 0);
  size_t last = line.size();
  while (last > first && IsBlank(line[last - 1])) --last;
  const std::wstring text = line.substr(first, last - first);
  return text == L"REGEDIT4" || text == L"Windows Registry Editor Version 5.00";
}

// Hex data "11,22,..." from i: true when it ends in the continuation mark, a backslash where
// the next byte would stand, with nothing but blanks or a comment after it. Data the editor
// rejects never continues.
bool HexDataContinues(const std::wstring& line, size_t i) {
  while (i < line.size()) {
    size_t t = SkipBlanks(line, i);
    const size_t digits = t;
    uint32_t value = 0;
    while (t < line.size() && HexDigitValue(line[t]) >= 0) {
      if (value <= 0xFF) value = value * 16 + static_cast<uint32_t>(HexDigitValue(line[t]));
      ++t;
    }
    if (t == digits) {
      if (t >= line.size() || line[t] != L'\\') return false;
      const size_t rest = SkipBlanks(line, t + 1);
      return rest == line.size() || line[rest] == L';';
    }
    if (value > 0xFF) return false;
    if (t >= line.size() || line[t] != L',') return false;
    i = t + 1;
  }
  return false;
}

// The quoted name from i (just past the opening quotation mark): \\ and \" stand for
// themselves, \n and \r for the line breaks, any other escaped character for itself; \0 or
// a missing closing mark makes the line unreadable.
bool ReadQuotedName(const std::wstring& line, size_t i, std::wstring* name, size_t* next) {
  name->clear();
  for (; i < line.size(); ++i) {
    wchar_t c = line[i];
    if (c == L'"') {
      *next = i + 1;
      return true;
    }
    if (c == L'\\') {
      if (++i >= line.size()) return false;
      c = line[i];
      if (c == L'0') return false;
      if (c == L'n') c = L'\n';
      if (c == L'r') c = L'\r';
    }
    name->push_back(c);
  }
  return false;
}

class RegFileParser {
 public:
  explicit RegFileParser(const std::function<void(const RegFileTouch&)>& visit) : visit_(visit) {}

  void Line(const std::wstring& line) {
    const size_t i = SkipBlanks(line, 0);
    if (inHexData_) {
      if (i == line.size() || line[i] == L';') return;
      // A line that is not hex data breaks the value, and the editor drops both.
      inHexData_ = HexDigitValue(line[i]) >= 0 && HexDataContinues(line, i);
      return;
    }
    if (i == line.size()) return;
    if (line[i] == L'[') {
      SectionLine(line, i + 1);
    } else if (line[i] == L'"' || line[i] == L'@') {
      ValueLine(line, i);
    }
  }

 private:
  void SectionLine(const std::wstring& line, size_t i) {
    // "[ KEY]" and a line without a closing bracket are not section lines: the open key
    // stays open.
    if (i >= line.size() || IsBlank(line[i])) return;
    const size_t close = line.rfind(L']');
    if (close == std::wstring::npos || close < i) return;
    bool deleted = false;
    if (line[i] == L'-') {
      deleted = true;
      ++i;
    }
    keyOpen_ = false;
    // "[]" opens nothing; "[-]" and "[- KEY]" delete nothing.
    if (i == close || (deleted && IsBlank(line[i]))) return;

    size_t slash = line.find(L'\\', i);
    if (slash == std::wstring::npos || slash > close) slash = close;
    RegFileTouch touch;
    touch.kind = deleted ? RegFileTouch::Kind::kDeletedKey : RegFileTouch::Kind::kKey;
    touch.root.assign(line, i, slash - i);
    for (wchar_t& c : touch.root) {
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    size_t first = slash, last = close;
    while (first < last && line[first] == L'\\') ++first;
    while (last > first && line[last - 1] == L'\\') --last;
    touch.subKey.assign(line, first, last - first);
    visit_(touch);
    if (!deleted) {
      keyOpen_ = true;
      root_ = touch.root;
      subKey_ = touch.subKey;
    }
  }

  // Read even where no key is open, for its data may continue over the next lines.
  void ValueLine(const std::wstring& line, size_t i) {
    RegFileTouch touch;
    touch.kind = RegFileTouch::Kind::kValue;
    if (line[i] == L'@') {
      ++i;
    } else if (!ReadQuotedName(line, i + 1, &touch.valueName, &i)) {
      return;
    }
    touch.defaultValue = touch.valueName.empty();
    i = SkipBlanks(line, i);
    if (i >= line.size() || line[i] != L'=') return;
    i = SkipBlanks(line, i + 1);
    if (i >= line.size()) return;

    if (line[i] == L'-') {
      const size_t rest = SkipBlanks(line, i + 1);
      if (rest != line.size() && line[rest] != L';') return;
      touch.kind = RegFileTouch::Kind::kDeletedValue;
    } else if (StartsWithWord(line, i, "hex:")) {
      inHexData_ = HexDataContinues(line, i + 4);
    } else if (StartsWithWord(line, i, "hex(")) {
      // hex(N): with N a hexadecimal type number of 32 bits
      size_t t = i + 4;
      uint64_t type = 0;
      while (t < line.size() && HexDigitValue(line[t]) >= 0 && type <= 0xFFFFFFFFu) {
        type = type * 16 + static_cast<uint64_t>(HexDigitValue(line[t]));
        ++t;
      }
      if (t == i + 4 || type > 0xFFFFFFFFu || !StartsWithWord(line, t, "):")) return;
      inHexData_ = HexDataContinues(line, t + 2);
    } else if (line[i] != L'"' && !StartsWithWord(line, i, "dword:")) {
      return;
    }
    if (!keyOpen_) return;
    touch.root = root_;
    touch.subKey = subKey_;
    visit_(touch);
  }

  const std::function<void(const RegFileTouch&)>& visit_;
  bool keyOpen_ = false;
  std::wstring root_;
  std::wstring subKey_;
  bool inHexData_ = false;  // the last hex data ended in the continuation mark
};

}  // namespace

bool ReadRegFileTouches(const uint8_t* bytes, size_t size, const AnsiDecoder& decodeAnsi,
                        const std::function<void(const RegFileTouch&)>& visit) {
  if (!bytes) return false;
  Encoding encoding = Encoding::kAnsi;
  size_t start = 0;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    encoding = Encoding::kUtf16;
    start = 2;
  } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    encoding = Encoding::kUtf8;
    start = 3;
  }
  LineReader lines(bytes + start, size - start, encoding, decodeAnsi);
  std::wstring line;
  if (!lines.Next(&line) || !IsHeader(line)) return false;
  RegFileParser parser(visit);
  while (lines.Next(&line)) parser.Line(line);
  return true;
}

}  // namespace zelvane
