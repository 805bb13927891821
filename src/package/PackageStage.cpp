#include "package/PackageStage.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "package/FileListPackage.h"
#include "package/PackageResource.h"
#include "platform/FileServices.h"

namespace zelvane {
namespace {

struct FreeDeleter {
  void operator()(uint8_t* block) const { std::free(block); }
};

bool ChooseFolder(DualString* packageDir) {
  if (!packageDir->IsEmpty() && IsDirectoryPath(packageDir->Wide())) return true;

  srand(static_cast<unsigned>(time(nullptr)));
  const uint32_t number = static_cast<uint32_t>(rand());
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring folder;
  if (!FormatPackageFolder(temp, number, &folder)) return false;
  if (CreateDirectoryChain(folder.c_str()) != 0) return false;
  *packageDir = folder.c_str();
  return true;
}

}  // namespace

bool FormatPackageFolder(const wchar_t* tempFolder, uint32_t number, std::wstring* folder) {
  if (!tempFolder || !folder) return false;
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text = tempFolder;
  text += L"ZelvanePackage_";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(number >> shift) & 0xF];
  text += L'\\';
  // A shortened path would lose its trailing backslash and its uniqueness: refuse it.
  if (text.size() >= kPathBufferChars) return false;
  *folder = std::move(text);
  return true;
}

bool RunPackageStage(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly,
                     DualString* packageDir) {
  if (!packageDir) return false;
  if (scriptOnly == 1 && (!scriptPath || !*scriptPath)) return false;
  if (!ChooseFolder(packageDir)) return false;

  uint8_t* block = nullptr;
  uint32_t length = 0;
  if (!LoadPackageResource(resourceId, &block, &length)) return false;
  const std::unique_ptr<uint8_t, FreeDeleter> copy(block);

  FileListPackage package(copy.get(), length);
  PackageEntryList entries;
  if (!package.ListEntries(&entries)) return false;
  return package.Extract(entries, scriptOnly == 1 ? scriptPath : L"", packageDir->Wide());
}

}  // namespace zelvane
