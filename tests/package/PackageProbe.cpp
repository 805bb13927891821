// Test helper: runs the package stage on this executable's own resources (the tests embed a
// package as type 256, id 170 in a copy of it).
//   zl_package_probe <folder|-> <scriptOnly> <scriptPath|-> <resultFile>
// folder "-" lets the stage choose a fresh folder below the temporary folder. The result
// file receives the extraction folder (UTF-8, empty when none was set). Exit code 0 when
// the stage succeeded, 1 when it failed, 2 for bad arguments.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "package/StageRun.h"
#include "package/PackageLayout.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  zelvane::DualString packageDir;
  if (std::wcscmp(argv[1], L"-") != 0) packageDir = argv[1];
  const wchar_t* scriptPath = std::wcscmp(argv[3], L"-") != 0 ? argv[3] : nullptr;
  const bool ok = zelvane::testing::RunPackageStage(zelvane::kPackageResourceId, scriptPath,
                                                    _wtoi(argv[2]), &packageDir);

  FILE* result = _wfopen(argv[4], L"wb");
  if (!result) return 2;
  const std::string folder = packageDir.Narrow();
  fwrite(folder.data(), 1, folder.size(), result);
  fclose(result);
  return ok ? 0 : 1;
}
