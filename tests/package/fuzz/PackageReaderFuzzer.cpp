// Coverage-guided fuzzing of the package reader, plain and solid, built natively on Linux
// with libFuzzer (scripts/fuzz.sh). Whatever the bytes, the reader must refuse them or list
// records whose data it hands on whole or reports as damaged, without reading outside them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/FileListPackage.h"

namespace {

std::wstring AsciiName(const char* name) {
  std::wstring wide;
  for (const char* p = name; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return wide;
}

}  // namespace

// The system's decoder is a Windows call; natively every name reads as ASCII.
std::wstring zelvane::DecodeAnsiName(const char* name) { return AsciiName(name); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelvane;
  if (size == 0 || size > (1u << 22)) return 0;
  FileListPackage package(data, static_cast<uint32_t>(size), &AsciiName);
  PackageEntryList entries;
  if (!package.ListEntries(&entries)) return 0;
  for (const PackageEntry& entry : entries) {
    if (entry.IsDirectory()) continue;
    if (!entry.solid && static_cast<uint64_t>(entry.offset) + entry.size > size) std::abort();
    uint64_t handed = 0;
    const PackageReadResult result =
        package.StreamEntryData(entry, [&](const uint8_t* bytes, size_t count) {
          // Touch every byte handed on, so that a piece outside the buffers is caught.
          volatile uint8_t sum = 0;
          for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
          handed += count;
          return true;
        });
    if (result == PackageReadResult::kOk && handed != entry.size) std::abort();
    if (result == PackageReadResult::kDamaged && entry.size && handed >= entry.size) std::abort();
  }
  return 0;
}
