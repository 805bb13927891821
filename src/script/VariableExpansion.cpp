// Expansion of $(name) references over the whole script text, and the XML escaping of the values
// substituted (VariableExpansion.h).
#include "script/VariableExpansion.h"

#include <cstring>

namespace zelvane {

namespace {

// An & that already starts one of these is part of an escaped text and stays as it is.
bool StartsEntity(const char* p) {
  static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (const char* entity : kEntities) {
    if (std::strncmp(p, entity, std::strlen(entity)) == 0) return true;
  }
  return false;
}

const char* EscapeFor(const char* p) {
  switch (*p) {
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return StartsEntity(p) ? nullptr : "&amp;";
    default: return nullptr;
  }
}

// One pass over input: every $(name) replaced by its escaped value. Fails when the text and
// its NUL would not fit into capacity bytes.
SetupResult ExpandPass(const std::string& input, size_t capacity, const ValueStore& values,
                       std::string* output, bool* foundReference) {
  output->clear();
  *foundReference = false;
  size_t position = 0;
  for (;;) {
    const size_t open = input.find("$(", position);
    if (open == std::string::npos) break;
    *foundReference = true;
    const size_t plainLength = open - position;
    if (plainLength > capacity - output->size()) return SETUP_E_BUFFER_TOO_SMALL;
    output->append(input, position, plainLength);

    const size_t close = input.find(')', open + 2);
    if (close == std::string::npos) return SETUP_E_NO_DATA;
    const size_t nameLength = close - (open + 2);
    // Longer names cannot be defined; an embedded NUL would cut the name short.
    if (nameLength > kMaxReferenceName) return SETUP_E_NO_DATA;
    const std::string name = input.substr(open + 2, nameLength);
    if (name.find('\0') != std::string::npos) return SETUP_E_NO_DATA;
    const char* value = values.Get(name.c_str());
    if (!value) return SETUP_E_NO_DATA;

    std::string escaped;
    if (!EscapeXml(value, &escaped)) return SETUP_E_OUT_OF_MEMORY;
    if (escaped.size() > capacity - output->size()) return SETUP_E_BUFFER_TOO_SMALL;
    output->append(escaped);
    position = close + 1;
  }
  const size_t restLength = input.size() - position;
  if (restLength + 1 > capacity - output->size()) return SETUP_E_BUFFER_TOO_SMALL;
  output->append(input, position, restLength);
  return SETUP_OK;
}

}  // namespace

bool EscapeXml(const char* text, std::string* escaped) {
  if (!text || !escaped) return false;
  size_t needed = 0;
  for (const char* p = text; *p; ++p) {
    const char* replacement = EscapeFor(p);
    needed += replacement ? std::strlen(replacement) : 1;
  }
  std::string result;
  result.reserve(needed);
  for (const char* p = text; *p; ++p) {
    if (const char* replacement = EscapeFor(p)) {
      result += replacement;
    } else {
      result += *p;
    }
  }
  *escaped = std::move(result);
  return true;
}

SetupResult ExpandReferences(const char* text, size_t length, size_t capacity,
                             const ValueStore& values, std::string* expanded) {
  if (!text || !expanded) return SETUP_E_INVALID_ARG;
  if (length + 1 > capacity) return SETUP_E_BUFFER_TOO_SMALL;
  // The text ends at its first NUL, as the parser will read it.
  std::string input(text, strnlen(text, length));
  std::string output;
  output.reserve(capacity);
  input.reserve(capacity);
  for (int pass = 0; pass < kMaxExpandPasses; ++pass) {
    bool foundReference = false;
    const SetupResult result = ExpandPass(input, capacity, values, &output, &foundReference);
    if (result != SETUP_OK) return result;
    input.swap(output);
    if (!foundReference) {
      *expanded = std::move(input);
      return SETUP_OK;
    }
  }
  return SETUP_E_BUFFER_TOO_SMALL;
}

}  // namespace zelvane
