// The setup log's texts byte for byte, and the writer against real files: lines on disk as
// they are written, appending to what is there, an unopenable path dropping the log.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/LogText.h"
#include "platform/NumberText.h"
#include "platform/SetupLog.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

TEST(LogText, PatternsHaveEveryLanguageAndFallBackToEnglish) {
  EXPECT_STREQ("Exit code %1", LogMessagePattern(LogMessage::kExitCode, "en_us"));
  EXPECT_STREQ("退出代码 %1", LogMessagePattern(LogMessage::kExitCode, "zh_cn"));
  EXPECT_STREQ("結束代碼 %1", LogMessagePattern(LogMessage::kExitCode, "zh_tw"));
  EXPECT_STREQ("Exit code %1", LogMessagePattern(LogMessage::kExitCode, "fr_fr"));
  EXPECT_STREQ("Exit code %1", LogMessagePattern(LogMessage::kExitCode, nullptr));
  // Every message has a text in each language.
  for (int32_t id = 1; id <= static_cast<int32_t>(LogMessage::kSilentNotAsked); ++id) {
    for (const char* language : {"en_us", "zh_cn", "zh_tw"}) {
      EXPECT_STRNE("", LogMessagePattern(static_cast<LogMessage>(id), language)) << id << language;
    }
  }
}

TEST(LogText, FormatReplacesNumberedArguments) {
  struct Case {
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"Action %1/%2 %3", "Action 3/12 File"},
      {"%3%2%1", "File123"},
      {"no arguments", "no arguments"},
      {"%4 missing", " missing"},
      {"100% sure %", "100% sure %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, FormatLogPattern(c.pattern, {"3", "12", "File"})) << c.pattern;
  }
}

TEST(LogText, LineHasTimeProcessAndNoInnerBreaks) {
  const LogTime time{2026, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ("2026-01-02 03:04:05.006 [4242] one two  three\r\n",
            FormatLogLine(time, 4242, "one\ntwo\r\nthree"));
}

TEST(LogText, ControlCharactersOfOthersTextsAreEscaped) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"setup.exe /S", "setup.exe /S"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x01\x0B\x0C\x1B[2J\x1F\x7F", "\\x01\\x0B\\x0C\\x1B[2J\\x1F\\x7F"},
      // Line breaks of Unicode that some readers honour; other text beyond ASCII stays.
      {"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA7|\xE5\xAE\x89",
       "\\u0085|\\u2028|\\u2029|\xE2\x80\xA7|\xE5\xAE\x89"},
      {"C:\\Temp\\x.log", "C:\\Temp\\x.log"},  // backslashes of paths stay as they are
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, EscapeControlCharacters(c.text)) << c.expected;
  }
}

TEST(LogText, HexCodesAndUtf8) {
  EXPECT_EQ("0x00000000", HexCode(0));
  EXPECT_EQ("0xE0603007", HexCode(0xE0603007));
  EXPECT_EQ("abc", Utf8FromWide(L"abc"));
  EXPECT_EQ("\xE5\xAE\x89\xE8\xA3\x85", Utf8FromWide(L"\x5B89\x88C5"));  // 安装
  EXPECT_EQ("\xF0\x9F\x98\x80", Utf8FromWide(L"\xD83D\xDE00"));
  EXPECT_EQ("\xEF\xBF\xBD" "x", Utf8FromWide(L"\xD83Dx"));  // unpaired
  EXPECT_EQ("", Utf8FromWide(nullptr));
}

// The numbers of the log and the script's values, as printf's "%0*d" and "%0*X" write them.
TEST(LogText, NumbersZeroPaddedLikePrintf) {
  struct Case {
    int64_t value;
    size_t digits;
    int base;
    const char* expected;
  } cases[] = {
      {0, 1, 10, "0"},
      {7, 3, 10, "007"},
      {2026, 2, 10, "2026"},
      {-42, 4, 10, "-0042"},
      {-2147483647 - 1, 1, 10, "-2147483648"},
      {4294967295u, 1, 10, "4294967295"},
      {0, 8, 16, "00000000"},
      {0x804, 4, 16, "0804"},
      {0xE0603ABC, 8, 16, "E0603ABC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, NumberText(c.value, c.digits, c.base)) << c.expected;
  }
}

TEST(LogText, DefaultNameHoldsProductAndTime) {
  const LogTime time{2026, 12, 13, 7, 8, 9, 0};
  EXPECT_EQ(L"Marvick Notes_Setup_20261213_070809.log", DefaultLogFileName(L"Marvick Notes", time));
  EXPECT_EQ(L"a_b_c_d_e_f_g_h_i__Setup_20261213_070809.log",
            DefaultLogFileName(L"a\\b/c:d*e?f\"g<h>i|", time));
  EXPECT_EQ(L"Setup_20261213_070809.log", DefaultLogFileName(L"", time));
  EXPECT_EQ(L"Notes_Setup_20261213_070809.log", DefaultLogFileName(L"Notes. ", time));
}

TEST(LogText, LogSwitch) {
  struct Case {
    const wchar_t* argument;
    bool isLog;
    const wchar_t* path;
  } cases[] = {
      {L"/LOG", true, L""},
      {L"/log", true, L""},
      {L"/Log=C:\\a b\\x.log", true, L"C:\\a b\\x.log"},
      {L"/LOG=", true, L""},
      {L"/LOGFILE", false, L""},
      {L"/LO", false, L""},
      {L"-LOG", false, L""},
  };
  for (const Case& c : cases) {
    std::wstring path = L"unchanged";
    EXPECT_EQ(c.isLog, ReadLogSwitch(c.argument, &path)) << Utf8FromWide(c.argument);
    if (c.isLog) {
      EXPECT_EQ(c.path, path);
    }
  }
}

// One process has one log, so one test of the writer per test process.
TEST(SetupLogFile, LinesAreOnDiskAsWrittenAndAppendToWhatIsThere) {
  TempDir dir;
  const std::wstring path = dir / L"run.log";
  ASSERT_TRUE(WriteBytes(path, "\xEF\xBB\xBF" "earlier line\r\n"));
  StartSetupLog(path);
  SetSetupLogLanguage("en_us");
  Log(LogMessage::kExitCode, {"1603"});
  // Read while the writer still has it open: nothing waits in a buffer.
  std::string bytes;
  ASSERT_TRUE(ReadBytes(path, &bytes));
  EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF" "earlier line\r\n"));
  EXPECT_NE(std::string::npos, bytes.find("] Exit code 1603\r\n"));
  EXPECT_EQ(std::string::npos, bytes.find("\xEF\xBB\xBF", 3));  // no second mark
  EXPECT_EQ(path, SetupLogPath());
  EndSetupLog();
  Log(LogMessage::kExitCode, {"0"});  // after the end: dropped
  ASSERT_TRUE(ReadBytes(path, &bytes));
  EXPECT_EQ(std::string::npos, bytes.find("Exit code 0"));
}

}  // namespace
}  // namespace zelvane
