// Registry access layer: free functions over the Win32 registry used by the registry actions
// and by the check for an installed copy. Values are addressed by a RegistryLocation; on a
// 64-bit system every key is opened in the view that key64 chooses (KEY_WOW64_64KEY when
// true, KEY_WOW64_32KEY when false), on a 32-bit system in the only view there is.
//
// Changes on the machine: writes create missing keys one level at a time before setting the
// value (levels created before a failure stay); tree deletion removes a key and everything
// below it, depth first, and leaves what it could not delete.
//
// Caveats: a sub-key path that is written to holds at most 259 characters and a path during
// tree deletion at most 1023; longer paths fail with SETUP_E_BUFFER_TOO_SMALL rather than
// acting on a shortened path. A null root (a root name outside the table) fails with
// ERROR_INVALID_HANDLE. Every key opened is closed before a function returns.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/EngineCodes.h"

namespace zelvane {

// Longest sub-key path a write accepts, and the longest path tree deletion walks.
constexpr size_t kMaxRegWritePath = 259;
constexpr size_t kMaxRegTreePath = 1023;
// A string value is read through a buffer of this many bytes.
constexpr uint32_t kRegStringReadBytes = 8192;

// One value of the registry. The layer owns nothing of it: the texts must outlive the call.
struct RegistryLocation {
  HKEY root = nullptr;                  // predefined root, or null (fails as an invalid handle)
  const wchar_t* subKeyPath = nullptr;  // below the root, levels split by '\', no leading '\'
  const wchar_t* valueName = nullptr;   // null or empty addresses the key's default value
  bool key64 = false;                   // 64-bit view when true, 32-bit view when false
};

// Owns one open key; Open and Create give the registry's own result.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  SetupResult Open(HKEY root, const wchar_t* path, REGSAM mask) {
    Close();
    return static_cast<SetupResult>(RegOpenKeyExW(root, path, 0, mask, &key_));
  }
  SetupResult Create(HKEY root, const wchar_t* path, REGSAM mask) {
    Close();
    return static_cast<SetupResult>(RegCreateKeyExW(root, path, 0, nullptr,
                                                    REG_OPTION_NON_VOLATILE, mask, nullptr,
                                                    &key_, nullptr));
  }
  void Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Maps the script's root text ("HKEY_LOCAL_MACHINE", ... exact case) to its root; null otherwise.
HKEY RegRootFromName(const wchar_t* name);

// KEY_ALL_ACCESS for writing or KEY_READ, plus the view flag of key64 on a 64-bit system.
REGSAM RegAccessMask(bool write, bool key64);

// Creates missing keys along subKeyPath, then sets the value. 0xE0FFFFFF for a path that
// begins with a backslash, SETUP_E_BUFFER_TOO_SMALL for a path of 260 characters or more.
SetupResult WriteRegValue(HKEY root, const wchar_t* subKeyPath, const wchar_t* valueName,
                          uint32_t type, const void* data, uint32_t size, bool key64);

// REG_SZ with its terminating NUL stored.
SetupResult WriteRegString(const RegistryLocation* location, const wchar_t* text);
// REG_DWORD, little-endian.
SetupResult WriteRegDword(const RegistryLocation* location, uint32_t value);
// REG_BINARY, the bytes unchanged.
SetupResult WriteRegBinary(const RegistryLocation* location, const uint8_t* bytes,
                           uint32_t count);

// Raw read into data; *size is the buffer's size in and the value's size out.
SetupResult ReadRegValue(HKEY root, const wchar_t* subKeyPath, const wchar_t* valueName,
                         void* data, uint32_t* size, bool key64);

// Reads a string value (type not examined). *count is characters in/out, including room for
// the terminating NUL. Without a buffer stores the count needed and returns 0; with a buffer
// too small stores it and returns SETUP_E_BUFFER_TOO_SMALL. Values over 8192 bytes fail (234).
SetupResult ReadRegString(const RegistryLocation* location, wchar_t* buffer, uint32_t* count);

// Reads four bytes (type not examined; a longer value fails with 234).
SetupResult ReadRegDword(const RegistryLocation* location, uint32_t* value);

// Deletes one named value; an empty name is SETUP_E_INVALID_ARG.
SetupResult DeleteRegValue(const RegistryLocation* location);

// Deletes the key at subKeyPath and everything below it (the value name is ignored).
// 2 when the key does not exist.
SetupResult DeleteRegKeyTree(const RegistryLocation* location);

// Deletes one key that has no sub-keys, in the view key64 chooses.
SetupResult DeleteRegKey(HKEY root, const wchar_t* subKeyPath, bool key64);

}  // namespace zelvane
