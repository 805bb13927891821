// Thin access layer over TinyXML-2 that speaks the engine's result codes. Every operation
// checks its pointer arguments first (null: SETUP_E_INVALID_ARG). Texts are bytes in the
// script's own encoding; TinyXML-2 never converts them.
//
// Script encodings are recorded as a code taken from the encoding text of the XML
// declaration: 0 "utf-8", 1 "gbk", 2 "gb18030", 3 "gb2312" (case-insensitive), -1 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/EngineCodes.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

namespace zelvane {

constexpr int32_t kEncodingUnknown = -1;
constexpr int32_t kEncodingUtf8 = 0;
constexpr int32_t kEncodingGbk = 1;
constexpr int32_t kEncodingGb18030 = 2;
constexpr int32_t kEncodingGb2312 = 3;

// Code page of a script's bytes: 65001 for code 0, 936 for codes 1 to 3, 0 (CP_ACP) otherwise.
uint32_t CodePageForEncoding(int32_t encodingCode);

// Code for an encoding name, compared case-insensitively; -1 for null or unknown names.
int32_t EncodingCodeFromName(const char* name);

// Whether two texts are equal byte for byte, letters A-Z and a-z counted as one. No other
// byte is folded, so texts in a multi-byte code page (GBK) compare safely.
bool EqualsIgnoringAsciiCase(const char* a, const char* b);

// Reads the value of the encoding pseudo-attribute out of a declaration's text
// (e.g. `xml version="1.0" encoding="GBK"`); false when there is none.
bool EncodingNameFromDeclaration(const char* declaration, std::string* name);

// An empty document that parses text as scripts are read: the text of an element condensed
// (white space at either end dropped, every run of white space inside made one space), the
// values of attributes kept exactly as written. A value written over several indented lines
// is then the value itself, as the script language has always read it.
std::unique_ptr<tinyxml2::XMLDocument> NewScriptXmlDocument();

// Parses length bytes of text (a terminated copy is parsed when text[length] is not NUL) as
// NewScriptXmlDocument does. SETUP_E_XML_PARSE and no document when the text is not
// well-formed.
SetupResult XmlParseText(const char* text, size_t length, tinyxml2::XMLDocument** document);

// Encoding code of the node's document, read from its XML declaration, which must be the
// document's first child (else SETUP_E_NO_DATA).
SetupResult XmlGetEncoding(const tinyxml2::XMLNode* node, int32_t* encodingCode);

// Frees a document made by XmlParseText or XmlNewDocument.
SetupResult XmlFreeDocument(tinyxml2::XMLDocument* document);

// Child elements of node in document order. *count holds the capacity of elements on entry
// and the number found on return. elements null: only counts. Capacity too small:
// SETUP_E_BUFFER_TOO_SMALL with the number needed in *count.
SetupResult XmlListChildElements(tinyxml2::XMLNode* node, tinyxml2::XMLElement** elements,
                                 uint32_t* count);

// First child element named name, or null (success in both cases).
SetupResult XmlFirstChildElement(tinyxml2::XMLNode* node, const char* name,
                                 tinyxml2::XMLElement** element);

// The element's name.
SetupResult XmlGetName(const tinyxml2::XMLElement* element, const char** name);

// The text of the element's first child when that is a text node, else null.
SetupResult XmlGetText(const tinyxml2::XMLElement* element, const char** text);

// The attribute's value; SETUP_E_NO_ATTRIBUTE when the element has none of that name.
SetupResult XmlGetAttribute(const tinyxml2::XMLElement* element, const char* name,
                            const char** value);

// An empty document holding only the declaration for the encoding code.
SetupResult XmlNewDocument(int32_t encodingCode, tinyxml2::XMLDocument** document);

// Appends a child element to parent, with a text child when text is given.
// newElement may be null.
SetupResult XmlAddElement(tinyxml2::XMLNode* parent, const char* name, const char* text,
                          tinyxml2::XMLElement** newElement);

// Replaces the value of the element's first child node, or appends a text child when it has
// none. Null text: SETUP_E_INVALID_ARG, nothing changes.
SetupResult XmlSetText(tinyxml2::XMLElement* element, const char* text);

}  // namespace zelvane
