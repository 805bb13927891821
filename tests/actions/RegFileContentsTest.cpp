// RegFileContents: the keys and values a .reg file touches, from small files in each encoding
// the registry editor reads (ANSI, UTF-16LE, UTF-8 with its mark). Built natively and into
// the Windows tests, so that both widths of wchar_t are covered.
#include "actions/RegFileContents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using namespace std::string_literals;

// A touch as one line: "key ROOT\sub", "-key ...", "value ROOT\sub : name",
// "default ROOT\sub", "-value ...", "-default ...".
std::wstring Describe(const RegFileTouch& touch) {
  using Kind = RegFileTouch::Kind;
  // An empty subKey gives the bare root. For example, "[HKEY_USERS]" is described as "key
  // HKEY_USERS".
  const std::wstring path = touch.subKey.empty() ? touch.root : touch.root + L"\\" + touch.subKey;
  switch (touch.kind) {
    case Kind::kKey:
      return L"key " + path;
    case Kind::kDeletedKey:
      return L"-key " + path;
    case Kind::kValue:
    case Kind::kDeletedValue: {
      const std::wstring mark = touch.kind == Kind::kDeletedValue ? L"-" : L"";
      if (touch.defaultValue) {
        // A default value must arrive with an empty name. Any name it carried would be dropped
        // from the description, so it is checked here.
        EXPECT_TRUE(touch.valueName.empty());
        return mark + L"default " + path;
      }
      return mark + L"value " + path + L" : " + touch.valueName;
    }
  }
  // Every Kind returns inside the switch. This line only covers a value outside the enumeration.
  return L"?";
}

struct ReadResult {
  bool ok = false;
  std::vector<std::wstring> touches;
};

// The touches are collected in the order the callback receives them. With no decoder, ANSI bytes
// are read one character per byte.
ReadResult Read(const std::vector<uint8_t>& bytes, const AnsiDecoder& decode = nullptr) {
  ReadResult result;
  result.ok = ReadRegFileTouches(bytes.data(), bytes.size(), decode,
                                 [&](const RegFileTouch& touch) { result.touches.push_back(Describe(touch)); });
  return result;
}

// kUtf16OddByte is UTF-16 followed by one stray byte, so the reader must cope with an odd length.
enum class Form { kAnsi, kUtf16, kUtf16OddByte, kUtf8 };

// ASCII text as the file's bytes in one form.
std::vector<uint8_t> Encode(const std::string& text, Form form) {
  std::vector<uint8_t> bytes;
  // ANSI is the text's bytes as they are. UTF-8 gets the EF BB BF mark in front.
  if (form == Form::kAnsi) return std::vector<uint8_t>(text.begin(), text.end());
  if (form == Form::kUtf8) {
    bytes = {0xEF, 0xBB, 0xBF};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  }
  // UTF-16LE gets the FF FE mark, then each ASCII char as a low byte and a zero. For example, "RE"
  // becomes FF FE 52 00 45 00. This works only for ASCII text.
  bytes = {0xFF, 0xFE};
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  // The trailing '[' must change nothing. Every case expects the same touches in this form as in
  // plain UTF-16, so it does not even open a section.
  if (form == Form::kUtf16OddByte) bytes.push_back('[');
  return bytes;
}

// These are raw bytes with no mark added. They are used for UTF-8 and ANSI input that is written
// out byte by byte.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

const char* FormName(Form form) {
  switch (form) {
    case Form::kAnsi: return "ANSI";
    case Form::kUtf16: return "UTF-16";
    case Form::kUtf16OddByte: return "UTF-16 with an odd byte";
    case Form::kUtf8: return "UTF-8";
  }
  return "?";
}

// ok is the reader's return value, and touches are the expected descriptions in file order.
struct FileCase {
  const char* name;
  std::string text;
  bool ok;
  std::vector<std::wstring> touches;
};

const std::wstring kUser = L"HKEY_CURRENT_USER\\Software\\Holbrenn";

std::vector<FileCase> FileCases() {
  // Every text below is run in all four forms, so it must be pure ASCII. The header must be the
  // first line and match exactly, with blanks around it allowed. A bad header gives false and no
  // touches, while a header alone gives true with no touches.
  return {
      {"sections and values of each kind",
       "REGEDIT4\n\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"Name\"=\"Marvick Notes\"\n"
       "\"Count\"=dword:00000003\n"
       "\"Blob\"=hex:01,02,03\n"
       "\"Path\"=hex(2):25,00,00,00\n"
       "@=\"default\"\n"
       "\n"
       "[HKEY_LOCAL_MACHINE\\Software\\Holbrenn\\Marvick]\n"
       "\"Version\"=\"2.0\"\n",
       true,
       {L"key " + kUser, L"value " + kUser + L" : Name", L"value " + kUser + L" : Count",
        L"value " + kUser + L" : Blob", L"value " + kUser + L" : Path", L"default " + kUser,
        L"key HKEY_LOCAL_MACHINE\\Software\\Holbrenn\\Marvick",
        L"value HKEY_LOCAL_MACHINE\\Software\\Holbrenn\\Marvick : Version"}},
      {"version 5 header, CR LF and lone CR line ends, root letter case",
       "Windows Registry Editor Version 5.00\r\n\r\n"
       "[hkey_Current_User\\Software\\Holbrenn]\r\n"
       "\"A\"=\"1\"\r"
       "\"B\"=\"2\"",
       true,
       {L"key " + kUser, L"value " + kUser + L" : A", L"value " + kUser + L" : B"}},
      {"quoted names with escapes; the empty name is the default value",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"say \\\"hi\\\"\"=\"x\"\n"
       "\"C:\\\\Data\\\\\"=\"x\"\n"
       "\"a=b;c]\"=\"x\"\n"
       "\"\"=\"x\"\n"
       "\"null\\0\"=\"x\"\n"
       "\"open\\\"=\"x\n",
       true,
       {L"key " + kUser, L"value " + kUser + L" : say \"hi\"", L"value " + kUser + L" : C:\\Data\\",
        L"value " + kUser + L" : a=b;c]", L"default " + kUser}},
      {"deletions: a deleted key's values are not read",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"Gone\"=-\n"
       "\"Spaced\"=  -\t;why\n"
       "@=-\n"
       "\"Kept\"=-\"text\"\n"
       "[-HKEY_CURRENT_USER\\Software\\Old]\n"
       "\"Ignored\"=\"x\"\n"
       "[- HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"AlsoIgnored\"=\"x\"\n",
       true,
       {L"key " + kUser, L"-value " + kUser + L" : Gone", L"-value " + kUser + L" : Spaced",
        L"-default " + kUser, L"-key HKEY_CURRENT_USER\\Software\\Old"}},
      {"hex data over several lines, with blank and comment lines inside",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"Multi\"=hex(7):4c,00,69,00,\\\n"
       "  6e,00,65,00,\\ ; more below\n"
       "\n"
       "; \"NotAValue\"=\"x\"\n"
       "  00,00\n"
       "\"After\"=dword:1\n"
       "\"Empty\"=hex:\\\n"
       "  01\n"
       "\"Last\"=hex:01,\\",
       true,
       {L"key " + kUser, L"value " + kUser + L" : Multi", L"value " + kUser + L" : After",
        L"value " + kUser + L" : Empty", L"value " + kUser + L" : Last"}},
      {"the line that breaks a hex run goes with it; a misplaced mark does not continue",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"Broken\"=hex:01,\\\n"
       "\"Eaten\"=\"x\"\n"
       "\"Next\"=\"x\"\n"
       "\"NoComma\"=hex:01\\\n"
       "\"Read\"=\"x\"\n"
       "\"Doubled\"=hex:01,\\\\\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn\\Read]\n"
       "\"Cut\"=hex:01,\\\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn\\Eaten]\n"
       "\"StillRead\"=\"x\"\n"
       "\"BadType\"=hex(x2):01,\\\n"
       "\"ReadToo\"=\"x\"\n"
       "\"WideByte\"=hex:100,\\\n"
       "\"ReadAsWell\"=\"x\"\n",
       true,
       {L"key " + kUser, L"value " + kUser + L" : Broken", L"value " + kUser + L" : Next",
        L"value " + kUser + L" : NoComma", L"value " + kUser + L" : Read", L"value " + kUser + L" : Doubled",
        L"key " + kUser + L"\\Read", L"value " + kUser + L"\\Read : Cut",
        L"value " + kUser + L"\\Read : StillRead", L"value " + kUser + L"\\Read : ReadToo",
        L"value " + kUser + L"\\Read : WideByte", L"value " + kUser + L"\\Read : ReadAsWell"}},
      {"comments and rubbish are passed over",
       "REGEDIT4\n"
       ";[HKEY_CURRENT_USER\\Commented]\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "; \"Comment\"=\"x\"\n"
       "#\"Hash\"=\"x\"\n"
       "Bare=\"x\"\n"
       "\"NoEquals\" \"x\"\n"
       "\"BadData\"=text\n"
       "\"NoData\"=\n"
       "\"BadHexType\"=hex(100000000):00\n"
       "@junk=\"x\"\n"
       "\x01\x7f garbage ]]\n"
       "\"Good\"=\"x\"\n",
       true,
       {L"key " + kUser, L"value " + kUser + L" : Good"}},
      {"lines that are not sections leave the open key open",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "[ HKEY_CURRENT_USER\\Software\\Spaced]\n"
       "[HKEY_CURRENT_USER\\Software\\Unclosed\n"
       "\"Still\"=\"x\"\n"
       "[]\n"
       "\"Dropped\"=\"x\"\n",
       true,
       {L"key " + kUser, L"value " + kUser + L" : Still"}},
      {"key names: spaces, trailing blanks, backslashes, a bare root",
       "REGEDIT4\n"
       "  \t[HKEY_CURRENT_USER\\Software\\My App ]   \n"
       "\t \"Indented\"\t=\t\"x\"\n"
       "[HKEY_CURRENT_USER\\Software\\Trailing\\\\]\n"
       "[HKEY_USERS]\n"
       "[HKEY_CURRENT_USER\\Software\\A]b] ; the last bracket closes it\n"
       "[Unknown\\Root]\n"
       "\"Listed\"=\"x\"\n",
       true,
       {L"key HKEY_CURRENT_USER\\Software\\My App ", L"value HKEY_CURRENT_USER\\Software\\My App  : Indented",
        L"key HKEY_CURRENT_USER\\Software\\Trailing", L"key HKEY_USERS",
        L"key HKEY_CURRENT_USER\\Software\\A]b", L"key UNKNOWN\\Root", L"value UNKNOWN\\Root : Listed"}},
      {"values before any section are read for their continuation only",
       "REGEDIT4\n"
       "\"Early\"=\"x\"\n"
       "\"EarlyHex\"=hex:01,\\\n"
       "[HKEY_CURRENT_USER\\Software\\Eaten]\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n",
       true,
       {L"key " + kUser}},
      {"a NUL ends a line's text",
       "REGEDIT4\n"
       "[HKEY_CURRENT_USER\\Software\\Holbrenn]\n"
       "\"Name\"=\"x\"\0garbage\n"
       "\"Cut\0\"=\"x\"\n"
       "[HKEY_CURRENT_USER\\Software\0]\n"s,
       true,
       {L"key " + kUser, L"value " + kUser + L" : Name"}},
      {"header with blanks around it", " \tREGEDIT4  \n[HKEY_CURRENT_USER\\Software\\Holbrenn]\n", true,
       {L"key " + kUser}},
      {"header only", "Windows Registry Editor Version 5.00", true, {}},
      {"header in other letter case", "regedit4\n[HKEY_CURRENT_USER\\Software\\Holbrenn]\n", false, {}},
      {"header with more words", "REGEDIT4 FOO\n[HKEY_CURRENT_USER\\Software\\Holbrenn]\n", false, {}},
      {"old header", "REGEDIT\nHKEY_CLASSES_ROOT\\.txt = txtfile\n", false, {}},
      {"header not on the first line", "\nREGEDIT4\n[HKEY_CURRENT_USER\\Software\\Holbrenn]\n", false, {}},
      {"no text", "", false, {}},
  };
}

TEST(RegFileContentsTest, TouchesInFileOrderInEachEncoding) {
  // Every case must give the same result and touches in every form. SCOPED_TRACE names the case
  // and form in any failure.
  for (const FileCase& c : FileCases()) {
    for (Form form : {Form::kAnsi, Form::kUtf16, Form::kUtf16OddByte, Form::kUtf8}) {
      SCOPED_TRACE(std::string(c.name) + " (" + FormName(form) + ")");
      const ReadResult result = Read(Encode(c.text, form));
      EXPECT_EQ(c.ok, result.ok);
      EXPECT_EQ(c.touches, result.touches);
    }
  }
}

TEST(RegFileContentsTest, Utf16TextBeyondAscii) {
  // "[HKEY_CURRENT_USER\Grüße\<U+1D11E>]" and "Größe"=dword:1
  const std::u16string text = u"Windows Registry Editor Version 5.00\r\n"
                              u"[HKEY_CURRENT_USER\\Gr\u00FC\u00DFe\\\U0001D11E]\r\n"
                              u"\"Gr\u00F6\u00DFe\"=dword:1\r\n"
                              u"\"Lone\xD800\"=dword:1\r\n";
  // Each UTF-16 unit is stored low byte first after the FF FE mark. For example, U+00FC becomes FC
  // 00, and U+1D11E arrives as a surrogate pair.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  const ReadResult result = Read(bytes);
  EXPECT_TRUE(result.ok);
  // The expected key uses U+1D11E as one code point, so the pair must be joined wherever wchar_t
  // is 32 bits wide.
  const std::wstring key = L"HKEY_CURRENT_USER\\Gr\u00FC\u00DFe\\\U0001D11E";
  std::wstring lone = L"value " + key + L" : Lone";
  // The lone high surrogate must reach the value name unchanged. It is appended as a single unit
  // because it cannot be written as its own wide literal.
  lone.push_back(static_cast<wchar_t>(0xD800));
  EXPECT_EQ((std::vector<std::wstring>{L"key " + key, L"value " + key + L" : Gr\u00F6\u00DFe", lone}),
            result.touches);
}

TEST(RegFileContentsTest, Utf8TextBeyondAscii) {
  // The four-byte sequence must decode to U+1D11E. The C3 byte with nothing following it must
  // become U+FFFD.
  const ReadResult result = Read(Bytes(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\Gr\xC3\xBC\xC3\x9F" "e\\\xF0\x9D\x84\x9E]\n"
      "\"Bad\xC3\"=dword:1\n"));
  EXPECT_TRUE(result.ok);
  const std::wstring key = L"HKEY_CURRENT_USER\\Gr\u00FC\u00DFe\\\U0001D11E";
  EXPECT_EQ((std::vector<std::wstring>{L"key " + key, L"value " + key + L" : Bad\uFFFD"}), result.touches);
}

TEST(RegFileContentsTest, AnsiLinesBeyondAsciiGoThroughTheDecoderOneByOne) {
  std::vector<std::string> decoded;
  // This decoder records every line it is given. It maps only byte 0xE9 to é and widens every
  // other byte as it is.
  const AnsiDecoder decoder = [&](const char* bytes, size_t size) {
    decoded.emplace_back(bytes, size);
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
      text.push_back(static_cast<uint8_t>(bytes[i]) == 0xE9 ? L'\u00E9' : static_cast<wchar_t>(bytes[i]));
    }
    return text;
  };
  const std::vector<uint8_t> bytes = Bytes(
      "REGEDIT4\r\n"
      "[HKEY_CURRENT_USER\\Caf\xE9]\r\n"
      "\"Plain\"=\"x\"\r\n"
      "\"Men\xE9\"=\"x\"\r\n");
  const ReadResult result = Read(bytes, decoder);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ((std::vector<std::wstring>{L"key HKEY_CURRENT_USER\\Caf\u00E9",
                                       L"value HKEY_CURRENT_USER\\Caf\u00E9 : Plain",
                                       L"value HKEY_CURRENT_USER\\Caf\u00E9 : Men\u00E9"}),
            result.touches);
  // Only the two lines that hold a byte above 0x7F reach the decoder, each without its CR LF. The
  // header and the "Plain" line do not.
  EXPECT_EQ((std::vector<std::string>{"[HKEY_CURRENT_USER\\Caf\xE9]", "\"Men\xE9\"=\"x\""}), decoded);

  // Without a decoder each byte stands for the character of that number.
  EXPECT_EQ(L"key HKEY_CURRENT_USER\\Caf\u00E9", Read(bytes).touches.at(0));
}

// None of these can start with a valid header. Without a mark, the NUL after "R" ends the first
// line's text. The big-endian mark makes the first line start with FE FF. A lone FF, or a bare FF
// FE mark, leaves no text at all.
TEST(RegFileContentsTest, OtherEncodingsAreNotRegFiles) {
  // UTF-16 without its mark, and big-endian UTF-16, read as ANSI text.
  std::vector<uint8_t> noMark, bigEndian = {0xFE, 0xFF};
  for (char c : std::string("REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n")) {
    noMark.insert(noMark.end(), {static_cast<uint8_t>(c), 0});
    bigEndian.insert(bigEndian.end(), {0, static_cast<uint8_t>(c)});
  }
  for (const auto& bytes : {noMark, bigEndian, std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0xFF, 0xFE}}) {
    const ReadResult result = Read(bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.touches.empty());
  }
  // Null data with a zero size is not a .reg file either.
  EXPECT_FALSE(ReadRegFileTouches(nullptr, 0, nullptr, [](const RegFileTouch&) {}));
}

}  // namespace
}  // namespace zelvane
