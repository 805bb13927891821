// Resource identifiers of the setup executable: the dialog, its controls and the icon. Shared
// by the resource script and the code, so the values must stay plain numbers.
#pragma once

#define IDD_SETUP_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_BANNER 1000
#define IDC_STATUS 1001
#define IDC_INSTALL 1002
#define IDC_CANCEL 1003
#define IDC_UNINSTALL 1004
#define IDC_FINISH 1005
#define IDC_PROGRESS 1008
