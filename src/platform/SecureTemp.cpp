// Names below the user's temporary folder that nobody else can have made or can swap
// (SecureTemp.h).
#include "platform/SecureTemp.h"

#include <windows.h>
#include <ntsecapi.h>
#include <sddl.h>

#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"

namespace zelvane {
namespace {

// Draws this many names before giving up: a clash is already a one-in-four-billion event.
constexpr int kNameAttempts = 64;

// Turns kProtectedDacl into a security descriptor once per object and frees it with LocalFree.
// get() is null when the conversion failed, and callers then return LastErrorCode.
class ProtectedAttributes {
 public:
  ProtectedAttributes() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedDacl, SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
      attributes_.nLength = sizeof(attributes_);
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  ~ProtectedAttributes() {
    if (descriptor_) LocalFree(descriptor_);
  }
  ProtectedAttributes(const ProtectedAttributes&) = delete;
  ProtectedAttributes& operator=(const ProtectedAttributes&) = delete;

  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {};
};

#ifdef ZELVANE_TEST_SEAM
// Each draw takes the front number and removes it; once the queue is empty, draws go to the real
// generator.
std::vector<uint32_t> g_queuedNumbers;
#endif

}  // namespace

#ifdef ZELVANE_TEST_SEAM
void QueueRandomNumbersForTesting(const std::vector<uint32_t>& numbers) {
  g_queuedNumbers = numbers;
}
#endif

std::wstring TempFolderPath() {
  std::wstring path(MAX_PATH + 1, L'\0');
  // GetTempPathW returns the length without the terminator when the path fits, else the size it
  // needs. Example: a 300-character path in 261 slots gives 301; the buffer grows to 302; the next
  // call returns 300, and the string is cut to 300.
  for (;;) {
    const DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), &path[0]);
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      if (path.back() != L'\\') path += L'\\';
      return path;
    }
    path.resize(n + 1);
  }
}

bool CryptoRandomNumber(uint32_t* number) {
  if (!number) return false;
#ifdef ZELVANE_TEST_SEAM
  if (!g_queuedNumbers.empty()) {
    *number = g_queuedNumbers.front();
    g_queuedNumbers.erase(g_queuedNumbers.begin());
    return true;
  }
#endif
  return RtlGenRandom(number, sizeof(*number));
}

std::wstring Hex8(uint32_t number) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text;
  // Takes four bits at a time from the top, so 255 gives "000000FF".
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(number >> shift) & 0xF];
  return text;
}

uint32_t CreateProtectedFolder(const std::wstring& path, ScopedHandle* handle) {
  ProtectedAttributes security;
  if (!security.get()) return LastErrorCode();
  // CreateDirectoryW never opens what exists: a folder, file or link of the name fails it.
  const LongPath folderPath(path);
  // The DACL is given at creation, so the folder never exists without it.
  if (!CreateDirectoryW(folderPath.c_str(), security.get())) return LastErrorCode();
  // Opened without delete sharing so it cannot be renamed or removed while held.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the check below sees its attribute.
  ScopedHandle folder(CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info)) {
    // The error is read before RemoveDirectoryW, which would overwrite it. The folder just made is
    // removed, so no empty folder is left behind.
    const uint32_t error = LastErrorCode();
    RemoveDirectoryW(folderPath.c_str());
    return error;
  }
  // The name no longer leads to the plain folder that was just created, so it counts as taken.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return ERROR_ALREADY_EXISTS;
  }
  if (handle) handle->Reset(folder.Release());
  return 0;
}

uint32_t CreateProtectedTempItem(const wchar_t* prefix, const wchar_t* suffix,
                                 std::wstring* path, ScopedHandle* handle) {
  if (!prefix || !suffix || !path || !handle) return SETUP_E_INVALID_ARG;
  const std::wstring temp = TempFolderPath();
  if (temp.empty()) return LastErrorCode();
  const std::wstring end = suffix;
  const bool folder = !end.empty() && end.back() == L'\\';
  ProtectedAttributes security;
  if (!security.get()) return LastErrorCode();
  // Each clash overwrites this value, so after 64 clashes the last clash code is returned.
  uint32_t error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    uint32_t number = 0;
    if (!CryptoRandomNumber(&number)) return LastErrorCode();
    const std::wstring candidate = temp + prefix + Hex8(number) + end;
    if (folder) {
      // The trailing backslash is dropped for creation. *path keeps it: prefix "ab" with suffix
      // "\" gives "<temp>ab1A2B3C4D\".
      error = CreateProtectedFolder(candidate.substr(0, candidate.size() - 1), handle);
    } else {
      // CREATE_NEW fails on any existing name, whether a file, folder or link.
      handle->Reset(CreateFileW(LongPath(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                security.get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      error = handle->valid() ? 0 : LastErrorCode();
    }
    if (error == 0) {
      *path = candidate;
      return 0;
    }
    // Only a name clash leads to another number. Any other error ends the attempts at once.
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return error;
  }
  return error;
}

}  // namespace zelvane
