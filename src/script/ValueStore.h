// ValueStore: the ordered list of named script values (SetupInfo, CustomInfo, localized
// strings, folder macros). Names and texts are bytes in the script's encoding. Several
// entries may share a name; lookups see the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/EngineCodes.h"

namespace zelvane {

class ValueStore {
 public:
  explicit ValueStore(int32_t encodingCode) : encodingCode_(encodingCode) {}

  // Appends an entry, also when the name is already present. Text may be null (no text).
  SetupResult Add(const char* name, const char* text);

  // Sets the text of the first entry of that name, or appends one when there is none.
  // A null text over an existing entry changes nothing and gives SETUP_E_INVALID_ARG.
  SetupResult SetOrAdd(const char* name, const char* text);

  // Text of the first entry of that name ("" when it has no text); null when none has it.
  const char* Get(const char* name) const;

  size_t Count() const { return entries_.size(); }
  int32_t EncodingCode() const { return encodingCode_; }

 private:
  struct Entry {
    std::string name;
    std::string text;
    bool hasText;
  };

  int32_t encodingCode_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> firstByName_;
};

}  // namespace zelvane
