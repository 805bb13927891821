// Reads the registry the tests check against through the raw API, with an explicit view, so
// that nothing of the layer under test checks itself. Everything the tests write lives below
// HKLM\SOFTWARE\ZelvaneActionTests (both views).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::testing {

// The scratch key's path relative to HKEY_LOCAL_MACHINE; every helper below opens paths under that
// root.
constexpr wchar_t kActionScratch[] = L"SOFTWARE\\ZelvaneActionTests";
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// An empty argument gives the scratch key itself; "Imported" gives
// SOFTWARE\ZelvaneActionTests\Imported.
inline std::wstring ScratchPath(const std::wstring& below) {
  return below.empty() ? std::wstring(kActionScratch) : std::wstring(kActionScratch) + L"\\" + below;
}

// Any failure to open for reading counts as absent, not only a missing key.
inline bool KeyExists(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

struct RawValue {
  bool exists = false;
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;

  // Reads the bytes as UTF-16 whatever the type: an odd last byte is dropped by the halving, and
  // trailing NULs are cut so a stored "ab\0" compares equal to L"ab".
  std::wstring Text() const {
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  uint32_t Dword() const {
    // A missing value or one of any other size than four bytes gives 0xDEADBEEF, so a comparison
    // with the expected number fails.
    if (bytes.size() != 4) return 0xDEADBEEF;
    // Little-endian; the top byte is widened to uint32_t before the 24-bit shift so its high bit
    // doesn't land in a signed int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
};

inline RawValue ReadValue(const std::wstring& path, const wchar_t* name, REGSAM view) {
  RawValue value;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) !=
      ERROR_SUCCESS) {
    return value;
  }
  DWORD size = 0;
  // A first query with no buffer only learns the size; the second fills the buffer and the resize
  // keeps the length it reports.
  LONG r = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    value.bytes.assign(size, 0);
    r = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  value.exists = r == ERROR_SUCCESS;
  return value;
}

inline bool SetValue(const std::wstring& path, const wchar_t* name, const std::wstring& text,
                     REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size counts the terminating NUL: "ab" is stored as 6 bytes.
  const LONG r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Removes a key with everything below it in one view; a missing key is fine.
inline void RemoveKeyTree(const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) ==
      ERROR_SUCCESS) {
    // With no subkey name this empties the key (values and subkeys) but leaves the key, which the
    // call below then deletes; every failure is ignored.
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
  }
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
}

inline void RemoveActionScratch() {
  // The two views are separate keys on a 64-bit system, so each is cleared.
  RemoveKeyTree(kActionScratch, kView64);
  RemoveKeyTree(kActionScratch, kView32);
}

}  // namespace zelvane::testing
