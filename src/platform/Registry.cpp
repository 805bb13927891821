// The registry access layer (Registry.h): values read, written and deleted in the view
// the location chooses.
#include "platform/Registry.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/PlatformServices.h"

namespace zelvane {

namespace {


// The registry's own answer for a null root, given before any call so that no API sees it.
constexpr SetupResult kInvalidRoot = ERROR_INVALID_HANDLE;

// Null and zero-length text count the same; DeleteRegValue and DeleteRegKeyTree use this to refuse
// a missing value name or key path.
bool IsEmpty(const wchar_t* text) { return !text || !*text; }

// Null becomes the empty string, which the registry value calls take as the key's unnamed default
// value.
const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

// Opens the key, or creates it when it cannot be opened.
SetupResult EnsureKey(HKEY root, const wchar_t* path, REGSAM mask) {
  // Creation is tried only when opening fails, and the result of Create is returned as it is.
  RegKey key;
  if (key.Open(root, path, mask) == ERROR_SUCCESS) return SETUP_OK;
  return key.Create(root, path, mask);
}

// A direct delete is tried first. If it fails, for example because the key has sub-keys, each
// sub-key is removed recursively and the key is deleted last. For a key A with sub-keys B and C:
// the delete of A fails, index 0 gives B and A\B is deleted, index 0 then gives C and A\C is
// deleted, then enumeration fails and A is deleted.
SetupResult DeleteTree(HKEY root, const std::wstring& path, bool key64) {
  // Never act on a shortened path: deleting a prefix would remove a parent key.
  if (path.size() > kMaxRegTreePath) return SETUP_E_BUFFER_TOO_SMALL;
  if (DeleteRegKey(root, path.c_str(), key64) == ERROR_SUCCESS) return SETUP_OK;

  const REGSAM mask = RegAccessMask(true, key64);
  RegKey key;
  const SetupResult opened = key.Open(root, path.c_str(), mask);
  if (opened != ERROR_SUCCESS) return opened;
  for (;;) {
    // Always index 0: each pass removes the first remaining sub-key.
    wchar_t name[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    // A sub-key that cannot be removed ends the loop, and the final delete of the parent then
    // reports the failure.
    if (DeleteTree(root, path + L"\\" + name, key64) != SETUP_OK) break;
    // The key is opened again after each removal; if that fails, the loop ends and the delete
    // below gives the answer.
    if (key.Open(root, path.c_str(), mask) != ERROR_SUCCESS) break;
  }
  // The handle held here is released before the key itself is deleted.
  key.Close();
  return DeleteRegKey(root, path.c_str(), key64);
}

}  // namespace

// Only the exact, upper-case full names match, because wcscmp is case-sensitive. "HKLM" or
// "hkey_users" give nullptr, which later calls answer with kInvalidRoot.
HKEY RegRootFromName(const wchar_t* name) {
  if (!name) return nullptr;
  static const struct {
    const wchar_t* text;
    HKEY root;
  } kRoots[] = {
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& entry : kRoots) {
    if (std::wcscmp(entry.text, name) == 0) return entry.root;
  }
  return nullptr;
}

// Writing asks for KEY_ALL_ACCESS and reading for KEY_READ; either way the view flag from
// RegistryViewFlag(key64) is added.
REGSAM RegAccessMask(bool write, bool key64) {
  return (write ? KEY_ALL_ACCESS : KEY_READ) | RegistryViewFlag(key64);
}

// The checks run in a fixed order: null path, then too long, then leading backslash, then null
// root. After them, every ancestor key is made in turn. For "A\B\C", EnsureKey runs for "A", then
// "A\B", then "A\B\C", before the value is set.
SetupResult WriteRegValue(HKEY root, const wchar_t* subKeyPath, const wchar_t* valueName,
                          uint32_t type, const void* data, uint32_t size, bool key64) {
  if (!subKeyPath) return SETUP_E_INVALID_ARG;
  const size_t length = std::wcslen(subKeyPath);
  if (length > kMaxRegWritePath) return SETUP_E_BUFFER_TOO_SMALL;
  if (subKeyPath[0] == L'\\') return SETUP_E_FAILED;
  if (!root) return kInvalidRoot;

  const REGSAM mask = RegAccessMask(true, key64);
  // The length check above keeps every prefix and its terminator inside this buffer, since i is
  // always less than length, which is at most kMaxRegWritePath.
  wchar_t prefix[kMaxRegWritePath + 1] = {};
  for (size_t i = 0; i < length; ++i) {
    if (subKeyPath[i] != L'\\') continue;
    std::wmemcpy(prefix, subKeyPath, i);
    prefix[i] = L'\0';
    const SetupResult made = EnsureKey(root, prefix, mask);
    if (made != SETUP_OK) return made;
  }
  const SetupResult made = EnsureKey(root, subKeyPath, mask);
  if (made != SETUP_OK) return made;

  RegKey key;
  const SetupResult opened = key.Open(root, subKeyPath, mask);
  if (opened != ERROR_SUCCESS) return opened;
  // The registry's own error code passes through unchanged as the result.
  return static_cast<SetupResult>(RegSetValueExW(key.get(), OrEmpty(valueName), 0, type,
                                                 static_cast<const BYTE*>(data), size));
}

SetupResult WriteRegString(const RegistryLocation* location, const wchar_t* text) {
  if (!location) return SETUP_E_INVALID_ARG;
  text = OrEmpty(text);
  // The size counts the terminator: "ab" gives 3 characters, or 6 bytes. Null text is written as
  // an empty string of 2 bytes.
  const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  if (bytes > 0xFFFFFFFFu) return SETUP_E_INVALID_ARG;
  return WriteRegValue(location->root, location->subKeyPath, location->valueName, REG_SZ, text,
                       static_cast<uint32_t>(bytes), location->key64);
}

SetupResult WriteRegDword(const RegistryLocation* location, uint32_t value) {
  if (!location) return SETUP_E_INVALID_ARG;
  // The bytes are laid out low byte first, as REG_DWORD stores them: 0x12345678 becomes 78 56 34
  // 12.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteRegValue(location->root, location->subKeyPath, location->valueName, REG_DWORD,
                       bytes, sizeof(bytes), location->key64);
}

SetupResult WriteRegBinary(const RegistryLocation* location, const uint8_t* bytes,
                           uint32_t count) {
  // Null bytes are allowed only with count 0, which writes an empty binary value.
  if (!location || (!bytes && count)) return SETUP_E_INVALID_ARG;
  return WriteRegValue(location->root, location->subKeyPath, location->valueName, REG_BINARY,
                       bytes, count, location->key64);
}

// On entry *size is the room in data; on return it is the byte count the query reported. The
// value's type is not checked.
SetupResult ReadRegValue(HKEY root, const wchar_t* subKeyPath, const wchar_t* valueName,
                         void* data, uint32_t* size, bool key64) {
  if (!subKeyPath || !size) return SETUP_E_INVALID_ARG;
  if (!root) return kInvalidRoot;
  RegKey key;
  const SetupResult opened = key.Open(root, subKeyPath, RegAccessMask(false, key64));
  if (opened != ERROR_SUCCESS) return opened;
  DWORD bytes = *size;
  const LONG queried = RegQueryValueExW(key.get(), OrEmpty(valueName), nullptr, nullptr,
                                        static_cast<BYTE*>(data), &bytes);
  *size = bytes;
  return static_cast<SetupResult>(queried);
}

SetupResult ReadRegString(const RegistryLocation* location, wchar_t* buffer, uint32_t* count) {
  if (!location || !count) return SETUP_E_INVALID_ARG;
  // The value is always read into a buffer of kRegStringReadBytes; a longer value fails here with
  // the error from ReadRegValue.
  std::vector<uint8_t> bytes(kRegStringReadBytes, 0);
  uint32_t size = kRegStringReadBytes;
  const SetupResult read = ReadRegValue(location->root, location->subKeyPath,
                                        location->valueName, bytes.data(), &size,
                                        location->key64);
  if (read != SETUP_OK) return read;
  // Bytes become characters plus one for a terminator: 6 bytes ("ab" with its terminator) give 4,
  // and 0 bytes give 0.
  const uint32_t needed = size == 0 ? 0 : size / 2 + 1;
  // A null buffer makes this call a size query.
  if (!buffer) {
    *count = needed;
    return SETUP_OK;
  }
  if (*count < needed) {
    *count = needed;
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  // An empty value still leaves the caller a terminated text.
  if (needed == 0 && *count > 0) buffer[0] = L'\0';
  // needed*2 is at least size+1, so the copy fits and the last character stays zero even when the
  // stored value has no terminator.
  std::memset(buffer, 0, needed * sizeof(wchar_t));
  std::memcpy(buffer, bytes.data(), size);
  *count = needed;
  return SETUP_OK;
}

SetupResult ReadRegDword(const RegistryLocation* location, uint32_t* value) {
  if (!location || !value) return SETUP_E_INVALID_ARG;
  // Only 4 bytes of room are offered; a longer value gives the registry's ERROR_MORE_DATA.
  uint32_t size = sizeof(*value);
  return ReadRegValue(location->root, location->subKeyPath, location->valueName, value, &size,
                      location->key64);
}

SetupResult DeleteRegValue(const RegistryLocation* location) {
  // An empty value name is refused, so the unnamed default value cannot be deleted through this
  // call.
  if (!location || IsEmpty(location->valueName) || !location->subKeyPath) {
    return SETUP_E_INVALID_ARG;
  }
  if (!location->root) return kInvalidRoot;
  RegKey key;
  const SetupResult opened =
      key.Open(location->root, location->subKeyPath, RegAccessMask(true, location->key64));
  if (opened != ERROR_SUCCESS) return opened;
  return static_cast<SetupResult>(RegDeleteValueW(key.get(), location->valueName));
}

SetupResult DeleteRegKeyTree(const RegistryLocation* location) {
  // An empty path is refused, so a whole root is never emptied.
  if (!location || IsEmpty(location->subKeyPath)) return SETUP_E_INVALID_ARG;
  if (!location->root) return kInvalidRoot;
  return DeleteTree(location->root, location->subKeyPath, location->key64);
}

SetupResult DeleteRegKey(HKEY root, const wchar_t* subKeyPath, bool key64) {
  if (!subKeyPath) return SETUP_E_INVALID_ARG;
  if (!root) return kInvalidRoot;
  // On a 32-bit system the plain call is used, and key64 has no effect.
  if (!IsSystem64Bit()) return static_cast<SetupResult>(RegDeleteKeyW(root, subKeyPath));

  // Looked up at run time: the call does not exist before 64-bit editions of XP.
  using RegDeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  // The library is loaded on each call and freed below; a missing export gives the error left by
  // GetProcAddress.
  HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
  if (!advapi) return static_cast<SetupResult>(GetLastError());
  auto deleteKeyEx = reinterpret_cast<RegDeleteKeyExFn>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExW")));
  SetupResult result;
  if (deleteKeyEx) {
    result = static_cast<SetupResult>(
        deleteKeyEx(root, subKeyPath, KEY_ALL_ACCESS | RegistryViewFlag(key64), 0));
  } else {
    result = static_cast<SetupResult>(GetLastError());
  }
  FreeLibrary(advapi);
  return result;
}

}  // namespace zelvane
