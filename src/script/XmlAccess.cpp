// Thin access layer over TinyXML-2 that speaks the engine's result codes (XmlAccess.h).
#include "script/XmlAccess.h"

#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <new>

namespace zelvane {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives the encoding text written into a new document's declaration. Any code outside the four
// gives null, and XmlNewDocument then declares no encoding.
const char* EncodingTextForNewDocument(int32_t encodingCode) {
  switch (encodingCode) {
    case kEncodingUtf8: return "utf-8";
    case kEncodingGbk: return "gbk";
    case kEncodingGb18030: return "GB18030";
    case kEncodingGb2312: return "gb2312";
    default: return nullptr;
  }
}

}  // namespace

// The three GB codes all map to 936. -1 and any other value give 0.
uint32_t CodePageForEncoding(int32_t encodingCode) {
  switch (encodingCode) {
    case kEncodingUtf8: return 65001;
    case kEncodingGbk:
    case kEncodingGb18030:
    case kEncodingGb2312: return 936;
    default: return 0;
  }
}

// Neither pointer is checked for null before it is read. The loop stops at the first NUL of either
// text, and the final comparison is true only when both texts ended together, so "gbk" against
// "GBKX" is false.
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// A null name returns -1 here, before it can reach EqualsIgnoringAsciiCase, which does not check
// for null.
int32_t EncodingCodeFromName(const char* name) {
  if (!name) return kEncodingUnknown;
  if (EqualsIgnoringAsciiCase(name, "utf-8")) return kEncodingUtf8;
  if (EqualsIgnoringAsciiCase(name, "gbk")) return kEncodingGbk;
  if (EqualsIgnoringAsciiCase(name, "gb18030")) return kEncodingGb18030;
  if (EqualsIgnoringAsciiCase(name, "gb2312")) return kEncodingGb2312;
  return kEncodingUnknown;
}

bool EncodingNameFromDeclaration(const char* declaration, std::string* name) {
  if (!declaration || !name) return false;
  static const char kKey[] = "encoding";
  const size_t keyLength = sizeof(kKey) - 1;
  // Each occurrence of "encoding" is tried in turn, and a rejected one moves the search past its
  // eight letters. For `xml version="1.0" encoding="GBK"`, the match follows a space, q skips to
  // '=' and then to '"', and end is the next '"', so name becomes "GBK".
  for (const char* p = declaration; (p = std::strstr(p, kKey)) != nullptr; p += keyLength) {
    // Only a whole pseudo-attribute name counts, not e.g. "xencoding".
    if (p != declaration && !IsXmlSpace(p[-1])) continue;
    const char* q = p + keyLength;
    while (IsXmlSpace(*q)) ++q;
    // A match that is not followed by '=' (after optional white space) is not the
    // pseudo-attribute, so the search goes on.
    if (*q != '=') continue;
    ++q;
    while (IsXmlSpace(*q)) ++q;
    const char quote = *q;
    if (quote != '"' && quote != '\'') continue;
    const char* start = q + 1;
    const char* end = std::strchr(start, quote);
    // An opening quote without a closing one ends the search with false. Later occurrences are not
    // tried.
    if (!end) return false;
    name->assign(start, static_cast<size_t>(end - start));
    return true;
  }
  return false;
}

std::unique_ptr<tinyxml2::XMLDocument> NewScriptXmlDocument() {
  // TinyXML-2 condenses only text nodes in this mode; attribute values keep their bytes.
  return std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE);
}

SetupResult XmlParseText(const char* text, size_t length, tinyxml2::XMLDocument** document) {
  if (!text || !document) return SETUP_E_INVALID_ARG;
  *document = nullptr;
  // The unique_ptr frees the document on every early return. Ownership passes to the caller only
  // at the release below.
  std::unique_ptr<tinyxml2::XMLDocument> parsed;
  // Given a length, TinyXML-2 parses from its own terminated copy of exactly those bytes.
  tinyxml2::XMLError error = tinyxml2::XML_SUCCESS;
  // Creating the document or parsing may throw std::bad_alloc. That becomes SETUP_E_OUT_OF_MEMORY,
  // with *document still null.
  try {
    parsed = NewScriptXmlDocument();
    error = parsed->Parse(text, length);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  // A parse error destroys the partly built document on return, so *document stays null.
  if (error != tinyxml2::XML_SUCCESS) return SETUP_E_XML_PARSE;
  *document = parsed.release();
  return SETUP_OK;
}

SetupResult XmlGetEncoding(const tinyxml2::XMLNode* node, int32_t* encodingCode) {
  if (!node || !encodingCode) return SETUP_E_INVALID_ARG;
  const tinyxml2::XMLDocument* document = node->GetDocument();
  // Only the document's first child is examined. A declaration that comes after a comment or an
  // element gives SETUP_E_NO_DATA.
  const tinyxml2::XMLNode* first = document ? document->FirstChild() : nullptr;
  const tinyxml2::XMLDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
  if (!declaration) return SETUP_E_NO_DATA;
  // A declaration without a readable encoding still succeeds, with the code -1. Unknown names also
  // map to -1.
  std::string name;
  *encodingCode = EncodingNameFromDeclaration(declaration->Value(), &name)
                      ? EncodingCodeFromName(name.c_str())
                      : kEncodingUnknown;
  return SETUP_OK;
}

SetupResult XmlFreeDocument(tinyxml2::XMLDocument* document) {
  if (!document) return SETUP_E_INVALID_ARG;
  delete document;
  return SETUP_OK;
}

SetupResult XmlListChildElements(tinyxml2::XMLNode* node, tinyxml2::XMLElement** elements,
                                 uint32_t* count) {
  if (!node || !count) return SETUP_E_INVALID_ARG;
  uint32_t found = 0;
  // The first pass only counts. A caller can therefore pass elements as null, allocate *count
  // entries and call again, and the second pass fills them in the same order.
  for (auto* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) ++found;
  if (!elements) {
    *count = found;
    return SETUP_OK;
  }
  // When the array is too small, nothing is written into it.
  if (*count < found) {
    *count = found;
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  uint32_t i = 0;
  for (auto* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) elements[i++] = e;
  *count = found;
  return SETUP_OK;
}

SetupResult XmlFirstChildElement(tinyxml2::XMLNode* node, const char* name,
                                 tinyxml2::XMLElement** element) {
  if (!node || !name || !element) return SETUP_E_INVALID_ARG;
  *element = node->FirstChildElement(name);
  return SETUP_OK;
}

SetupResult XmlGetName(const tinyxml2::XMLElement* element, const char** name) {
  if (!element || !name) return SETUP_E_INVALID_ARG;
  *name = element->Name();
  return SETUP_OK;
}

SetupResult XmlGetText(const tinyxml2::XMLElement* element, const char** text) {
  if (!element || !text) return SETUP_E_INVALID_ARG;
  // Only a text node in first place counts; TinyXML-2's GetText would skip comments.
  const tinyxml2::XMLNode* first = element->FirstChild();
  *text = first && first->ToText() ? first->Value() : nullptr;
  return SETUP_OK;
}

SetupResult XmlGetAttribute(const tinyxml2::XMLElement* element, const char* name,
                            const char** value) {
  if (!element || !name || !value) return SETUP_E_INVALID_ARG;
  const char* found = element->Attribute(name);
  if (!found) return SETUP_E_NO_ATTRIBUTE;
  *value = found;
  return SETUP_OK;
}

SetupResult XmlNewDocument(int32_t encodingCode, tinyxml2::XMLDocument** document) {
  if (!document) return SETUP_E_INVALID_ARG;
  *document = nullptr;
  // A nothrow new reports a failed allocation as a result code instead of an exception.
  auto* created = new (std::nothrow) tinyxml2::XMLDocument();
  if (!created) return SETUP_E_OUT_OF_MEMORY;
  // Code 1, for example, gives `xml version="1.0" encoding="gbk"`, and code -1 gives `xml
  // version="1.0"` alone.
  std::string declaration = "xml version=\"1.0\"";
  // An unknown encoding declares none: its bytes are in the ANSI code page, which has no
  // portable name.
  if (const char* encoding = EncodingTextForNewDocument(encodingCode)) {
    declaration += " encoding=\"";
    declaration += encoding;
    declaration += "\"";
  }
  created->InsertEndChild(created->NewDeclaration(declaration.c_str()));
  *document = created;
  return SETUP_OK;
}

SetupResult XmlAddElement(tinyxml2::XMLNode* parent, const char* name, const char* text,
                          tinyxml2::XMLElement** newElement) {
  if (!parent || !name) return SETUP_E_INVALID_ARG;
  tinyxml2::XMLDocument* document = parent->GetDocument();
  if (!document) return SETUP_E_INVALID_ARG;
  tinyxml2::XMLElement* element = document->NewElement(name);
  if (!element) return SETUP_E_OUT_OF_MEMORY;
  // A null text leaves the element without children. An empty text still adds an empty text node.
  if (text) element->InsertEndChild(document->NewText(text));
  parent->InsertEndChild(element);
  if (newElement) *newElement = element;
  return SETUP_OK;
}

SetupResult XmlSetText(tinyxml2::XMLElement* element, const char* text) {
  if (!element || !text) return SETUP_E_INVALID_ARG;
  // The first child's value is replaced, whatever kind of node it is. Only an element with no
  // children gets a new text node.
  if (tinyxml2::XMLNode* first = element->FirstChild()) {
    first->SetValue(text);
  } else {
    element->InsertEndChild(element->GetDocument()->NewText(text));
  }
  return SETUP_OK;
}

}  // namespace zelvane
