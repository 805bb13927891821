// The script's encoding: the XML declaration and the encoding it names, and every line's
// bytes as text of that encoding.
#include "zelvane-build/ScriptCheckRun.h"

#include "platform/PlatformServices.h"
#include "script/XmlAccess.h"
#include "zelvane-build/ScriptReferences.h"

namespace zelvane::build::check {

void CheckRun::CheckDeclaration(tinyxml2::XMLDocument& document) {
  if (XmlGetEncoding(&document, &encoding_) != SETUP_OK) {
    encoding_ = kEncodingUnknown;
    codePage_ = CodePageForEncoding(encoding_);
    Error(1, "the script does not begin with an XML declaration "
             "(<?xml version=\"1.0\" encoding=\"utf-8\"?>): the setup refuses it");
    return;
  }
  codePage_ = CodePageForEncoding(encoding_);
  // The document's first node is read as the declaration XmlGetEncoding found, and its line is
  // where declaration faults go.
  const tinyxml2::XMLDeclaration* declaration = document.FirstChild()->ToDeclaration();
  const uint32_t line = static_cast<uint32_t>(declaration->GetLineNum());
  std::string name;
  if (!EncodingNameFromDeclaration(declaration->Value(), &name)) {
    Error(line, "the XML declaration names no encoding; the setup knows utf-8, gbk, gb18030 "
                "and gb2312");
    return;
  }
  if (encoding_ == kEncodingUnknown) {
    std::string shown;
    // Only printable ASCII is shown and every other byte becomes '?', since the text's encoding is
    // not known.
    for (char c : name) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    Error(line, "unknown encoding \"" + shown + "\"; the setup knows utf-8, gbk, gb18030 and "
                "gb2312 and would read this script in the system's code page");
    return;
  }
  // Bytes are checked only when the encoding is known.
  CheckTextBytes(name);
}

void CheckRun::CheckTextBytes(const std::string& encodingName) {
  // Each line start gives a range ending at the next start or at the text's end, so line i+1 is
  // the range from starts[i], an empty final range is skipped, and every line that is not text
  // gets its own error.
  const std::vector<size_t> starts = LineStarts(text_);
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t begin = starts[i];
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text_.size();
    if (end == begin) continue;
    if (!HostIsText(text_.data() + begin, end - begin, codePage_)) {
      Error(static_cast<uint32_t>(i + 1),
            "this line is not " + encodingName + " text: save the script in the encoding its "
            "declaration names");
    }
  }
}

}  // namespace zelvane::build::check
