/*
 * Tests the tinyxml2 wrappers and ValueStore. Documents come from XmlParseText or XmlNewDocument
 * and are released through XmlFreeDocument, which the DocumentPtr deleter calls. XmlGetEncoding
 * reads the declaration that must be a document's first node and maps its encoding name to a code
 * from 0 to 3, or -1. CodePageForEncoding turns that code into a code page. The element readers,
 * the two-call child listing and the builders all reject null pointers with SETUP_E_INVALID_ARG.
 */
#include "script/XmlAccess.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <string>

#include "script/ValueStore.h"

namespace zelvane {
namespace {

struct DocumentDeleter {
  // Ties each document's lifetime to XmlFreeDocument, so every test releases its documents through
  // the module's own routine.
  void operator()(tinyxml2::XMLDocument* document) const { XmlFreeDocument(document); }
};
using DocumentPtr = std::unique_ptr<tinyxml2::XMLDocument, DocumentDeleter>;

DocumentPtr Parse(const std::string& text) {
  tinyxml2::XMLDocument* document = nullptr;
  // A failed parse is only recorded here. The pointer returned is then empty, which callers check
  // with ASSERT_TRUE.
  EXPECT_EQ(SETUP_OK, XmlParseText(text.c_str(), text.size(), &document)) << text;
  return DocumentPtr(document);
}

TEST(XmlAccessTest, EncodingCodeComesFromTheDeclaration) {
  struct Case {
    const char* declaration;
    int32_t code;
    uint32_t codePage;
  };
  // Names match regardless of case, quotes may be single or double, and spaces may surround "=".
  // "utf8", unlisted names and a missing encoding attribute all give -1, which maps to code page
  // 0.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0, 65001},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0, 65001},
      {"<?xml version='1.0' encoding='Utf-8' standalone='yes'?>", 0, 65001},
      {"<?xml version=\"1.0\" encoding = \"GBK\"?>", 1, 936},
      {"<?xml version=\"1.0\" encoding=\"gbk\"?>", 1, 936},
      {"<?xml version=\"1.0\" encoding=\"GB18030\"?>", 2, 936},
      {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", 3, 936},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", 3, 936},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", -1, 0},
      {"<?xml version=\"1.0\" encoding=\"utf8\"?>", -1, 0},
      {"<?xml version=\"1.0\"?>", -1, 0},
  };
  for (const Case& c : cases) {
    DocumentPtr document = Parse(std::string(c.declaration) + "<Config/>");
    ASSERT_TRUE(document);
    // The code starts at a value no case expects, so a missing write shows up as a failure.
    int32_t code = 99;
    // The root element is passed rather than the document, showing that the call finds the
    // declaration from any node in the document.
    ASSERT_EQ(SETUP_OK, XmlGetEncoding(document->RootElement(), &code)) << c.declaration;
    EXPECT_EQ(c.code, code) << c.declaration;
    EXPECT_EQ(c.codePage, CodePageForEncoding(code)) << c.declaration;
  }
}

TEST(XmlAccessTest, DeclarationMustBeTheFirstNode) {
  DocumentPtr undeclared = Parse("<Config/>");
  ASSERT_TRUE(undeclared);
  int32_t code = 99;
  EXPECT_EQ(SETUP_E_NO_DATA, XmlGetEncoding(undeclared->RootElement(), &code));

  // The parser itself refuses a declaration after other nodes; built by hand it is not found.
  tinyxml2::XMLDocument* document = nullptr;
  ASSERT_EQ(SETUP_OK, XmlNewDocument(0, &document));
  DocumentPtr owned(document);
  // Inserting a comment ahead of the declaration hides it, because only the first node is checked.
  // The failing call leaves the code untouched.
  document->InsertFirstChild(document->NewComment("c"));
  EXPECT_EQ(SETUP_E_NO_DATA, XmlGetEncoding(document, &code));
  EXPECT_EQ(99, code);
}

TEST(XmlAccessTest, ParseFailsOnTextThatIsNotWellFormed) {
  // Empty text, an unclosed element, mismatched tags, an unterminated attribute value and trailing
  // markup all fail to parse.
  for (const char* text : {"", "<a>", "<a></b>", "<?xml version=\"1.0\"?><a x=\"1></a>",
                           "<a></a><"}) {
    // The out pointer starts non-null, so the test shows that a failed parse clears it to null.
    tinyxml2::XMLDocument* document = reinterpret_cast<tinyxml2::XMLDocument*>(1);
    EXPECT_EQ(SETUP_E_XML_PARSE, XmlParseText(text, std::strlen(text), &document)) << text;
    EXPECT_EQ(nullptr, document) << text;
  }
}

TEST(XmlAccessTest, ParseReadsExactlyLengthBytesOfAnUnterminatedText) {
  const char buffer[] = {'<', 'a', '/', '>', '<', 'b'};  // no terminating NUL
  tinyxml2::XMLDocument* document = nullptr;
  // A length of 4 covers only "<a/>". The trailing "<b" is never read, which is why the buffer
  // needs no terminator.
  ASSERT_EQ(SETUP_OK, XmlParseText(buffer, 4, &document));
  DocumentPtr owned(document);
  EXPECT_STREQ("a", document->RootElement()->Name());
  EXPECT_EQ(nullptr, document->RootElement()->NextSiblingElement());
}

TEST(XmlAccessTest, NullArgumentsAreRejected) {
  DocumentPtr document = Parse("<a x=\"1\">t</a>");
  tinyxml2::XMLElement* a = document->RootElement();
  tinyxml2::XMLDocument* outDocument = nullptr;
  tinyxml2::XMLElement* outElement = nullptr;
  const char* text = nullptr;
  int32_t code = 0;
  uint32_t count = 0;
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlParseText(nullptr, 0, &outDocument));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlParseText("<a/>", 4, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetEncoding(nullptr, &code));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetEncoding(a, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlFreeDocument(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlListChildElements(nullptr, nullptr, &count));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlListChildElements(a, nullptr, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlFirstChildElement(nullptr, "a", &outElement));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlFirstChildElement(a, nullptr, &outElement));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlFirstChildElement(a, "a", nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetName(nullptr, &text));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetName(a, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetText(nullptr, &text));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetText(a, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetAttribute(nullptr, "x", &text));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetAttribute(a, nullptr, &text));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlGetAttribute(a, "x", nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlNewDocument(0, nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlAddElement(nullptr, "n", "t", &outElement));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlAddElement(a, nullptr, "t", &outElement));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlSetText(nullptr, "t"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, XmlSetText(a, nullptr));
  // This shows that the rejected XmlSetText with null text left the element's text as it was.
  EXPECT_STREQ("t", a->GetText());
}

TEST(XmlAccessTest, ListChildElementsCountsThenFillsInDocumentOrder) {
  // Only direct element children count. Text, comments and the nested d are skipped, giving three.
  DocumentPtr document = Parse("<r>text<a/><!-- c --><b/>more<c><d/></c></r>");
  tinyxml2::XMLElement* root = document->RootElement();
  uint32_t count = 0;
  ASSERT_EQ(SETUP_OK, XmlListChildElements(root, nullptr, &count));
  EXPECT_EQ(3u, count);

  tinyxml2::XMLElement* elements[3] = {};
  // With room for two of three, the call fails, writes the needed count back and leaves the array
  // untouched. Callers first pass a null array to get the count, then fill.
  count = 2;
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, XmlListChildElements(root, elements, &count));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(nullptr, elements[0]);

  count = 3;
  ASSERT_EQ(SETUP_OK, XmlListChildElements(root, elements, &count));
  EXPECT_EQ(3u, count);
  EXPECT_STREQ("a", elements[0]->Name());
  EXPECT_STREQ("b", elements[1]->Name());
  EXPECT_STREQ("c", elements[2]->Name());
}

TEST(XmlAccessTest, ElementReaders) {
  DocumentPtr document =
      Parse("<r><a x=\"1\" e=\"\">first</a><b><!-- c -->later</b><a>second</a><c/></r>");
  tinyxml2::XMLElement* root = document->RootElement();
  tinyxml2::XMLElement* element = nullptr;
  ASSERT_EQ(SETUP_OK, XmlFirstChildElement(root, "a", &element));
  ASSERT_NE(nullptr, element);
  const char* text = nullptr;
  ASSERT_EQ(SETUP_OK, XmlGetText(element, &text));
  EXPECT_STREQ("first", text);
  ASSERT_EQ(SETUP_OK, XmlGetName(element, &text));
  EXPECT_STREQ("a", text);
  ASSERT_EQ(SETUP_OK, XmlGetAttribute(element, "x", &text));
  EXPECT_STREQ("1", text);
  ASSERT_EQ(SETUP_OK, XmlGetAttribute(element, "e", &text));
  EXPECT_STREQ("", text);
  // Attribute names are case sensitive. A missing attribute returns NO_ATTRIBUTE and leaves the
  // out pointer as it was.
  text = "kept";
  EXPECT_EQ(SETUP_E_NO_ATTRIBUTE, XmlGetAttribute(element, "X", &text));
  EXPECT_STREQ("kept", text);

  ASSERT_EQ(SETUP_OK, XmlFirstChildElement(root, "b", &element));
  ASSERT_EQ(SETUP_OK, XmlGetText(element, &text));
  EXPECT_EQ(nullptr, text);  // the first child is a comment
  ASSERT_EQ(SETUP_OK, XmlFirstChildElement(root, "c", &element));
  ASSERT_EQ(SETUP_OK, XmlGetText(element, &text));
  // An element with no children reads as null text, and that is not an error.
  EXPECT_EQ(nullptr, text);
  // A missing child name is not an error either: the call succeeds and sets the element to null.
  ASSERT_EQ(SETUP_OK, XmlFirstChildElement(root, "missing", &element));
  EXPECT_EQ(nullptr, element);
}

TEST(XmlAccessTest, NewDocumentsDeclareTheirEncoding) {
  struct Case {
    int32_t code;
    const char* declaration;
  };
  const Case cases[] = {
      {0, "xml version=\"1.0\" encoding=\"utf-8\""},
      {1, "xml version=\"1.0\" encoding=\"gbk\""},
      {2, "xml version=\"1.0\" encoding=\"GB18030\""},
      {3, "xml version=\"1.0\" encoding=\"gb2312\""},
      {-1, "xml version=\"1.0\""},
  };
  for (const Case& c : cases) {
    tinyxml2::XMLDocument* document = nullptr;
    // Each code writes a declaration with its encoding name, and -1 writes none. The declaration
    // is the only node, and XmlGetEncoding reads the same code back from it.
    ASSERT_EQ(SETUP_OK, XmlNewDocument(c.code, &document));
    DocumentPtr owned(document);
    ASSERT_NE(nullptr, document->FirstChild());
    ASSERT_NE(nullptr, document->FirstChild()->ToDeclaration());
    EXPECT_STREQ(c.declaration, document->FirstChild()->Value());
    EXPECT_EQ(nullptr, document->FirstChild()->NextSibling());
    int32_t code = 99;
    ASSERT_EQ(SETUP_OK, XmlGetEncoding(document, &code));
    EXPECT_EQ(c.code, code);
  }
}

TEST(XmlAccessTest, AddElementAndSetText) {
  tinyxml2::XMLDocument* document = nullptr;
  ASSERT_EQ(SETUP_OK, XmlNewDocument(0, &document));
  DocumentPtr owned(document);
  tinyxml2::XMLElement* withText = nullptr;
  tinyxml2::XMLElement* withoutText = nullptr;
  // Elements are added at the document level. A null text leaves an element childless, a null out
  // pointer is accepted, and both elements named pf are kept.
  ASSERT_EQ(SETUP_OK, XmlAddElement(document, "pf", "C:\\Program Files", &withText));
  ASSERT_EQ(SETUP_OK, XmlAddElement(document, "empty", nullptr, &withoutText));
  ASSERT_EQ(SETUP_OK, XmlAddElement(document, "pf", "second", nullptr));
  EXPECT_STREQ("C:\\Program Files", withText->GetText());
  EXPECT_EQ(nullptr, withoutText->FirstChild());

  ASSERT_EQ(SETUP_OK, XmlSetText(withText, "D:\\Apps"));
  EXPECT_STREQ("D:\\Apps", withText->GetText());
  // Setting text replaces the existing text node instead of adding a second one.
  EXPECT_EQ(withText->FirstChild(), withText->LastChild());
  ASSERT_EQ(SETUP_OK, XmlSetText(withoutText, "now"));
  EXPECT_STREQ("now", withoutText->GetText());

  uint32_t count = 0;
  ASSERT_EQ(SETUP_OK, XmlListChildElements(document, nullptr, &count));
  EXPECT_EQ(3u, count);
  tinyxml2::XMLElement* first = nullptr;
  ASSERT_EQ(SETUP_OK, XmlFirstChildElement(document, "pf", &first));
  // With duplicate names, XmlFirstChildElement returns the earliest one added.
  EXPECT_EQ(withText, first);
}

// Names are case sensitive, duplicates are kept and Get returns the first. A null value reads back
// as "", while a missing name or a null query gives nullptr.
TEST(ValueStoreTest, AddKeepsDuplicatesAndGetSeesTheFirst) {
  ValueStore store(0);
  ASSERT_EQ(SETUP_OK, store.Add("a", "1"));
  ASSERT_EQ(SETUP_OK, store.Add("a", "2"));
  ASSERT_EQ(SETUP_OK, store.Add("none", nullptr));
  EXPECT_EQ(3u, store.Count());
  EXPECT_STREQ("1", store.Get("a"));
  EXPECT_STREQ("", store.Get("none"));
  EXPECT_EQ(nullptr, store.Get("A"));
  EXPECT_EQ(nullptr, store.Get("missing"));
  EXPECT_EQ(nullptr, store.Get(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, store.Add(nullptr, "x"));
}

TEST(ValueStoreTest, SetOrAddSetsTheFirstEntryOrAppends) {
  ValueStore store(1);
  store.Add("a", "1");
  store.Add("a", "2");
  // Only the first "a" is updated, so the count stays 2 while Get sees "3". An unknown name is
  // appended.
  ASSERT_EQ(SETUP_OK, store.SetOrAdd("a", "3"));
  EXPECT_EQ(2u, store.Count());
  EXPECT_STREQ("3", store.Get("a"));
  ASSERT_EQ(SETUP_OK, store.SetOrAdd("b", "new"));
  EXPECT_EQ(3u, store.Count());
  EXPECT_STREQ("new", store.Get("b"));

  // A null text never overwrites an entry.
  EXPECT_EQ(SETUP_E_INVALID_ARG, store.SetOrAdd("a", nullptr));
  EXPECT_STREQ("3", store.Get("a"));
  // A null text may create a new entry, which reads as "", even though it is refused for an
  // existing one.
  ASSERT_EQ(SETUP_OK, store.SetOrAdd("c", nullptr));
  EXPECT_STREQ("", store.Get("c"));
  ASSERT_EQ(SETUP_OK, store.SetOrAdd("c", "set"));
  EXPECT_STREQ("set", store.Get("c"));
  EXPECT_EQ(4u, store.Count());
}

}  // namespace
}  // namespace zelvane
