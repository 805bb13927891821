// VersionResource: the bytes of a VS_VERSIONINFO resource (type 16, identifier 1), which
// Windows shows in a file's properties and in the elevation prompt. Byte-level only.
//
// One string table per language, all listed under VarFileInfo\Translation in the order
// given (Unicode code page 1200), each with CompanyName, FileDescription, FileVersion,
// ProductName and ProductVersion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::build {

struct VersionStrings {
  uint16_t language = 0x0409;  // a Windows language identifier
  std::u16string companyName;
  std::u16string fileDescription;
  std::u16string productName;
  std::u16string version;  // FileVersion and ProductVersion
};

// fields: the four numbers a.b.c.d of the file and product version.
std::vector<uint8_t> BuildVersionResource(const uint16_t (&fields)[4],
                                          const std::vector<VersionStrings>& tables);

}  // namespace zelvane::build
