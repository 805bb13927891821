// Finding the $(name) references of a setup script the way the setup's expansion reads them,
// with the line each one sits on, so that the builder can report an undefined name where
// the author wrote it. Byte-level only: no system calls.
//
// A reference is the text from "$(" to the first ")" after it; there is no nesting, so
// $(a$(b)) names "a$(b". A "$(" without any ")" after it ends the scan, as it ends the
// setup's expansion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::build {

struct ScriptReference {
  size_t offset = 0;   // of the "$("
  uint32_t line = 0;   // 1-based
  std::string name;    // bytes between "$(" and ")"
  bool closed = true;  // false for a "$(" without a ")" after it (the last reference found)
};

// Every reference of text, in order.
std::vector<ScriptReference> FindScriptReferences(const std::string& text);

// 1-based line of a byte offset (lines end at '\n').
uint32_t LineOfOffset(const std::string& text, size_t offset);

// Byte offsets at which each line starts (the first is 0).
std::vector<size_t> LineStarts(const std::string& text);

// The text without a leading UTF-8 byte-order mark (EF BB BF) or FF FE, as the setup drops
// them before parsing.
std::string WithoutByteOrderMark(const std::string& bytes);

}  // namespace zelvane::build
