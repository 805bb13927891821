/*
 * Checks DualString, which holds one text in three forms: wide, ANSI (the system code page) and
 * narrow (a target code page chosen per string). It is built from narrow text with a source and a
 * target page, from wide text with a target page, or from an integer. Plain assignment and +=
 * reset the target to UTF-8, AppendWide and AppendNarrow set it, and SetTargetCodePage re-encodes
 * only the narrow form. The empty state has "" in every form and UTF-8 as its target, whatever
 * page was asked for.
 */
#include "script/DualString.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace zelvane {
namespace {

// "中文" in UTF-16, UTF-8 and GBK.
const wchar_t kChineseWide[] = L"\x4E2D\x6587";
// The same two characters as kChineseWide, as UTF-8 and as GBK bytes; the tests compare against
// these, never against decoded text.
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
const char kChineseGbk[] = "\xD6\xD0\xCE\xC4";

// The empty state always reports UTF-8 as its target, even when it was built with GBK, as the wide
// "" case below shows.
void ExpectEmpty(const DualString& s) {
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(L"", s.Wide());
  EXPECT_STREQ("", s.Ansi());
  EXPECT_STREQ("", s.Narrow());
  EXPECT_EQ(kCodePageUtf8, s.TargetCodePage());
}

TEST(DualStringTest, DefaultAndEmptySourcesGiveTheEmptyState) {
  ExpectEmpty(DualString());
  ExpectEmpty(DualString("", kCodePageUtf8, kCodePageGbk));
  // A null narrow pointer is accepted and gives the same empty state as "".
  ExpectEmpty(DualString(static_cast<const char*>(nullptr), kCodePageUtf8, kCodePageGbk));
  ExpectEmpty(DualString(L"", kCodePageGbk));
}

TEST(DualStringTest, HoldsOneTextInAllThreeForms) {
  DualString s(kChineseUtf8, kCodePageUtf8, kCodePageGbk);
  EXPECT_STREQ(kChineseWide, s.Wide());
  EXPECT_STREQ(kChineseGbk, s.Narrow());
  EXPECT_EQ(kCodePageGbk, s.TargetCodePage());
  // The ANSI form follows the system's code page.
  if (GetACP() == 936) {
    EXPECT_STREQ(kChineseGbk, s.Ansi());
  } else if (GetACP() == 1252) {
    EXPECT_STREQ("??", s.Ansi());  // the code page's replacement character, Wide keeps it
  } else {
    // Any other system code page is only required to give some ANSI text.
    EXPECT_STRNE("", s.Ansi());
  }

  // The conversion also runs the other way: GBK source, UTF-8 target.
  DualString fromGbk(kChineseGbk, kCodePageGbk, kCodePageUtf8);
  EXPECT_STREQ(kChineseWide, fromGbk.Wide());
  EXPECT_STREQ(kChineseUtf8, fromGbk.Narrow());
}

TEST(DualStringTest, IntegerIsItsDecimalText) {
  // The decimal text keeps the minus sign, and an integer always targets UTF-8.
  DualString s(-2052);
  EXPECT_STREQ(L"-2052", s.Wide());
  EXPECT_STREQ("-2052", s.Ansi());
  EXPECT_EQ(kCodePageUtf8, s.TargetCodePage());
}

TEST(DualStringTest, CopiesKeepTheTargetCodePage) {
  DualString gbk(kChineseWide, kCodePageGbk);
  DualString copy(gbk);
  EXPECT_STREQ(kChineseGbk, copy.Narrow());
  EXPECT_EQ(kCodePageGbk, copy.TargetCodePage());
  DualString assigned(L"old", kCodePageUtf8);
  assigned = gbk;
  EXPECT_STREQ(kChineseGbk, assigned.Narrow());

  // Self-assignment must neither free nor re-encode the text.
  assigned = assigned;  // self-assignment leaves it unchanged
  EXPECT_STREQ(kChineseWide, assigned.Wide());
  EXPECT_EQ(kCodePageGbk, assigned.TargetCodePage());

  // Assigning a default-built string brings back the UTF-8 target along with the empty text.
  assigned = DualString();
  ExpectEmpty(assigned);
}

TEST(DualStringTest, AssignmentFromPlainTextUsesAnsiAndUtf8) {
  DualString s(L"x", kCodePageGbk);
  // Plain narrow assignment drops the earlier GBK target and goes back to UTF-8.
  s = "abc";
  EXPECT_STREQ(L"abc", s.Wide());
  EXPECT_EQ(kCodePageUtf8, s.TargetCodePage());
  s = kChineseWide;
  EXPECT_STREQ(kChineseUtf8, s.Narrow());
  s = "";
  ExpectEmpty(s);
}

TEST(DualStringTest, AppendingChoosesTheTargetCodePage) {
  DualString s(L"a", kCodePageGbk);
  // The narrow form is rebuilt for the whole text in the new target, so "a" is encoded in UTF-8
  // too.
  s += kChineseWide;  // the plain form resets the target to UTF-8
  EXPECT_STREQ((std::wstring(L"a") + kChineseWide).c_str(), s.Wide());
  EXPECT_EQ(kCodePageUtf8, s.TargetCodePage());
  EXPECT_STREQ((std::string("a") + kChineseUtf8).c_str(), s.Narrow());

  // Only the appended part is wide; the narrow form of the whole text is redone in GBK.
  s.AppendWide(L"b", kCodePageGbk);
  EXPECT_EQ(kCodePageGbk, s.TargetCodePage());
  EXPECT_STREQ((std::string("a") + kChineseGbk + "b").c_str(), s.Narrow());

  // An empty append leaves even the target code page untouched.
  s.AppendWide(L"", kCodePageUtf8);  // nothing to append: nothing changes
  EXPECT_EQ(kCodePageGbk, s.TargetCodePage());

  // The GBK bytes are decoded from their source page, so the wide form gains the same two
  // characters again.
  s.AppendNarrow(kChineseGbk, kCodePageGbk, kCodePageUtf8);
  EXPECT_STREQ((std::wstring(L"a") + kChineseWide + L"b" + kChineseWide).c_str(), s.Wide());

  DualString self(L"ab", kCodePageUtf8);
  // Appending a string to itself appends the text as it was before the append: "ab" gives "abab".
  self += self;
  EXPECT_STREQ(L"abab", self.Wide());
}

TEST(DualStringTest, SetTargetCodePage) {
  DualString empty;
  // An empty string refuses any target change and keeps UTF-8.
  EXPECT_FALSE(empty.SetTargetCodePage(kCodePageGbk));
  EXPECT_EQ(kCodePageUtf8, empty.TargetCodePage());

  DualString s(kChineseWide, kCodePageUtf8);
  EXPECT_TRUE(s.SetTargetCodePage(kCodePageUtf8));
  EXPECT_TRUE(s.SetTargetCodePage(kCodePageGbk));
  EXPECT_STREQ(kChineseGbk, s.Narrow());
  // An unknown code page fails and leaves both the target and the GBK narrow form as they were.
  EXPECT_FALSE(s.SetTargetCodePage(12345));  // no such code page: the old form stays
  EXPECT_EQ(kCodePageGbk, s.TargetCodePage());
  EXPECT_STREQ(kChineseGbk, s.Narrow());
}

TEST(DualStringTest, ReplaceAll) {
  struct Case { const wchar_t* text; const wchar_t* search; const wchar_t* with; const wchar_t* result; };
  const Case cases[] = {
      {L"aa", L"a", L"aa", L"aaaa"},  // inserted text is never scanned again
      {L"C:\\Program Files (x86)\\A", L"Program Files (x86)", L"Program Files", L"C:\\Program Files\\A"},
      {L"a-b-c", L"-", L"", L"abc"},
      {L"abc", L"", L"x", L"abc"},
      {L"abc", L"B", L"x", L"abc"},  // case-sensitive
  };
  for (const Case& c : cases) {
    DualString s(c.text, kCodePageGbk);
    s.ReplaceAll(c.search, c.with);
    EXPECT_STREQ(c.result, s.Wide()) << c.text;
    EXPECT_EQ(kCodePageGbk, s.TargetCodePage()) << c.text;
  }
  // When replacement leaves no text, the result is the empty state, so its target falls back from
  // GBK to UTF-8. The loop above, whose results are not empty, keeps GBK.
  DualString gone(L"xx", kCodePageGbk);
  gone.ReplaceAll(DualString(L"x", kCodePageUtf8), DualString());
  ExpectEmpty(gone);
}

}  // namespace
}  // namespace zelvane
