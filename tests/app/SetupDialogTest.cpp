// The setup dialog as the presenter of a run, against a real dialog window: the bar's
// positions and the layout. The test executable carries the dialog template but no package,
// so the session's start fails at the load and the dialog leaves its controls there.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/DialogDpiLayout.h"
#include "app/SetupDialog.h"
#include "app/resource.h"
#include "controller/RunSession.h"
#include "controller/SetupController.h"

namespace zelvane {
namespace {

class SetupDialogProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    int32_t relaunched = 0;
    ASSERT_TRUE(controller_.HandleCmdLine({L"setup.exe"}, L"C:\\t\\setup.exe", &relaunched));
    dialog_ = std::make_unique<SetupDialog>(GetModuleHandleW(nullptr), &session_);
    ASSERT_TRUE(dialog_->Create(nullptr));
    ASSERT_EQ(RunOutcome::LoadFailed, dialog_->outcome());
    ASSERT_EQ(kExitFailed, dialog_->ExitCode());
    bar_ = dialog_->Item(IDC_PROGRESS);
    ASSERT_NE(nullptr, bar_);
    SendMessageW(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  }

  void Call(const wchar_t* action, uint32_t total, uint32_t done, int32_t executed,
            int32_t result) {
    ActionProgress progress;
    progress.actionName = action;
    progress.total = total;
    progress.done = done;
    progress.executed = executed;
    progress.result = result;
    dialog_->ShowProgress(progress);
  }
  int Position() const { return static_cast<int>(SendMessageW(bar_, PBM_GETPOS, 0, 0)); }

  SetupController controller_;
  RunSession session_{controller_};
  std::unique_ptr<SetupDialog> dialog_;
  HWND bar_ = nullptr;
};

TEST_F(SetupDialogProgress, BarIsFullOnceTheNextToLastActionHasRun) {
  EXPECT_FALSE(GetWindowLongW(bar_, GWL_STYLE) & WS_VISIBLE);
  const int expected[4][2] = {{0, 25}, {25, 50}, {50, 100}, {100, 100}};
  for (uint32_t n = 0; n < 4; ++n) {
    Call(L"File", 4, n, 0, 0);
    EXPECT_EQ(expected[n][0], Position()) << "before action " << n + 1;
    Call(L"File", 4, n + 1, 1, 0);
    EXPECT_EQ(expected[n][1], Position()) << "after action " << n + 1;
  }
  EXPECT_TRUE(GetWindowLongW(bar_, GWL_STYLE) & WS_VISIBLE);
}

// The bar counts the position messages it receives.
int setPositionMessages = 0;
WNDPROC barProcedure = nullptr;
LRESULT CALLBACK CountingBarProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == PBM_SETPOS) ++setPositionMessages;
  return CallWindowProcW(barProcedure, window, message, w, l);
}

// An action reports every piece it writes; the bar is sent only the positions that change.
TEST_F(SetupDialogProgress, ByteReportsSendOnlyNewPositions) {
  barProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingBarProcedure)));
  ASSERT_NE(nullptr, barProcedure);
  setPositionMessages = 0;
  ActionProgress progress;
  progress.actionName = L"File";
  progress.total = 4;
  progress.done = 1;  // the second of four actions: the bar runs from 25 to 50
  progress.executed = 2;
  progress.bytesTotal = 10000;
  std::vector<int> seen;
  for (uint64_t done = 0; done <= progress.bytesTotal; done += 7) {
    progress.bytesDone = done;
    dialog_->ShowProgress(progress);
    if (seen.empty() || seen.back() != Position()) seen.push_back(Position());
  }
  progress.bytesDone = progress.bytesTotal;
  dialog_->ShowProgress(progress);
  if (seen.back() != Position()) seen.push_back(Position());
  EXPECT_EQ(50, Position());
  EXPECT_EQ(25, seen.front());
  EXPECT_EQ(26u, seen.size());  // every position from 25 to 50, in order
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i - 1] + 1, seen[i]);
  EXPECT_EQ(26, setPositionMessages);
  SetWindowLongPtrW(bar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(barProcedure));
}

// Moved to a monitor of another DPI: the controls and the font follow, the window takes the
// rectangle Windows suggests, and moving back restores the first layout exactly.
TEST_F(SetupDialogProgress, DpiChangeLaysTheDialogOutAgainFromItsFirstLayout) {
  HWND window = dialog_->hwnd();
  const UINT base = dialog_->dpiLayout().dpi();
  ASSERT_GT(base, 0u);
  auto clientRect = [&](int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(window, id), &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  auto fontHeight = [&](int id) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(window, id), WM_GETFONT, 0, 0)),
               sizeof(font), &font);
    return font.lfHeight;
  };
  const int ids[] = {IDC_BANNER, IDC_STATUS, IDC_INSTALL, IDC_CANCEL, IDC_PROGRESS};
  std::vector<RECT> before;
  for (int id : ids) before.push_back(clientRect(id));
  const LONG baseFont = fontHeight(IDC_STATUS);
  ASSERT_NE(0, baseFont);

  for (UINT dpi : {base * 3 / 2, base * 2, base}) {
    SCOPED_TRACE(dpi);
    RECT suggested{40, 30, 40 + 700, 30 + 560};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(dpi, dialog_->dpiLayout().dpi());
    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_TRUE(EqualRect(&suggested, &placed)) << placed.left << "," << placed.top << " "
                                                << placed.right << "," << placed.bottom;
    for (size_t i = 0; i < before.size(); ++i) {
      const RECT expected = ScaleRectForDpi(before[i], base, dpi);
      const RECT now = clientRect(ids[i]);
      EXPECT_TRUE(EqualRect(&expected, &now)) << "control " << ids[i];
    }
    EXPECT_EQ(MulDiv(baseFont, static_cast<int>(dpi), static_cast<int>(base)),
              fontHeight(IDC_STATUS));
    EXPECT_EQ(fontHeight(IDC_STATUS), fontHeight(IDC_INSTALL));
  }
  // Back at the first DPI: exactly the first layout, no drift.
  for (size_t i = 0; i < before.size(); ++i) {
    const RECT now = clientRect(ids[i]);
    EXPECT_TRUE(EqualRect(&before[i], &now)) << "control " << ids[i];
  }
}

TEST(DialogDpiLayout, ScaleRectForDpiScalesEdgesAndKeepsTheSameDpi) {
  const RECT rect{10, 20, 110, 65};
  const RECT same = ScaleRectForDpi(rect, 96, 96);
  EXPECT_TRUE(EqualRect(&rect, &same));
  const RECT half = ScaleRectForDpi(rect, 96, 144);
  const RECT expectedHalf{15, 30, 165, 98};  // 97.5 rounds up
  EXPECT_TRUE(EqualRect(&expectedHalf, &half));
  const RECT back = ScaleRectForDpi(half, 144, 96);
  const RECT expectedBack{10, 20, 110, 65};
  EXPECT_TRUE(EqualRect(&expectedBack, &back));
  const RECT unknown = ScaleRectForDpi(rect, 0, 144);
  EXPECT_TRUE(EqualRect(&rect, &unknown));
}

}  // namespace
}  // namespace zelvane
