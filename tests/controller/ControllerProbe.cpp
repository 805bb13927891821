// A program of the controller tests: runs the real controller in its own process.
//   zl_controller_probe.exe [switches]              reads the command line like the setup; an
//                                                   Uninstall run cleans up (deleting itself)
//   zl_controller_probe.exe --hold-instance CODE MS takes the product's mutex, holds it MS ms
//   zl_controller_probe.exe --load                  loads its own embedded package and logs
//                                                   "load=<0|1> extracted=<0|1> dir=<folder>
//                                                   code=... name=... publisher=...
//                                                   version=a.b.c.d install=...", cleans up
//   zl_controller_probe.exe --run [switches]        reads the switches, loads its package,
//                                                   runs the mode's action list and logs
//                                                   "run=<0|1> files=<a|b|...>": the files in
//                                                   the extraction folder before the cleanup
// Every run appends one line to the file named by ZELVANE_PROBE_LOG:
//   "<exe name> mode=<m> silent=<s> relaunched=<r> ok=<0|1>" or "instance=<0|1>".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "controller/CommandLine.h"
#include "controller/ObjectNamespace.h"
#include "controller/SetupController.h"

using namespace zelvane;

namespace {

void Log(const std::wstring& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"ZELVANE_PROBE_LOG", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring text = line + L"\n";
  char utf8[2048] = {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
  DWORD written = 0;
  if (n > 1) WriteFile(file, utf8, n - 1, &written, nullptr);
  CloseHandle(file);
}

void ListFiles(const std::wstring& folder, const std::wstring& relative,
               std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(folder, relative + name + L"\\", out);
    } else {
      out->push_back(relative + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::wstring OwnName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  StartSupportLibrary();
  SetupController* controller = SetupController::GetInstance();
  if (argc >= 4 && wcscmp(argv[1], L"--hold-instance") == 0) {
    controller->context().productCode = argv[2];
    const bool passed = controller->CheckSingleInstance(nullptr);
    Log(OwnName() + L" instance=" + (passed ? L"1" : L"0"));
    if (passed) Sleep(static_cast<DWORD>(_wtoi(argv[3])));
    controller->Cleanup();
    ShutdownSupportLibrary();
    return passed ? 0 : 1;
  }
  if (argc >= 2 && wcscmp(argv[1], L"--load") == 0) {
    const bool loaded = controller->LoadPackage(kPackageResourceId, kScriptPath, 0);
    const SetupContext& c = controller->context();
    wchar_t version[64];
    swprintf(version, 64, L"%u.%u.%u.%u", c.version.fields[0], c.version.fields[1],
             c.version.fields[2], c.version.fields[3]);
    const std::wstring tool = std::wstring(c.packageDir.Wide()) + L"PackageFiles\\bin\\tool.exe";
    const bool extracted = GetFileAttributesW(tool.c_str()) != INVALID_FILE_ATTRIBUTES;
    Log(std::wstring(L"load=") + (loaded ? L"1" : L"0") + L" extracted=" +
        (extracted ? L"1" : L"0") + L" dir=" + c.packageDir.Wide() +
        L" code=" + c.productCode.Wide() + L" name=" + c.productName.Wide() + L" publisher=" +
        c.publisher.Wide() + L" version=" + version + L" install=" + c.installDir.Wide());
    controller->Cleanup();
    ShutdownSupportLibrary();
    return loaded ? 0 : 1;
  }
  if (argc >= 2 && wcscmp(argv[1], L"--run") == 0) {
    std::vector<std::wstring> switches(argv + 2, argv + argc);
    switches.insert(switches.begin(), L"C:\\probe.exe");
    int32_t relaunched = 0;
    controller->HandleCmdLine(switches, L"C:\\probe.exe", &relaunched);
    bool ok = controller->LoadPackage(kPackageResourceId, kScriptPath, 0);
    ok = ok && controller->RunActionList(nullptr, nullptr);
    std::vector<std::wstring> found;
    ListFiles(controller->context().packageDir.Wide(), L"", &found);
    std::sort(found.begin(), found.end());
    std::wstring files;
    for (const std::wstring& file : found) files += (files.empty() ? L"" : L"|") + file;
    wchar_t code[16];
    swprintf(code, 16, L"%08X", static_cast<unsigned>(controller->lastRunResult()));
    Log(std::wstring(L"run=") + (ok ? L"1" : L"0") + L" result=" + code + L" files=" + files);
    controller->Cleanup();
    ShutdownSupportLibrary();
    return ok ? 0 : 1;
  }
  int32_t relaunched = 0;
  const bool ok = controller->HandleCmdLine(&relaunched);
  wchar_t line[512];
  swprintf(line, 512, L"%ls mode=%d silent=%d unattended=%d relaunched=%d ok=%d", OwnName().c_str(),
           static_cast<int>(controller->mode()), controller->silent(),
           controller->unattended() ? 1 : 0, relaunched, ok ? 1 : 0);
  Log(line);
  if (controller->mode() == Uninstall) controller->Cleanup();
  ShutdownSupportLibrary();
  return ok ? 0 : 1;
}
