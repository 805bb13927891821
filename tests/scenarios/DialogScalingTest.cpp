// The setup dialog at 100 %, 150 % and 200 % display scaling (the prefix's LogPixels at 96,
// 144 and 192) in the system language: the controls grow with the DPI, and every text the
// script gives a control, measured in the dialog's font at that DPI, fits inside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SetupRunner.h"
#include "app/resource.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::ExpectedText;
using testing::ScenarioScript;
using testing::TestProcess;

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

// Sets the prefix's DPI for the processes started while it lives; puts the old value back.
class ScopedLogPixels {
 public:
  explicit ScopedLogPixels(DWORD dpi) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof(old_);
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_),
                            &size) == ERROR_SUCCESS;
    set_ = RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                          sizeof(dpi)) == ERROR_SUCCESS;
  }
  ~ScopedLogPixels() {
    if (!key_) return;
    if (had_) {
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                     sizeof(old_));
    } else {
      RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
  }
  bool set() const { return set_; }

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 0;
  bool had_ = false;
  bool set_ = false;
};

// The dialog's font (8-point Tahoma of the template) at dpi, in pixels.
HFONT DialogFont(UINT dpi) {
  return CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

// The room a text needs: one line for a button, wrapped at width for the status text.
SIZE TextExtent(HFONT font, const std::wstring& text, int wrapWidth) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT rect{0, 0, wrapWidth, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX;
  format |= wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
  DrawTextW(dc, text.c_str(), -1, &rect, format);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

SIZE ControlSize(HWND dialog, int id) {
  RECT rect{};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

struct Layout {
  std::map<int, SIZE> sizes;
};

class DialogScaling : public ::testing::Test {
 protected:
  DialogScaling() : productCode_(testing::NewGuid()) {
    script_.productCode = productCode_;
    script_.productName = L"Zelvane Scaling";
    script_.installDir = dir_ / L"Product";
  }
  ~DialogScaling() override { testing::RemoveUninstallEntry(productCode_); }

  std::wstring Text(const char* key) const { return ExpectedText(key, script_.productName); }

  testing::TempDir dir_;
  const std::wstring productCode_;
  ScenarioScript script_;
};

TEST_F(DialogScaling, ControlsGrowWithTheDpiAndEveryCaptionFits) {
  const std::wstring exe = dir_ / L"ScalingSetup.exe";
  testing::MakeInstaller(exe, testing::ScriptXml(script_));
  if (HasFatalFailure()) return;

  // What each control shows at some point of a run.
  const std::map<int, std::vector<const char*>> captions = {
      {IDC_INSTALL, {"IDS_BTN_INSTALL"}},
      {IDC_UNINSTALL, {"IDS_BTN_UNINSTALL"}},
      {IDC_CANCEL, {"IDS_BTN_CANCEL"}},
      {IDC_FINISH, {"IDS_BTN_FININSH"}},
      {IDC_STATUS,
       {"IDS_WELCOME_INSTALL", "IDS_WELCOME_UNINSTALL", "IDS_TIP_INSTALLING_PRODUCT",
        "IDS_TIP_UNINSTALLING_PRODUCT", "IDS_INSTALL_OK", "IDS_INSTALL_FAILED",
        "IDS_UNINSTALL_OK", "IDS_UNINSTALL_FAILED"}},
  };
  // A push button keeps a border and a focus frame around its text.
  const int buttonMargin = 2 * (GetSystemMetrics(SM_CXEDGE) + 2);

  std::map<UINT, Layout> layouts;
  for (UINT dpi : {96u, 144u, 192u}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    ScopedLogPixels logPixels(dpi);
    ASSERT_TRUE(logPixels.set());
    TestProcess run(exe, L"");
    HWND dialog = testing::WaitForSetupDialog(Text("IDS_MAIN_UI_INSTALL_TITLE"));
    ASSERT_NE(nullptr, dialog);
    // The shown captions are the script's.
    EXPECT_EQ(Text("IDS_BTN_INSTALL"), testing::ItemText(dialog, IDC_INSTALL));
    EXPECT_EQ(Text("IDS_WELCOME_INSTALL"), testing::ItemText(dialog, IDC_STATUS));

    Layout& layout = layouts[dpi];
    for (int id : {IDC_BANNER, IDC_STATUS, IDC_INSTALL, IDC_CANCEL, IDC_PROGRESS}) {
      layout.sizes[id] = ControlSize(dialog, id);
    }
    HFONT font = DialogFont(dpi);
    ASSERT_NE(nullptr, font);
    for (const auto& control : captions) {
      const SIZE room = ControlSize(dialog, control.first);
      const bool status = control.first == IDC_STATUS;
      for (const char* key : control.second) {
        const std::wstring text = Text(key);
        const SIZE need = TextExtent(font, text, status ? room.cx : 0);
        const int margin = status ? 0 : buttonMargin;
        EXPECT_LE(need.cx + margin, room.cx) << key << " is wider than control " << control.first;
        EXPECT_LE(need.cy, room.cy) << key << " is taller than control " << control.first;
      }
    }
    DeleteObject(font);
    testing::Click(dialog, IDC_CANCEL);
    EXPECT_EQ(1602u, run.Wait());
  }

  // 150 % and 200 % of the 100 % layout, give or take the rounding of dialog units.
  for (const auto& size : layouts[96].sizes) {
    for (const auto& scale : {std::make_pair(144u, 1.5), std::make_pair(192u, 2.0)}) {
      const SIZE grown = layouts[scale.first].sizes[size.first];
      const double x = static_cast<double>(grown.cx) / size.second.cx;
      const double y = static_cast<double>(grown.cy) / size.second.cy;
      EXPECT_NEAR(scale.second, x, 0.15 * scale.second)
          << "control " << size.first << " at " << scale.first << " dpi";
      EXPECT_NEAR(scale.second, y, 0.15 * scale.second)
          << "control " << size.first << " at " << scale.first << " dpi";
    }
  }
}

}  // namespace
}  // namespace zelvane
