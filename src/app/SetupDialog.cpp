#include "app/SetupDialog.h"

#include <commctrl.h>

#include <cwchar>

#include "app/BannerPainter.h"
#include "app/BannerPath.h"
#include "app/resource.h"
#include "controller/SetupController.h"
#include "engine/ParameterBag.h"
#include "platform/RestartState.h"
#include "platform/SetupLog.h"
#include "script/DualString.h"
#include "script/Language.h"

namespace zelvane {

std::atomic<int32_t> SetupDialog::stopRequested{0};
std::atomic<int32_t> SetupDialog::phase{SetupDialog::kIdle};

namespace {

// An unattended run shows no message box anywhere; the callback has no dialog to ask.
std::atomic<bool> noMessageBoxes{false};

// Shown when the script or the banner fail their check: the script's own texts are not to
// be trusted then, so the words are the setup's own, in the system's language.
void ShowDamagedPackage(HWND owner) {
  const wchar_t* text = L"The setup package is damaged and cannot be used. Please download the "
                        L"installer again.";
  const wchar_t* title = L"Setup";
  switch (SystemLanguageCode()) {
    case kLanguageChineseSimplified:
      text = L"安装包已损坏，无法使用。请重新下载安装程序。";
      title = L"安装程序";
      break;
    case kLanguageChineseTraditional:
      text = L"安裝套件已損毀，無法使用。請重新下載安裝程式。";
      title = L"安裝程式";
      break;
    default:
      break;
  }
  if (!noMessageBoxes) MessageBoxW(owner, text, title, MB_TOPMOST | MB_ICONERROR);
}

}  // namespace

SetupDialog::SetupDialog(HINSTANCE module, SetupController* controller)
    : DialogWindow(module, IDD_SETUP_DIALOG),
      controller_(controller),
      icon_(LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

SetupDialog::~SetupDialog() {
  WaitForWorker();
  Destroy();
}

SetupController& SetupDialog::controller() const {
  return controller_ ? *controller_ : *SetupController::GetInstance();
}

bool SetupDialog::InstallAppearance() const { return controller().mode() == Install; }

bool SetupDialog::Silent() const { return controller().silent() != 0; }

SetupExitCode SetupDialog::ExitCode() const {
  // Without a window (no desktop to create it on) nothing could be asked or run.
  if (!initialised_) return kExitFailed;
  return ExitCodeFor(outcome(), restartRequired_.load());
}

std::wstring SetupDialog::Text(const wchar_t* key, bool* found) const {
  DualString text;
  const bool defined = controller().GetString(DualString(key, kCodePageUtf8), &text);
  if (found) *found = defined;
  return defined ? std::wstring(text.Wide()) : std::wstring();
}

void SetupDialog::SetItemText(int id, const std::wstring& text) {
  SetDlgItemTextW(window_, id, text.c_str());
}

void SetupDialog::ShowItem(int id, bool show) {
  ShowWindow(GetDlgItem(window_, id), show ? SW_SHOW : SW_HIDE);
}

void SetupDialog::Close(RunOutcome why) {
  int expected = static_cast<int>(RunOutcome::NotRun);
  outcome_.compare_exchange_strong(expected, static_cast<int>(why));
  EndDialog(IDCANCEL);
}

BOOL SetupDialog::OnInitDialog() {
  initialised_ = true;
  window_ = hwnd();
  stopRequested = 0;
  phase = kIdle;
  noMessageBoxes = controller().unattended();
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  progress_ = Item(IDC_PROGRESS);
  dpiLayout_.Capture(window_);

  controller().SetLanguage(0);
  if (!controller().LoadPackage(kPackageResourceId, kScriptPath, 0)) {
    if (controller().scriptDamaged()) ShowDamagedPackage(window_);
    Close(RunOutcome::LoadFailed);
    return FALSE;
  }
  // The banner is the one payload file the dialog reads itself; without it the dialog
  // simply has none.
  {
    DualString folder;
    controller().GetPackageFolder(&folder);
    bool named = false;
    const std::wstring value = Text(L"Banner", &named);
    bannerFile_ = BannerFileFor(named, value, folder.Wide());
    if (!bannerFile_.empty() &&
        controller().ExtractPackageFile(bannerFile_.c_str()) == ERROR_INVALID_DATA) {
      ShowDamagedPackage(window_);
      Close(RunOutcome::LoadFailed);
      return FALSE;
    }
  }

  if (!controller().CheckSingleInstance(nullptr)) {
    bool haveTitle = false;
    bool haveMessage = false;
    const std::wstring title = Text(L"IDS_MAIN_UI_INSTALL_TITLE", &haveTitle);
    const std::wstring message = Text(L"IDS_INSTANCE_EXISTED", &haveMessage);
    if (haveTitle && haveMessage && !noMessageBoxes) {
      MessageBoxW(window_, message.c_str(), title.c_str(), MB_TOPMOST | MB_ICONERROR);
    }
    Close(RunOutcome::LoadFailed);
    return FALSE;
  }

  if ((controller().mode() == Install && Silent()) || controller().unattended()) {
    // Invisible: no size, no taskbar button, never shown.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    SetWindowLongPtrW(window_, GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    KeepHidden();
    if (controller().mode() == Install) Log(LogMessage::kSilentNotAsked);
    phase = kBusy;
    if (!StartWorker()) Close(RunOutcome::Failed);
    return TRUE;
  }

  if (controller().mode() == Install) {
    InstalledState state = NotInstalled;
    controller().CheckInstalledVersion(&state);
    if (state == NewerVersionInstalled) {
      bool haveTitle = false;
      bool haveWarning = false;
      const std::wstring title = Text(L"IDS_MAIN_UI_INSTALL_TITLE", &haveTitle);
      const std::wstring warning = Text(L"IDS_INSTAL_HIGHER_WARNING", &haveWarning);
      if (!haveTitle || !haveWarning) {
        Close(RunOutcome::LoadFailed);
        return FALSE;
      }
      if (MessageBoxW(window_, warning.c_str(), title.c_str(),
                      MB_TOPMOST | MB_ICONINFORMATION | MB_YESNO) == IDNO) {
        Log(LogMessage::kNewerDeclined);
        Close(RunOutcome::Declined);
        return FALSE;
      }
      Log(LogMessage::kNewerGoOn);
    }
  }

  const bool install = InstallAppearance();
  SetWindowTextW(window_, Text(install ? L"IDS_MAIN_UI_INSTALL_TITLE"
                                       : L"IDS_MAIN_UI_UNINSTALL_TITLE").c_str());
  SetItemText(IDC_STATUS, Text(install ? L"IDS_WELCOME_INSTALL" : L"IDS_WELCOME_UNINSTALL"));
  SetItemText(IDC_INSTALL, Text(L"IDS_BTN_INSTALL"));
  SetItemText(IDC_CANCEL, Text(L"IDS_BTN_CANCEL"));
  SetItemText(IDC_UNINSTALL, Text(L"IDS_BTN_UNINSTALL"));
  bool haveFinish = false;
  SetItemText(IDC_FINISH, Text(L"IDS_BTN_FININSH", &haveFinish));

  ShowItem(IDC_INSTALL, install);
  ShowItem(IDC_UNINSTALL, !install);
  ShowItem(IDC_CANCEL, true);
  ShowItem(IDC_FINISH, false);
  SendMessageW(progress_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

  if (!haveFinish) {
    Close(RunOutcome::LoadFailed);
    return FALSE;
  }
  return TRUE;
}

void SetupDialog::OnRunButton() {
  // Only one run: Return on a stale focus must not start a second worker.
  if (phase != kIdle) return;
  phase = kBusy;
  const bool install = InstallAppearance();
  const int runButton = install ? IDC_INSTALL : IDC_UNINSTALL;
  EnableWindow(GetDlgItem(window_, runButton), FALSE);
  const std::wstring text =
      Text(install ? L"IDS_TIP_INSTALLING_PRODUCT" : L"IDS_TIP_UNINSTALLING_PRODUCT");
  EnableWindow(GetDlgItem(window_, IDC_CANCEL), TRUE);
  SetItemText(IDC_STATUS, text);
  // The disabled button cannot keep the focus; Return then reaches Cancel.
  SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, IDC_CANCEL)),
               TRUE);
  if (!StartWorker()) {
    SetOutcome(RunOutcome::Failed);
    ShowRunResult(false);
    phase = kDone;
  }
}

void SetupDialog::OnCancelButton() {
  controller().RequestCancel();
  stopRequested = 1;
  if (phase == kIdle) Close(RunOutcome::Cancelled);
}

void SetupDialog::OnFinishButton() {
  // In a silent run the worker runs the finish list and the cleanup itself; a second pass
  // from here would overlap with it. Before the run has ended there is nothing to finish.
  if (Silent() || finishing_ || !runEnded_) return;
  finishing_ = true;
  phase = kBusy;
  controller().RunFinishActions();
  restartRequired_ = RestartRequired();
  controller().Cleanup();
  phase = kDone;
  EndDialog(IDCANCEL);
}

bool SetupDialog::StartWorker() {
  worker_.Reset(CreateThread(nullptr, 0, WorkerThread, this, 0, nullptr));
  return worker_.valid();
}

DWORD WINAPI SetupDialog::WorkerThread(void* dialog) {
  return static_cast<DWORD>(static_cast<SetupDialog*>(dialog)->RunWorker());
}

void SetupDialog::ShowRunResult(bool ok) {
  const bool install = InstallAppearance();
  // The result text first: whoever sees Finish sees the outcome beside it.
  const wchar_t* key = ok ? (install ? L"IDS_INSTALL_OK" : L"IDS_UNINSTALL_OK")
                          : (install ? L"IDS_INSTALL_FAILED" : L"IDS_UNINSTALL_FAILED");
  SetItemText(IDC_STATUS, Text(key));
  ShowItem(install ? IDC_INSTALL : IDC_UNINSTALL, false);
  ShowItem(IDC_CANCEL, false);
  ShowItem(IDC_FINISH, true);
  runEnded_ = true;
  // Return then clicks Finish; posted, as the worker may not move the focus itself.
  PostMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, IDC_FINISH)),
               TRUE);
}

int32_t SetupDialog::RunWorker() {
  ParameterBag bag(kParameterBagCapacity);
  SetupDialog* self = this;
  bag.Set(kDialogPointerTag, &self, sizeof(self));

  const bool ok = controller().RunActionList(DialogProgressCallback, &bag);
  int32_t result = ok ? 1 : 0;
  if (stopRequested == 1) {
    SetOutcome(RunOutcome::Cancelled);
    PostMessageW(window_, WM_QUIT, 0, 0);
    result = -1;
  } else {
    restartRequired_ = RestartRequired();
    SetOutcome(ok ? RunOutcome::Succeeded : RunOutcome::Failed);
    ShowRunResult(ok);
    if (Silent()) {
      controller().RunFinishActions();
      restartRequired_ = RestartRequired();
      controller().Cleanup();
      PostMessageW(window_, WM_QUIT, 0, 0);
    }
  }
  phase = kDone;
  return result;
}

void SetupDialog::WaitForWorker() {
  if (!worker_.valid()) return;
  HANDLE handles[1] = {worker_.get()};
  // The worker sends messages to the dialog's controls; keep answering them while waiting.
  while (MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  worker_.Reset();
}

// The worker reports every write, and the bar belongs to the dialog's thread: each
// PBM_SETPOS is a message across threads, so only a new position is sent.
void SetupDialog::SetBarPosition(uint32_t position) {
  if (barPosition_ == static_cast<int64_t>(position)) return;
  SendMessageW(progress_, PBM_SETPOS, position, 0);
  barPosition_ = position;
}

int32_t SetupDialog::DialogProgressCallback(ActionProgress* progress, void* userData) {
  if (stopRequested == 1) return kCancel;

  SetupDialog* dialog = nullptr;
  uint32_t length = sizeof(dialog);
  auto* bag = static_cast<ParameterBag*>(userData);
  if (!bag || bag->Get(kDialogPointerTag, &dialog, &length) != sizeof(dialog) || !dialog) {
    if (!noMessageBoxes) {
      MessageBoxW(nullptr, L"Ptr is NULL", progress ? progress->actionName.Wide() : L"",
                  MB_ICONERROR);
    }
    return kContinue;
  }
  if (!progress) return kContinue;

  ShowWindow(dialog->progress_, SW_SHOW);
  auto stepPosition = [progress](uint32_t done) -> uint32_t {
    if (done + 1 == progress->total) return 100;
    if (progress->total == 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / progress->total);
  };
  uint32_t position = stepPosition(progress->done);
  if (progress->executed == 2) {
    // Inside one action: its share of the bar, by the bytes it has written.
    const uint32_t next = progress->done + 1 >= progress->total ? 100 : stepPosition(progress->done + 1);
    if (next > position && progress->bytesTotal != 0) {
      position += static_cast<uint32_t>((next - position) * progress->bytesDone / progress->bytesTotal);
    }
    dialog->SetBarPosition(position);
    return kContinue;
  }
  dialog->SetBarPosition(position);

  if (progress->result == 0) return kContinue;

  // Which failures end the run.
  const wchar_t* name = progress->actionName.Wide();
  if (std::wcscmp(name, L"DelRegister") == 0) {
    return progress->result == ERROR_FILE_NOT_FOUND ? kContinue : kCancel;
  }
  if (std::wcscmp(name, L"AddTrustedSite") == 0 || std::wcscmp(name, L"DelTrustedSite") == 0 ||
      std::wcscmp(name, L"KillProcess") == 0 || std::wcscmp(name, L"SetAppTaskScheduler") == 0) {
    return kContinue;
  }
  return kCancel;
}

void SetupDialog::PaintDialog() {
  HWND window = hwnd();
  if (IsIconic(window)) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window, &paint);
    return;
  }

  DefWindowProcW(window, WM_PAINT, 0, 0);
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  RECT banner{};
  GetWindowRect(Item(IDC_BANNER), &banner);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&banner), 2);
  DualString folder;
  controller().GetPackageFolder(&folder);
  // Before extraction there is no folder, and a path from the drive root means nothing.
  if (!folder.IsEmpty() && !bannerFile_.empty()) {
    const std::wstring path = std::wstring(folder.Wide()) + L"\\" + bannerFile_;
    WindowDc dc(window);
    if (dc.get()) BannerPainter().DrawPicture(dc.get(), banner, path.c_str(), 1);
  }
  EndPaint(window, &paint);
}

bool SetupDialog::PreTranslateMessage(MSG* msg) { return TranslateReturnAndEscape(msg); }

bool SetupDialog::OnCommand(int id, int notifyCode, HWND control) {
  switch (id) {
    case IDC_INSTALL:
    case IDC_UNINSTALL:
      if (notifyCode == BN_CLICKED) OnRunButton();
      return true;
    case IDC_CANCEL:
      if (notifyCode == BN_CLICKED) OnCancelButton();
      return true;
    case IDC_FINISH:
      if (notifyCode == BN_CLICKED) OnFinishButton();
      return true;
    case IDCANCEL:
      // Title bar, system menu or Alt+F4. During a run this is Cancel: ending the dialog
      // here would leave the product half-written, so the current action finishes and the
      // worker ends the program as cancelled. Before or after a run it ends the dialog.
      if (phase == kBusy && !runEnded_ && worker_.valid()) {
        controller().RequestCancel();
        stopRequested = 1;
        return true;
      }
      Close(RunOutcome::Cancelled);
      return true;
    default:
      return DialogWindow::OnCommand(id, notifyCode, control);
  }
}

INT_PTR SetupDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  switch (message) {
    case WM_DPICHANGED:
      // Moved to a monitor with another DPI: laid out again and placed where Windows says.
      dpiLayout_.Apply(hwnd(), HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      *handled = true;
      return TRUE;
    case WM_PAINT:
      PaintDialog();
      *handled = true;
      return TRUE;
    case WM_QUERYDRAGICON:
      *handled = true;
      return reinterpret_cast<INT_PTR>(icon_);
    default:
      return 0;
  }
}

void SetupDialog::OnLoopEnded() { WaitForWorker(); }

}  // namespace zelvane
