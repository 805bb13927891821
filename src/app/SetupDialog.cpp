// SetupDialog: the one window of the setup, and the presenter of a run that shows one
// (SetupDialog.h).
#include "app/SetupDialog.h"

#include "app/OwnTexts.h"
#include "script/Language.h"

#include <commctrl.h>

#include "app/BannerPainter.h"
#include "app/resource.h"
#include "controller/RunSession.h"
#include "script/ScriptKeys.h"

namespace zelvane {

SetupDialog::SetupDialog(HINSTANCE module, RunSession* session)
    : DialogWindow(module, IDD_SETUP_DIALOG),
      session_(session),
      icon_(LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

SetupDialog::~SetupDialog() {
  WaitForWorker();
  Destroy();
}

bool SetupDialog::InstallAppearance() const { return session_->mode() == Install; }

RunOutcome SetupDialog::outcome() const { return session_->outcome(); }

SetupExitCode SetupDialog::ExitCode() const {
  // Without a window (no desktop to create it on) nothing could be asked or run.
  if (!initialised_) return kExitFailed;
  return session_->ExitCode();
}

std::wstring SetupDialog::Text(const wchar_t* key, bool* found) const {
  return session_->Text(key, found);
}

void SetupDialog::SetItemText(int id, const std::wstring& text) {
  SetDlgItemTextW(window_, id, text.c_str());
}

void SetupDialog::ShowItem(int id, bool show) {
  ShowWindow(GetDlgItem(window_, id), show ? SW_SHOW : SW_HIDE);
}

void SetupDialog::Close(RunOutcome why) {
  session_->EndBeforeRun(why);
  EndDialog(IDCANCEL);
}

void SetupDialog::RequestCancel() { session_->RequestCancel(); }

BOOL SetupDialog::OnInitDialog() {
  initialised_ = true;
  window_ = hwnd();
  SetOwner(window_);
  phase_ = kIdle;
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  progress_ = Item(IDC_PROGRESS);
  dpiLayout_.Capture(window_);

  if (!session_->Start(this)) {
    EndDialog(IDCANCEL);
    return FALSE;
  }

  const bool install = InstallAppearance();
  SetWindowTextW(window_, Text(install ? kKeyInstallTitleW
                                       : kKeyUninstallTitleW).c_str());
  SetItemText(IDC_STATUS, Text(install ? kKeyWelcomeInstallW : kKeyWelcomeUninstallW));
  SetItemText(IDC_INSTALL, Text(kKeyInstallButtonW));
  SetItemText(IDC_CANCEL, Text(kKeyCancelButtonW));
  SetItemText(IDC_UNINSTALL, Text(kKeyUninstallButtonW));
  bool haveFinish = false;
  SetItemText(IDC_FINISH, Text(kKeyFinishButtonW, &haveFinish));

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
  if (phase_ != kIdle) return;
  phase_ = kBusy;
  const bool install = InstallAppearance();
  const int runButton = install ? IDC_INSTALL : IDC_UNINSTALL;
  EnableWindow(GetDlgItem(window_, runButton), FALSE);
  const std::wstring text =
      Text(install ? kKeyInstallingTipW : kKeyUninstallingTipW);
  EnableWindow(GetDlgItem(window_, IDC_CANCEL), TRUE);
  SetItemText(IDC_STATUS, text);
  // The disabled button cannot keep the focus; Return then reaches Cancel.
  SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, IDC_CANCEL)),
               TRUE);
  if (!StartWorker()) {
    session_->EndBeforeRun(RunOutcome::Failed);
    ShowRunResult(false);
    phase_ = kDone;
  }
}

void SetupDialog::OnCancelButton() {
  RequestCancel();
  if (phase_ == kIdle) Close(RunOutcome::Cancelled);
}

void SetupDialog::OnFinishButton() {
  // In a silent run the worker ends the session itself; a second pass from here would
  // overlap with it. Before the run has ended there is nothing to finish.
  if (session_->silent() || finishing_ || !runEnded_) return;
  finishing_ = true;
  phase_ = kBusy;
  session_->Finish();
  phase_ = kDone;
  EndDialog(IDCANCEL);
}

bool SetupDialog::StartWorker() {
  worker_.Reset(CreateThread(nullptr, 0, WorkerThread, this, 0, nullptr));
  return worker_.valid();
}

DWORD WINAPI SetupDialog::WorkerThread(void* dialog) {
  static_cast<SetupDialog*>(dialog)->RunWorker();
  return 0;
}

void SetupDialog::ShowRunResult(bool ok) {
  const bool install = InstallAppearance();
  // The result text first: whoever sees Finish sees the outcome beside it.
  const wchar_t* key = ok ? (install ? kKeyInstallOkW : kKeyUninstallOkW)
                          : (install ? kKeyInstallFailedW : kKeyUninstallFailedW);
  SetItemText(IDC_STATUS, Text(key));
  ShowItem(install ? IDC_INSTALL : IDC_UNINSTALL, false);
  ShowItem(IDC_CANCEL, false);
  ShowItem(IDC_FINISH, true);
  runEnded_ = true;
  // Return then clicks Finish; posted, as the worker may not move the focus itself.
  PostMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, IDC_FINISH)),
               TRUE);
}

void SetupDialog::RunWorker() {
  const bool ok = session_->RunActions();
  if (session_->cancelRequested()) {
    PostMessageW(window_, WM_QUIT, 0, 0);
  } else {
    ShowRunResult(ok);
    if (session_->silent()) {
      session_->Finish();
      PostMessageW(window_, WM_QUIT, 0, 0);
    }
  }
  phase_ = kDone;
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

void SetupDialog::ShowProgress(const ActionProgress& progress) {
  ShowWindow(progress_, SW_SHOW);
  auto stepPosition = [&progress](uint32_t done) -> uint32_t {
    if (done + 1 == progress.total) return 100;
    if (progress.total == 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / progress.total);
  };
  uint32_t position = stepPosition(progress.done);
  if (progress.executed == 2) {
    // Inside one action: its share of the bar, by the bytes it has written.
    const uint32_t next = progress.done + 1 >= progress.total ? 100 : stepPosition(progress.done + 1);
    if (next > position && progress.bytesTotal != 0) {
      position += static_cast<uint32_t>((next - position) * progress.bytesDone / progress.bytesTotal);
    }
  }
  SetBarPosition(position);
}

void SetupDialog::ShowUndo(uint64_t left, uint64_t total) {
  if (undoFrom_ < 0) {
    undoFrom_ = barPosition_ < 0 ? 0 : barPosition_;
    bool defined = false;
    std::wstring line = Text(kKeyUndoingTipW, &defined);
    if (!defined) line = UndoingText(SystemLanguageCode());
    SetItemText(IDC_STATUS, line);
  }
  const uint64_t position = total == 0 ? 0 : static_cast<uint64_t>(undoFrom_) * left / total;
  SetBarPosition(static_cast<uint32_t>(position));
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
  const std::wstring folder = session_->PackageFolder();
  // Before extraction there is no folder, and a path from the drive root means nothing.
  if (!folder.empty() && !session_->bannerFile().empty()) {
    const std::wstring path = folder + L"\\" + session_->bannerFile();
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
      if (phase_ == kBusy && !runEnded_ && worker_.valid()) {
        RequestCancel();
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
