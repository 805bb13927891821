// The one system call of the index reader, kept apart so the reader stays byte-level.
#include <windows.h>

#include "package/FileListPackage.h"

namespace zelvane {

std::wstring DecodeAnsiName(const char* name) {
  if (!name || !*name) return std::wstring();
  const int count = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (count <= 1) return std::wstring();
  std::wstring text(static_cast<size_t>(count), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, &text[0], count) <= 0) return std::wstring();
  text.resize(static_cast<size_t>(count) - 1);
  return text;
}

}  // namespace zelvane
