// The names by which the setup and the builder look values up in a setup script: the
// product values the controller reads before anything else, the banner, and the dialog's
// texts. Each name is written once, here, in both the script layer's narrow form (kKey...)
// and the dialog's wide one (kKey...W).
#pragma once

namespace zelvane {

#define ZELVANE_SCRIPT_KEY(name, text) \
  constexpr char name[] = text;        \
  constexpr wchar_t name##W[] = L"" text;

// The product values; the setup stops at once without any of them.
ZELVANE_SCRIPT_KEY(kKeyProductCode, "ProductCode")
ZELVANE_SCRIPT_KEY(kKeyProductName, "ProductName")
ZELVANE_SCRIPT_KEY(kKeyPublisher, "Publisher")
ZELVANE_SCRIPT_KEY(kKeyVersion, "Version")
ZELVANE_SCRIPT_KEY(kKeyInstallDir, "InstallDir")

// Whether a failed or cancelled run is taken back (optional; on unless "false").
ZELVANE_SCRIPT_KEY(kKeyRollback, "Rollback")

// The banner picture, a file of the package (optional).
ZELVANE_SCRIPT_KEY(kKeyBanner, "Banner")

// The finish button's text; the dialog closes during its initialisation without it. The
// spelling is the one scripts have always carried.
ZELVANE_SCRIPT_KEY(kKeyFinishButton, "IDS_BTN_FININSH")
// The dialog's and the runner's other texts; without one a caption or message is empty.
ZELVANE_SCRIPT_KEY(kKeyInstallTitle, "IDS_MAIN_UI_INSTALL_TITLE")
ZELVANE_SCRIPT_KEY(kKeyUninstallTitle, "IDS_MAIN_UI_UNINSTALL_TITLE")
ZELVANE_SCRIPT_KEY(kKeyWelcomeInstall, "IDS_WELCOME_INSTALL")
ZELVANE_SCRIPT_KEY(kKeyWelcomeUninstall, "IDS_WELCOME_UNINSTALL")
ZELVANE_SCRIPT_KEY(kKeyInstallButton, "IDS_BTN_INSTALL")
ZELVANE_SCRIPT_KEY(kKeyCancelButton, "IDS_BTN_CANCEL")
ZELVANE_SCRIPT_KEY(kKeyUninstallButton, "IDS_BTN_UNINSTALL")
ZELVANE_SCRIPT_KEY(kKeyInstallingTip, "IDS_TIP_INSTALLING_PRODUCT")
ZELVANE_SCRIPT_KEY(kKeyUninstallingTip, "IDS_TIP_UNINSTALLING_PRODUCT")
ZELVANE_SCRIPT_KEY(kKeyInstallOk, "IDS_INSTALL_OK")
ZELVANE_SCRIPT_KEY(kKeyUninstallOk, "IDS_UNINSTALL_OK")
ZELVANE_SCRIPT_KEY(kKeyInstallFailed, "IDS_INSTALL_FAILED")
ZELVANE_SCRIPT_KEY(kKeyUninstallFailed, "IDS_UNINSTALL_FAILED")
ZELVANE_SCRIPT_KEY(kKeyInstanceExists, "IDS_INSTANCE_EXISTED")
ZELVANE_SCRIPT_KEY(kKeyNewerInstalled, "IDS_INSTAL_HIGHER_WARNING")
ZELVANE_SCRIPT_KEY(kKeyNeedAdmin, "IDS_NEED_ADMIN")
// The line shown while a failed or cancelled run is taken back (optional: the setup has its
// own in three languages).
ZELVANE_SCRIPT_KEY(kKeyUndoingTip, "IDS_TIP_UNDOING")

#undef ZELVANE_SCRIPT_KEY

// The product values in the order the controller reads them.
constexpr const char* kProductValueKeys[] = {kKeyProductCode, kKeyProductName, kKeyPublisher,
                                             kKeyVersion, kKeyInstallDir};

// Every dialog text but the finish button's.
constexpr const char* kDialogTextKeys[] = {
    kKeyInstallTitle,   kKeyUninstallTitle,   kKeyWelcomeInstall, kKeyWelcomeUninstall,
    kKeyInstallButton,  kKeyCancelButton,     kKeyUninstallButton, kKeyInstallingTip,
    kKeyUninstallingTip, kKeyInstallOk,       kKeyUninstallOk,    kKeyInstallFailed,
    kKeyUninstallFailed, kKeyInstanceExists,  kKeyNewerInstalled, kKeyNeedAdmin};

}  // namespace zelvane
