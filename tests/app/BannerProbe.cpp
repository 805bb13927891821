// A program of the banner tests: the setup dialog of the package embedded in this very
// executable, made in this process and painted once, as the setup shows it. Writes
// "banner=RRGGBB" (the colour at the middle of the banner's top rows, in the drawn banner)
// or "banner=none" (the dialog closed during its initialisation) into the file named by its
// first argument, then cleans up.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/SetupDialog.h"
#include "app/resource.h"
#include "controller/RunSession.h"
#include "controller/SetupController.h"

using namespace zelvane;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) return 2;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  SetupController controller;
  int32_t relaunched = 0;
  if (!controller.HandleCmdLine({L"BannerProbe.exe"}, L"C:\\probe\\BannerProbe.exe", &relaunched)) {
    return 3;
  }
  RunSession session(controller);
  auto dialog = std::make_unique<SetupDialog>(instance, &session);
  char line[64] = "banner=none";
  if (dialog->Create(nullptr) && dialog->outcome() == RunOutcome::NotRun) {
    HWND window = dialog->hwnd();
    ShowWindow(window, SW_SHOWNA);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT banner{};
    GetWindowRect(dialog->Item(IDC_BANNER), &banner);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&banner), 2);
    HDC dc = GetDC(window);
    const COLORREF colour =
        GetPixel(dc, banner.left + (banner.right - banner.left) / 2, banner.top + 4);
    ReleaseDC(window, dc);
    std::snprintf(line, sizeof(line), "banner=%02X%02X%02X", GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
    DestroyWindow(window);
  }
  controller.Cleanup();
  HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  CloseHandle(file);
  return 0;
}
