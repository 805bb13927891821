// ScriptNode: a handle on one element of the expanded setup script, with its attribute readers
// and an iteration over its child elements (ScriptNode.h).
#include "script/ScriptNode.h"

#include <tinyxml2.h>

#include <climits>
#include <cstring>

#include "script/Language.h"
#include "script/XmlAccess.h"

namespace zelvane {

namespace {

// "%d" semantics without sscanf's undefined overflow: leading white space, a sign, digits;
// values beyond 32 bits saturate.
bool ReadDecimal(const char* text, int32_t* value) {
  // Skips the same white-space characters as isspace in the C locale.
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // A digit must follow the optional sign, so empty text, a lone sign or a letter gives false.
  // Trailing non-digits are ignored, so 12px reads as 12.
  if (*p < '0' || *p > '9') return false;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Growth stops once the magnitude passes INT_MAX + 1, which keeps the long long from
    // overflowing, while the remaining digits are still consumed. 99999999999 stops at 9999999999
    // and saturates to INT_MAX. -2147483648 lands exactly on INT_MIN.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
  }
  if (negative) {
    *value = magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN
                                                            : static_cast<int32_t>(-magnitude);
  } else {
    *value = magnitude > INT_MAX ? INT_MAX : static_cast<int32_t>(magnitude);
  }
  return true;
}

}  // namespace

ScriptNode::ScriptNode(tinyxml2::XMLElement* element, int32_t encodingCode,
                       int32_t languageCode, ScriptNode* parent)
    : element_(element), encodingCode_(encodingCode), languageCode_(languageCode),
      parent_(parent) {
  if (!element_) return;
  uint32_t count = 0;
  // A failed listing, or an element without children, leaves children_ empty.
  if (XmlListChildElements(element_, nullptr, &count) != SETUP_OK || count == 0) return;
  std::vector<tinyxml2::XMLElement*> elements(count);
  if (XmlListChildElements(element_, elements.data(), &count) != SETUP_OK) return;
  children_.reserve(count);
  // The parser limits nesting depth, which bounds this recursion.
  for (uint32_t i = 0; i < count; ++i) {
    // Each child gets this handle as its parent and shares its encoding and language.
    children_.push_back(std::make_unique<ScriptNode>(elements[i], encodingCode_, languageCode_, this));
  }
}

ScriptNode::~ScriptNode() = default;

uint32_t ScriptNode::CodePage() const { return CodePageForEncoding(encodingCode_); }

const char* ScriptNode::ElementName() const {
  const char* name = nullptr;
  if (XmlGetName(element_, &name) != SETUP_OK || !name) return "";
  return name;
}

ScriptNode* ScriptNode::First() {
  cursor_ = 0;
  return Child(0);
}

ScriptNode* ScriptNode::Next() {
  // The cursor stops at Count, so every further Next returns null until First resets it.
  if (cursor_ < Count()) ++cursor_;
  return Child(cursor_);
}

ScriptNode* ScriptNode::Child(uint32_t index) const {
  return index < Count() ? children_[index].get() : nullptr;
}

ScriptNode* ScriptNode::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (const auto& child : children_) {
    if (std::strcmp(child->ElementName(), name) == 0) return child.get();
  }
  return nullptr;
}

SetupResult ScriptNode::GetAttribute(const char* name, DualString* value) const {
  if (!value) return SETUP_E_INVALID_ARG;
  const char* raw = nullptr;
  const SetupResult result = XmlGetAttribute(element_, name, &raw);
  if (result != SETUP_OK) return result;
  *value = DualString(raw, CodePage(), kCodePageUtf8);
  return SETUP_OK;
}

int32_t ScriptNode::GetAttributeInt(const char* name, int32_t defaultValue) const {
  const char* raw = nullptr;
  // An absent attribute and one that does not start with a number both give defaultValue.
  if (XmlGetAttribute(element_, name, &raw) != SETUP_OK) return defaultValue;
  int32_t value = 0;
  return ReadDecimal(raw, &value) ? value : defaultValue;
}

bool ScriptNode::GetAttributeBool(const char* name, bool defaultValue) const {
  const char* raw = nullptr;
  if (XmlGetAttribute(element_, name, &raw) != SETUP_OK) return defaultValue;
  // Once the attribute is present, defaultValue no longer matters: 1 or yes gives false.
  return EqualsIgnoringAsciiCase(raw, "true");
}

std::vector<DualString> ScriptNode::AttributeValues() const {
  std::vector<DualString> values;
  for (const tinyxml2::XMLAttribute* a = element_->FirstAttribute(); a; a = a->Next()) {
    values.emplace_back(a->Value(), CodePage(), kCodePageUtf8);
  }
  return values;
}

// The returned pointer points into the document and lives only as long as it does.
const char* ScriptNode::GetAttributeRaw(const char* name, const char* defaultValue) const {
  const char* raw = nullptr;
  if (XmlGetAttribute(element_, name, &raw) != SETUP_OK) return defaultValue;
  return raw;
}

SetupResult ScriptNode::GetLocalizedText(DualString* text) {
  if (!text) return SETUP_E_INVALID_ARG;
  const char* own = nullptr;
  const SetupResult result = XmlGetText(element_, &own);
  if (result != SETUP_OK) return result;
  // The element's own text wins over any localized child.
  if (own) {
    *text = DualString(own, CodePage(), kCodePageUtf8);
    return SETUP_OK;
  }
  const char* key = LocalizedTextKey(languageCode_);
  // Each child named after the language overwrites text, so the last one wins. The call recurses,
  // so such a child may itself hold nested language children. The child's result is ignored, and
  // SETUP_OK comes back even when nothing matched.
  for (ScriptNode* child = First(); child; child = Next()) {
    if (std::strcmp(child->ElementName(), key) == 0) child->GetLocalizedText(text);
  }
  return SETUP_OK;
}

}  // namespace zelvane
