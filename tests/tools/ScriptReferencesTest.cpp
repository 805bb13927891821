// The builder's reading of $(name) references: the names the setup's expansion would look
// up, on the lines where they are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelvane-build/ScriptReferences.h"

namespace zelvane::build {
namespace {

struct Expected {
  uint32_t line;
  std::string name;
  bool closed;
};

void ExpectReferences(const std::string& text, const std::vector<Expected>& expected) {
  const std::vector<ScriptReference> found = FindScriptReferences(text);
  ASSERT_EQ(found.size(), expected.size()) << text;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].line, expected[i].line) << text << " #" << i;
    EXPECT_EQ(found[i].name, expected[i].name) << text << " #" << i;
    EXPECT_EQ(found[i].closed, expected[i].closed) << text << " #" << i;
  }
}

TEST(ScriptReferences, FindsEachReferenceOnItsLine) {
  ExpectReferences("<a>$(pf)\\x</a>\n<b>\n$(InstallDir)\\$(ProductName)</b>",
                   {{1, "pf", true}, {3, "InstallDir", true}, {3, "ProductName", true}});
}

TEST(ScriptReferences, ReadsNamesAsTheExpansionDoes) {
  // No nesting: the name runs to the first ")".
  ExpectReferences("$(a$(b))", {{1, "a$(b", true}});
  ExpectReferences("$()", {{1, "", true}});
  // Placeholders of descriptions and lone dollars are not references.
  ExpectReferences("$[src] $ ( $x) (y)", {});
  // A "$(" without ")" ends the scan with an open reference.
  ExpectReferences("$(ok)\n\n$(open and $(more", {{1, "ok", true}, {3, "open and $(more", false}});
}

TEST(ScriptReferences, CountsLinesAcrossCarriageReturnsAndMultiByteText) {
  ExpectReferences("\xEF\xBB\xBF<?xml?>\r\n<a>\xE5\xAE\x89\xE8\xA3\x85 $(x)</a>\r\n$(y)",
                   {{2, "x", true}, {3, "y", true}});
  EXPECT_EQ(LineOfOffset("a\nb\nc", 0), 1u);
  EXPECT_EQ(LineOfOffset("a\nb\nc", 2), 2u);
  EXPECT_EQ(LineOfOffset("a\nb\nc", 99), 3u);
  EXPECT_EQ(LineStarts("a\n\nbc\n"), (std::vector<size_t>{0, 2, 3, 6}));
}

TEST(ScriptReferences, DropsTheByteOrderMarksTheSetupDrops) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF<x/>"), "<x/>");
  EXPECT_EQ(WithoutByteOrderMark("\xFF\xFE<x/>"), "<x/>");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB<x/>"), "\xEF\xBB<x/>");
  EXPECT_EQ(WithoutByteOrderMark(""), "");
}

}  // namespace
}  // namespace zelvane::build
