// Finding the $(name) references of a setup script the way the setup's expansion reads them, with
// the line each one sits on, so that the builder can report an undefined name where the author
// wrote it (ScriptReferences.h).
#include "zelvane-build/ScriptReferences.h"

#include <algorithm>

namespace zelvane::build {

std::vector<ScriptReference> FindScriptReferences(const std::string& text) {
  std::vector<ScriptReference> references;
  size_t position = 0;
  uint32_t line = 1;
  size_t counted = 0;  // newlines are counted up to here
  for (;;) {
    const size_t open = text.find("$(", position);
    if (open == std::string::npos) break;
    line += static_cast<uint32_t>(std::count(text.begin() + counted, text.begin() + open, '\n'));
    counted = open;
    ScriptReference reference;
    reference.offset = open;
    reference.line = line;
    const size_t close = text.find(')', open + 2);
    if (close == std::string::npos) {
      reference.closed = false;
      reference.name = text.substr(open + 2);
      references.push_back(std::move(reference));
      break;
    }
    reference.name = text.substr(open + 2, close - open - 2);
    references.push_back(std::move(reference));
    position = close + 1;
  }
  return references;
}

uint32_t LineOfOffset(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

std::vector<size_t> LineStarts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

std::string WithoutByteOrderMark(const std::string& bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    return bytes.substr(3);
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return bytes.substr(2);
  }
  return bytes;
}

}  // namespace zelvane::build
