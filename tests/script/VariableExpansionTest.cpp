/*
 * Tests XML escaping and reference expansion in the script layer. EscapeXml turns the five markup
 * characters into entities but leaves the five named entities already in the text alone. On null
 * input it returns false and leaves the output as it was. ExpandReferences replaces each "$(name)"
 * with its escaped ValueStore value and repeats passes until no reference is left, writing the
 * output only on success. An undefined name, an unclosed reference or text that does not fit the
 * capacity with its terminator fails the whole call.
 */
#include "script/VariableExpansion.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane {
namespace {

// Only the five named entities count as already escaped. A near match such as "&am", "&ampx;" or a
// numeric "&#65;" still gets its ampersand escaped.
TEST(EscapeXmlTest, EscapesMarkupCharactersAndKeepsExistingEntities) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"plain C:\\Program Files\\x", "plain C:\\Program Files\\x"},
      {"a&b", "a&amp;b"},
      {"<tag attr=\"v\" other='w'>", "&lt;tag attr=&quot;v&quot; other=&apos;w&apos;&gt;"},
      {"&amp; &lt; &gt; &quot; &apos;", "&amp; &lt; &gt; &quot; &apos;"},
      {"&am &ampx; &#65; &", "&amp;am &amp;ampx; &amp;#65; &amp;"},
      {"&&amp;", "&amp;&amp;"},
      // GBK double-byte characters never contain markup bytes and pass through unchanged.
      {"\xB0\xB2\xD7\xB0&", "\xB0\xB2\xD7\xB0&amp;"},
  };
  for (const Case& c : cases) {
    // The output starts non-empty, so each case also shows that EscapeXml replaces what the string
    // held rather than appending to it.
    std::string escaped = "stale";
    ASSERT_TRUE(EscapeXml(c.text, &escaped)) << c.text;
    EXPECT_EQ(c.escaped, escaped) << c.text;
  }
}

TEST(EscapeXmlTest, LongTextIsEscapedWhole) {
  const std::string text(100000, '&');
  std::string escaped;
  ASSERT_TRUE(EscapeXml(text.c_str(), &escaped));
  // Each '&' grows to the five bytes of "&amp;", so 100000 inputs give 500000 bytes, and the last
  // five form one whole entity.
  EXPECT_EQ(500000u, escaped.size());
  EXPECT_EQ("&amp;", escaped.substr(499995));
}

TEST(EscapeXmlTest, NullArgumentsGiveNothing) {
  std::string escaped = "kept";
  EXPECT_FALSE(EscapeXml(nullptr, &escaped));
  EXPECT_EQ("kept", escaped);
  EXPECT_FALSE(EscapeXml("a", nullptr));
}

class ExpandReferencesTest : public ::testing::Test {
 protected:
  SetupResult Expand(const std::string& text, std::string* out, size_t capacity = 0) {
    // A zero capacity means twice the text length, which is room enough for most tests here.
    if (capacity == 0) capacity = 2 * text.size();
    return ExpandReferences(text.c_str(), text.size(), capacity, values_, out);
  }
  ValueStore values_{0};
};

TEST_F(ExpandReferencesTest, ReplacesReferencesAndResolvesNestedOnesInLaterPasses) {
  values_.Add("pf", "C:\\Program Files (x86)");
  values_.Add("InstallDir", "$(pf)\\$(Company)\\Notes");
  values_.Add("Company", "Zelvane");
  values_.Add("Tools", "$(InstallDir)\\Tools");
  std::string out;
  // "$(Tools)" first becomes "$(InstallDir)\Tools", then "$(pf)\$(Company)\Notes\Tools", and
  // resolves fully on the third pass. "$[src]", the lone ")" and the trailing "$" are not
  // references and pass through.
  ASSERT_EQ(SETUP_OK, Expand("<a x=\"$(Tools)\">$(pf)</a> $[src] ) $", &out, 1000));
  EXPECT_EQ("<a x=\"C:\\Program Files (x86)\\Zelvane\\Notes\\Tools\">C:\\Program Files (x86)</a>"
            " $[src] ) $",
            out);
}

TEST_F(ExpandReferencesTest, EscapesSubstitutedValues) {
  values_.Add("Motto", "Notes <fast> & \"simple\"");
  values_.Add("Escaped", "&lt;");
  std::string out;
  // Substituted values are escaped, but a value that already holds an entity such as "&lt;" keeps
  // it, following the same rule as EscapeXml.
  ASSERT_EQ(SETUP_OK, Expand("<a v=\"$(Motto)\">$(Escaped)</a>", &out, 1000));
  EXPECT_EQ("<a v=\"Notes &lt;fast&gt; &amp; &quot;simple&quot;\">&lt;</a>", out);
}

TEST_F(ExpandReferencesTest, FailuresOfOnePass) {
  values_.Add("known", "v");
  values_.Add("empty", nullptr);
  struct Case {
    const char* text;
    SetupResult result;
  };
  // A name runs from "$(" to the first ")", and an empty name is undefined. A value stored as null
  // substitutes nothing.
  const Case cases[] = {
      {"x $(unknown) y", SETUP_E_NO_DATA},
      {"x $(known", SETUP_E_NO_DATA},
      {"$(known) $(", SETUP_E_NO_DATA},
      {"$(a$(known))", SETUP_E_NO_DATA},  // the name is "a$(known"
      {"$()", SETUP_E_NO_DATA},
      {"[$(empty)]", SETUP_OK},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(c.result, Expand(c.text, &out, 100)) << c.text;
    if (c.result != SETUP_OK) {
      EXPECT_EQ("unchanged", out) << c.text;
    }
  }
}

// Names up to 127 bytes resolve, while a 128-byte name fails even though it is defined.
TEST_F(ExpandReferencesTest, NamesOf128BytesOrMoreAreUndefined) {
  const std::string name127(127, 'n');
  const std::string name128(128, 'n');
  values_.Add(name127.c_str(), "short");
  values_.Add(name128.c_str(), "long");
  std::string out;
  ASSERT_EQ(SETUP_OK, Expand("[$(" + name127 + ")]", &out));
  EXPECT_EQ("[short]", out);
  EXPECT_EQ(SETUP_E_NO_DATA, Expand("[$(" + name128 + ")]", &out));
  // A lone "$(" far before the next ")" makes a long name too.
  EXPECT_EQ(SETUP_E_NO_DATA, Expand("$(" + std::string(5000, 'x') + ")", &out));
}

TEST_F(ExpandReferencesTest, TextMustFitTheCapacityWithItsTerminator) {
  values_.Add("v", "12345");
  std::string out;
  // "[12345]" is 7 bytes and needs 8 with its NUL.
  EXPECT_EQ(SETUP_OK, Expand("[$(v)]", &out, 8));
  EXPECT_EQ("[12345]", out);
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, Expand("[$(v)]", &out, 7));
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, Expand("$(v)", &out, 5));
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, Expand("abc", &out, 3));
  EXPECT_EQ(SETUP_OK, Expand("abc", &out, 4));
}

TEST_F(ExpandReferencesTest, SelfReferencesEndWithBufferTooSmall) {
  values_.Add("grows", "x$(grows)");
  values_.Add("same", "$(same)");
  values_.Add("ping", "$(pong)");
  values_.Add("pong", "$(ping)");
  values_.Add("escaping", "&$(escaping)");
  // Every one of these fails with this code instead of looping. That covers a value that grows,
  // one that copies itself unchanged, a two-name cycle and a value that grows only through
  // escaping.
  for (const char* text : {"<a>$(grows)</a>", "<a>$(same)</a>", "<a>$(ping)</a>",
                           "<a>$(escaping)</a>"}) {
    std::string out = "unchanged";
    EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, Expand(text, &out)) << text;
    EXPECT_EQ("unchanged", out);
  }
}

TEST_F(ExpandReferencesTest, ReferencesFormedBySubstitutionAreResolvedNextPass) {
  values_.Add("dollar", "$");
  values_.Add("name", "v");
  values_.Add("v", "done");
  std::string out;
  // The first pass gives "$" followed by "(", then "v" and ")", which forms "[$(v)]". The second
  // pass resolves that to "[done]".
  ASSERT_EQ(SETUP_OK, Expand("[$(dollar)($(name))]", &out, 100));
  EXPECT_EQ("[done]", out);
}

TEST_F(ExpandReferencesTest, TextEndsAtItsFirstNul) {
  // The string is 16 bytes with an embedded NUL. Expansion stops at the NUL, so the undefined
  // reference after it is never looked up.
  const std::string text("[a]\0$(undefined)", 16);
  std::string out;
  ASSERT_EQ(SETUP_OK, ExpandReferences(text.data(), text.size(), 32, values_, &out));
  EXPECT_EQ("[a]", out);
}

}  // namespace
}  // namespace zelvane
