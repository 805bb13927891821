// Taking the package out of the executable's own resources: custom type 256, looked up by
// identifier (the language of the resource entry is not consulted) (PackageResource.h).
#include "package/PackageResource.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"
#include "platform/SetupLog.h"

namespace zelvane {
namespace {

bool FindPackageResource(uint32_t resourceId, const uint8_t** bytes, uint32_t* size) {
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId),
                             MAKEINTRESOURCEW(kPackageResourceType));
  if (!info) return false;
  HGLOBAL loaded = LoadResource(nullptr, info);
  if (!loaded) return false;
  *bytes = static_cast<const uint8_t*>(LockResource(loaded));
  *size = SizeofResource(nullptr, info);
  return *bytes && *size;
}

// Pages of the image that were read are kept by the process until it is told otherwise
// (Wine maps them from the file and counts them to the process), so a payload read from the
// image would stay in memory whole. The pages wholly inside the range are let go; they come
// back from the same file if read again. Where the system refuses (Windows trims image
// pages by itself) nothing changes.
void ReleaseImagePages(const uint8_t* start, size_t size) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(kPage - 1);
  if (end > first) {
    VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESET, PAGE_NOACCESS);
  }
}

}  // namespace

bool LoadPackageResource(uint32_t resourceId, uint8_t** copy, uint32_t* length) {
  if (!copy || !length) return false;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!FindPackageResource(resourceId, &bytes, &size)) return false;
  void* block = std::malloc(size);
  if (!block) return false;
  std::memcpy(block, bytes, size);
  *copy = static_cast<uint8_t*>(block);
  *length = size;
  return true;
}

bool ImageRvaToFileOffset(const uint8_t* imageBase, uint32_t rva, uint32_t size,
                          uint64_t* fileOffset) {
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, imageBase, sizeof(dos));
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
  const uint8_t* nt = imageBase + dos.e_lfanew;
  DWORD signature = 0;
  std::memcpy(&signature, nt, sizeof(signature));
  if (signature != IMAGE_NT_SIGNATURE) return false;
  IMAGE_FILE_HEADER header;
  std::memcpy(&header, nt + sizeof(DWORD), sizeof(header));
  const uint8_t* sections = nt + sizeof(DWORD) + sizeof(header) + header.SizeOfOptionalHeader;
  for (WORD i = 0; i < header.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    std::memcpy(&section, sections + i * sizeof(section), sizeof(section));
    const uint64_t start = section.VirtualAddress;
    if (rva < start) continue;
    const uint64_t within = rva - start;
    if (within + size > section.SizeOfRawData) continue;
    *fileOffset = static_cast<uint64_t>(section.PointerToRawData) + within;
    return true;
  }
  return false;
}

std::wstring OwnExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void* PinnedOwnImageFile() {
  static HANDLE const pinned = [] () -> HANDLE {
    using AreMappedFilesTheSame = LONG(NTAPI*)(PVOID, PVOID);
    const auto same = reinterpret_cast<AreMappedFilesTheSame>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtAreMappedFilesTheSame")));
    const std::wstring path = OwnExecutablePath();
    if (!same || path.empty()) return nullptr;
    // Delete sharing lets the file be renamed or deleted as a running program's can be (the
    // uninstaller deletes itself where it runs); the handle keeps the started bytes whatever
    // the path names later, and without write sharing nobody can change them.
    ScopedHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return nullptr;
    ScopedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) return nullptr;
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 1);
    if (!view) return nullptr;
    const bool proven = same(GetModuleHandleW(nullptr), view) == 0;
    UnmapViewOfFile(view);
    return proven ? file.Release() : nullptr;
  }();
  if (!pinned) {
    static const bool told =
        (Log(LogMessage::kOwnFileNotPinned, {Utf8FromWide(OwnExecutablePath().c_str())}), true);
    (void)told;
  }
  return pinned;
}

bool ImagePackageSource::Open(uint32_t resourceId) {
  Close();
  // A file that is not the one started (renamed and replaced since) could hand over another
  // product, and a copy of the setup made from it would be another program: the setup goes
  // no further then, whichever way its package is read.
  void* const pinned = PinnedOwnImageFile();
  if (!pinned) return false;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!FindPackageResource(resourceId, &bytes, &size)) return false;
  image_ = bytes;
  length_ = size;

  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  uint64_t offset = 0;
  if (!base || bytes < base ||
      !ImageRvaToFileOffset(base, static_cast<uint32_t>(bytes - base), size, &offset)) {
    return true;
  }
  file_ = pinned;
  fileOffset_ = offset;
  return true;
}

void ImagePackageSource::Close() {
  file_ = nullptr;
  image_ = nullptr;
  length_ = 0;
  fileOffset_ = 0;
}

bool ImagePackageSource::Read(uint64_t offset, void* buffer, size_t size) const {
  if (offset > length_ || size > length_ - offset) return false;
  if (!file_) {
    if (!image_) return false;
    std::memcpy(buffer, image_ + offset, size);
    ReleaseImagePages(image_ + offset, size);
    return true;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const uint64_t position = fileOffset_ + offset;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file_, out, ask, &got, &at)) return false;
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    out += got;
    offset += got;
    size -= got;
  }
  return true;
}

}  // namespace zelvane
