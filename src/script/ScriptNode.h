// ScriptNode: a handle on one element of the expanded setup script, with its attribute
// readers and an iteration over its child elements. Handles for the whole subtree are built
// when the handle is made; a handle owns (and deletes) its child handles. A handle is valid
// only while the document it was made from exists. One iteration at a time per handle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

namespace zelvane {

class ScriptNode {
 public:
  // A handle on element (not null) and, recursively, on all its descendant elements.
  ScriptNode(tinyxml2::XMLElement* element, int32_t encodingCode, int32_t languageCode,
             ScriptNode* parent = nullptr);
  ~ScriptNode();
  ScriptNode(const ScriptNode&) = delete;
  ScriptNode& operator=(const ScriptNode&) = delete;

  // The element's name, bytes in the script's encoding.
  const char* ElementName() const;

  // Number of child handles.
  uint32_t Count() const { return static_cast<uint32_t>(children_.size()); }

  // Cursor to 0; the first child handle, or null when there is none.
  ScriptNode* First();
  // Advances the cursor; that child handle, or null past the end.
  ScriptNode* Next();
  // The child handle at index, or null; leaves the cursor alone.
  ScriptNode* Child(uint32_t index) const;

  // First child handle whose element name equals name (byte-wise, case-sensitive), or null.
  ScriptNode* FindChild(const char* name) const;

  // Attribute value read in the script's code page, target code page 65001. Absent:
  // SETUP_E_NO_ATTRIBUTE and *value unchanged.
  SetupResult GetAttribute(const char* name, DualString* value) const;
  // Value read as a decimal integer; defaultValue when absent or not starting with a number.
  int32_t GetAttributeInt(const char* name, int32_t defaultValue) const;
  // True for "true" in any letter case, false for any other value, defaultValue when absent.
  bool GetAttributeBool(const char* name, bool defaultValue) const;
  // Every attribute's value, in document order, read as GetAttribute reads one.
  std::vector<DualString> AttributeValues() const;
  // The attribute's bytes in the script's encoding, or defaultValue when absent.
  const char* GetAttributeRaw(const char* name, const char* defaultValue) const;

  // The element's own text when it has one, else the text of the child named after the
  // node's language (LocalizedTextKey), the last such child winning. Without either the
  // out-string keeps its value. Uses this handle's First/Next cursor.
  SetupResult GetLocalizedText(DualString* text);

  tinyxml2::XMLElement* Element() const { return element_; }
  ScriptNode* Parent() const { return parent_; }
  int32_t EncodingCode() const { return encodingCode_; }
  uint32_t CodePage() const;
  int32_t LanguageCode() const { return languageCode_; }

 private:
  tinyxml2::XMLElement* element_;
  int32_t encodingCode_;
  int32_t languageCode_;
  ScriptNode* parent_;
  std::vector<std::unique_ptr<ScriptNode>> children_;
  uint32_t cursor_ = 0;
};

}  // namespace zelvane
