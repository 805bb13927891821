// The dialog layer and the setup dialog's resource: the template linked into this test is
// the product's own (SetupDialog.rc). Runs under Wine's null graphics driver.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/DialogWindow.h"
#include "app/resource.h"

namespace zelvane {
namespace {

// Builds the product's dialog template from this test executable's own resources, and makes the
// protected KeepHidden public.
class ProbeDialog : public DialogWindow {
 public:
  ProbeDialog() : DialogWindow(GetModuleHandleW(nullptr), IDD_SETUP_DIALOG) {}
  using DialogWindow::KeepHidden;
};

class CommonControls : public ::testing::Environment {
 public:
  // The progress bar class must be registered before any dialog containing one is created.
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
  }
};
// The registration runs during static initialisation, so the environment is in place before the
// first test. gtest takes ownership of the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CommonControls);

// 64 characters hold every class name and caption compared here; longer text would be cut short
// and fail the comparison.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

struct ControlLayout {
  int id;
  const wchar_t* className;
  RECT units;  // left, top, right, bottom in dialog units
  bool visible;
  const wchar_t* text;
};

// Expected rectangles are in dialog units and are converted with this dialog's own font, so the
// checks do not depend on screen DPI. Install and Uninstall share one rectangle, as do Cancel and
// Finish, with only one of each pair visible at first; the banner starts hidden.
TEST(SetupDialogResource, ControlsSitWhereTheLayoutPutsThem) {
  const ControlLayout layouts[] = {
      {IDC_BANNER, L"Static", {0, 0, 291, 70}, false, L""},
      {IDC_STATUS, L"Static", {5, 85, 286, 130}, true, L""},
      {IDC_INSTALL, L"Button", {50, 165, 110, 185}, true, L"\u5B89\u88C5"},
      {IDC_UNINSTALL, L"Button", {50, 165, 110, 185}, false, L"\u5378\u8F7D"},
      {IDC_CANCEL, L"Button", {182, 165, 242, 185}, true, L"\u53D6\u6D88"},
      {IDC_FINISH, L"Button", {182, 165, 242, 185}, false, L"\u5B8C\u6210"},
      {IDC_PROGRESS, PROGRESS_CLASSW, {4, 135, 287, 151}, false, L""},
  };
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr)) << GetLastError();
  HWND window = dialog.hwnd();

  // The whole client area must be exactly 291x202 dialog units.
  RECT whole = {0, 0, 291, 202};
  ASSERT_TRUE(MapDialogRect(window, &whole));
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(whole.right, client.right);
  EXPECT_EQ(whole.bottom, client.bottom);

  for (const ControlLayout& layout : layouts) {
    HWND control = GetDlgItem(window, layout.id);
    ASSERT_NE(nullptr, control) << layout.id;
    EXPECT_EQ(layout.className, ClassOf(control)) << layout.id;
    RECT expected = layout.units;
    MapDialogRect(window, &expected);
    RECT actual;
    GetWindowRect(control, &actual);
    // The control's screen rectangle, taken as two POINTs, is converted into the dialog's client
    // coordinates so it can be compared with the mapped layout.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(expected.left, actual.left) << layout.id;
    EXPECT_EQ(expected.top, actual.top) << layout.id;
    EXPECT_EQ(expected.right, actual.right) << layout.id;
    EXPECT_EQ(expected.bottom, actual.bottom) << layout.id;
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_EQ(layout.visible, (style & WS_VISIBLE) != 0) << layout.id;
    EXPECT_EQ(std::wstring(layout.text), TextOf(control)) << layout.id;
  }
  // Only these controls: 1006 and 1007 are not used.
  EXPECT_EQ(nullptr, GetDlgItem(window, 1006));
  EXPECT_EQ(nullptr, GetDlgItem(window, 1007));
  // The type masks isolate the static or button kind from the other style bits.
  EXPECT_EQ(static_cast<LONG>(SS_LEFT),
            GetWindowLongW(GetDlgItem(window, IDC_STATUS), GWL_STYLE) & SS_TYPEMASK);
  for (int button : {IDC_INSTALL, IDC_UNINSTALL, IDC_CANCEL, IDC_FINISH}) {
    EXPECT_EQ(static_cast<LONG>(BS_PUSHBUTTON),
              GetWindowLongW(GetDlgItem(window, button), GWL_STYLE) & BS_TYPEMASK);
  }
}

TEST(SetupDialogResource, FrameFontAndIcon) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  HWND window = dialog.hwnd();
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_EQ(static_cast<LONG>(WS_CAPTION), style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_VISIBLE);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);

  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  ASSERT_NE(nullptr, font);
  LOGFONTW logFont{};
  ASSERT_TRUE(GetObjectW(font, sizeof(logFont), &logFont));
  EXPECT_STREQ(L"Tahoma", logFont.lfFaceName);
  HDC screen = GetDC(nullptr);
  // An 8-point font has a negative character height of 8 * dpi / 72; at 96 dpi MulDiv rounds 10.67
  // to 11, giving -11.
  EXPECT_EQ(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), logFont.lfHeight);
  ReleaseDC(nullptr, screen);

  EXPECT_NE(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON));
  EXPECT_NE(nullptr, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)));
}

// Drives keys through the dialog's own loop: every step is a posted message, taken in order.
class KeyDialog : public DialogWindow {
 public:
  // Custom steps, posted to the dialog and handled in OnMessage.
  enum Step : UINT { kFocusInstall = WM_APP + 1, kDisableInstall, kFocusCancel, kGiveUp };
  static constexpr INT_PTR kEndedByCancel = 42;
  static constexpr INT_PTR kNothingEnded = 77;

  explicit KeyDialog(bool filter)
      : DialogWindow(GetModuleHandleW(nullptr), IDD_SETUP_DIALOG), filter_(filter) {}

  std::vector<int> clicks;

 protected:
  // Every step is posted before the loop starts, and posted messages are taken in order. Expected
  // sequence: focus Install; Escape is swallowed by the filter; Return clicks Install; Install is
  // disabled; Return then does nothing; focus Cancel; Return clicks Cancel, ending with 42.
  // kGiveUp ends with 77 only if nothing ended earlier.
  BOOL OnInitDialog() override {
    HWND install = Item(IDC_INSTALL);
    auto post = [this](UINT message, HWND target, WPARAM key) {
      PostMessageW(target, message, key, 0);
    };
    post(kFocusInstall, hwnd(), 0);
    post(WM_KEYDOWN, install, VK_ESCAPE);
    post(WM_KEYDOWN, install, VK_RETURN);
    post(kDisableInstall, hwnd(), 0);
    post(WM_KEYDOWN, install, VK_RETURN);
    post(kFocusCancel, hwnd(), 0);
    post(WM_KEYDOWN, Item(IDC_CANCEL), VK_RETURN);
    post(kGiveUp, hwnd(), 0);
    return TRUE;
  }
  // With the filter off, the keys reach the default dialog handling, where Escape ends the dialog
  // with IDCANCEL.
  bool PreTranslateMessage(MSG* msg) override {
    return filter_ && TranslateReturnAndEscape(msg);
  }
  // Install is only recorded. Cancel is recorded and ends the loop, and any other command goes to
  // the base class.
  bool OnCommand(int id, int code, HWND control) override {
    if (id == IDC_INSTALL || id == IDC_CANCEL) {
      clicks.push_back(id);
      if (id == IDC_CANCEL) EndDialog(kEndedByCancel);
      return true;
    }
    return DialogWindow::OnCommand(id, code, control);
  }
  // Only the custom steps are marked as handled; any other message returns 0 and is left to the
  // default handling.
  INT_PTR OnMessage(UINT message, WPARAM, LPARAM, bool* handled) override {
    switch (message) {
      case kFocusInstall:
        SetFocus(Item(IDC_INSTALL));
        break;
      case kDisableInstall:
        EnableWindow(Item(IDC_INSTALL), FALSE);
        break;
      case kFocusCancel:
        SetFocus(Item(IDC_CANCEL));
        break;
      case kGiveUp:
        EndDialog(kNothingEnded);
        break;
      default:
        return 0;
    }
    *handled = true;
    return TRUE;
  }

 private:
  bool filter_;
};

TEST(DialogWindow, ReturnClicksTheFocusedButtonAndEscapeDoesNothing) {
  KeyDialog dialog(true);
  EXPECT_EQ(KeyDialog::kEndedByCancel, dialog.DoModal());
  // Escape ended nothing; Return clicked Install, then nothing while it was disabled, then
  // Cancel.
  EXPECT_EQ((std::vector<int>{IDC_INSTALL, IDC_CANCEL}), dialog.clicks);
}

TEST(DialogWindow, WithoutTheFilterEscapeWouldCloseTheDialog) {
  KeyDialog dialog(false);
  // Escape closed the dialog with IDCANCEL before any Return reached Install or Cancel.
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(dialog.clicks.empty());
}

class EndingDialog : public DialogWindow {
 public:
  enum Mode { kEndInInit, kHiddenQuitFromThread, kCloseBox };
  explicit EndingDialog(Mode mode)
      : DialogWindow(GetModuleHandleW(nullptr), IDD_SETUP_DIALOG), mode_(mode) {}
  // A joinable std::thread would call terminate when destroyed, so the poster is joined first.
  ~EndingDialog() override {
    if (poster_.joinable()) poster_.join();
  }

  bool everVisible = false;
  bool initRan = false;

 protected:
  BOOL OnInitDialog() override {
    initRan = true;
    switch (mode_) {
      case kEndInInit:
        EndDialog(5);
        break;
      // The thread holds only the window handle. Its WM_APP lets OnMessage check visibility while
      // the loop is still running, and its WM_QUIT then ends the loop from outside.
      case kHiddenQuitFromThread: {
        KeepHidden();
        HWND window = hwnd();
        poster_ = std::thread([window] {
          Sleep(50);
          PostMessageW(window, WM_APP, 0, 0);
          PostMessageW(window, WM_QUIT, 0, 0);
        });
        break;
      }
      case kCloseBox:
        PostMessageW(hwnd(), WM_CLOSE, 0, 0);
        break;
    }
    return TRUE;
  }
  // Visibility is sampled on WM_APP and WM_CLOSE. Returning 0 leaves both to the default handling,
  // so the close box still ends the dialog.
  INT_PTR OnMessage(UINT message, WPARAM, LPARAM, bool*) override {
    if (message == WM_APP || message == WM_CLOSE) everVisible |= IsWindowVisible(hwnd()) != 0;
    return 0;
  }
  // Runs after the loop; the window may already be gone, so the handle is checked before asking
  // about visibility.
  void OnLoopEnded() override { everVisible |= hwnd() && IsWindowVisible(hwnd()); }

 private:
  Mode mode_;
  std::thread poster_;
};

// A dialog ended inside OnInitDialog returns its code, was never shown, and has no window left
// afterwards.
TEST(DialogWindow, EndingDuringInitialisationNeverShowsTheWindow) {
  EndingDialog dialog(EndingDialog::kEndInInit);
  EXPECT_EQ(5, dialog.DoModal());
  EXPECT_TRUE(dialog.initRan);
  EXPECT_FALSE(dialog.everVisible);
  EXPECT_EQ(nullptr, dialog.hwnd());
}

TEST(DialogWindow, HiddenDialogRunsUntilAnotherThreadPostsQuit) {
  EndingDialog dialog(EndingDialog::kHiddenQuitFromThread);
  // A loop ended by WM_QUIT returns kNoResult rather than a dialog code.
  EXPECT_EQ(DialogWindow::kNoResult, dialog.DoModal());
  EXPECT_FALSE(dialog.everVisible);
  EXPECT_EQ(nullptr, dialog.hwnd());
}

TEST(DialogWindow, CloseBoxEndsWithCancel) {
  EndingDialog dialog(EndingDialog::kCloseBox);
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // everVisible shows the window was on screen when WM_CLOSE arrived, so this path does show the
  // dialog before it ends.
  EXPECT_TRUE(dialog.everVisible);
}

}  // namespace
}  // namespace zelvane
