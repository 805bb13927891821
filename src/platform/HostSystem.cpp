// HostSystem's whole-file reads and writes (HostSystem.h), the same on every system: stdio
// on a file that each system's half opens (HostFileOpen.h).
#include "platform/HostSystem.h"

#include <cstdio>

#include "platform/HostFileOpen.h"

namespace zelvane {

bool HostReadFile(const std::wstring& path, std::string* bytes) {
  FILE* file = OpenHostFile(path, false);
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool HostWriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes, uint32_t* error) {
  FILE* file = OpenHostFile(path, true);
  bool written = false;
  if (file) {
    written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
  }
  if (!written && error) *error = LastHostFileError();
  return written;
}

}  // namespace zelvane
