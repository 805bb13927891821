// File versions (FileVersion.h): the FileVersion string of the version resource, in the
// block its translation names, and the order of two versions.
#include "platform/FileVersion.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/EngineCodes.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"

namespace zelvane {

// Reads the version block, picks the string table its Translation entry names and parses the
// FileVersion text into four 16-bit fields; SETUP_E_NO_DATA when a value is missing or is no
// version.
uint32_t ReadFileVersion(const wchar_t* path, FileVersion* version) {
  if (!path || !*path || !version) return SETUP_E_INVALID_ARG;

  DWORD ignored = 0;
  const LongPath file(path);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return LastErrorCode();
  std::vector<BYTE> block;
  try {
    block.resize(size);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return LastErrorCode();

  // Used when the block has no Translation; any other failure of that query ends the read.
  WORD language = 0x0409;
  WORD codePage = 0x04B0;
  void* data = nullptr;
  UINT length = 0;
  // Cleared so that a failure without an error code becomes SETUP_E_NO_DATA.
  SetLastError(0);
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length) && data &&
      length >= 4) {
    DWORD translation;
    // Copied out since the value need not be DWORD-aligned; low word language, high word code
    // page.
    memcpy(&translation, data, sizeof(translation));
    language = LOWORD(translation);
    codePage = HIWORD(translation);
  } else if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) {
    return GetLastError() ? GetLastError() : SETUP_E_NO_DATA;
  }

  wchar_t key[256];
  // With the defaults: \StringFileInfo\040904b0\FileVersion.
  _snwprintf(key, 255, L"\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
  key[255] = L'\0';
  data = nullptr;
  length = 0;
  SetLastError(0);
  if (!VerQueryValueW(block.data(), key, &data, &length) || !data || length == 0) {
    return GetLastError() ? GetLastError() : SETUP_E_NO_DATA;
  }
  const wchar_t* text = static_cast<const wchar_t*>(data);
  // Bounded by the reported length in case the value lacks its terminator.
  const std::wstring fileVersion(text, wcsnlen(text, length));

  uint64_t packed = 0;
  if (!ParseVersionText(fileVersion.c_str(), &packed)) return SETUP_E_NO_DATA;
  // 0x0001000200030004 unpacks to 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) {
    version->field[i] = static_cast<uint32_t>((packed >> (48 - 16 * i)) & 0xFFFF);
  }
  return 0;
}

int CompareVersions(const FileVersion& a, const FileVersion& b) {
  auto fold = [](const FileVersion& v) {
    return ((static_cast<uint64_t>(v.field[0]) * 65536 + v.field[1]) * 65536 + v.field[2]) *
               65536 +
           v.field[3];
  };
  const uint64_t x = fold(a);
  const uint64_t y = fold(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

}  // namespace zelvane
