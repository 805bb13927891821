// The one system call of the index reader, kept apart so the reader stays byte-level.
#include "package/FileListPackage.h"
#include "platform/HostSystem.h"

namespace zelvane {

std::wstring DecodeAnsiName(const char* name) {
  std::wstring text;
  return HostToWide(name, 0, &text) ? text : std::wstring();
}

}  // namespace zelvane
