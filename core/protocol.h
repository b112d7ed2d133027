// What the hook library and the controller must agree on: message numbers,
// platform codes, resource and control ids, registry key texts and the two
// window titles by which the hook library finds the controller.
// Plain constants only, so the pure parts compile without <windows.h>.
#ifndef ROLVIK_SHARED_PROTOCOL_H
#define ROLVIK_SHARED_PROTOCOL_H

// Platform generation codes returned by QueryVersion.
enum {
    PLATFORM_OTHER = 0,
    PLATFORM_95 = 95,   // Windows 95 family and NT 3.x
    PLATFORM_400 = 400  // NT 4.0 and later
};

// Private messages of the controller window (WM_USER is 1024).
enum {
    UM_TRAYNOTIFY = 1024,
    UM_SHOWMENU = 1025,
    UM_LAUNCH = 1026,
    UM_ACTIVATELAUNCHED = 1027,
    UM_GETHOOK = 1034,
    UM_ADJUSTLINK = 1114,
    UM_GETCURSOR = 1116,
    // A low-level mouse event, posted by the controller to itself (64-bit
    // Windows only).
    UM_LOWLEVELMOUSE = 1120
};

// UM_GETHOOK wParam
enum { GETHOOK_GETMESSAGE = 0, GETHOOK_CALLWNDPROC = 1 };
// UM_ADJUSTLINK wParam
enum { ADJUSTLINK_QUERY = 0, ADJUSTLINK_REFRESH = 1 };
// UM_LAUNCH wParam
enum { LAUNCH_NONE = 0, LAUNCH_SHIFT = 1, LAUNCH_CTRL = 2, LAUNCH_SHIFTCTRL = 3 };

// SendScroll modes
enum { SCROLL_WHEEL = 0, SCROLL_PAN = 1 };

// Resource ids; the dialog ids double as menu command ids.
#define IDI_APP 102
#define IDI_DIALOG 103
#define IDI_TRAY 104
#define IDD_ABOUT 105
#define IDD_LAUNCHSETTINGS 107
#define IDD_ADJUST 109

#define IDCUR_PAN 108
#define IDCUR_PAN_N 110
#define IDCUR_PAN_E 111
#define IDCUR_PAN_S 112
#define IDCUR_PAN_W 113
#define IDCUR_PAN_NE 114
#define IDCUR_PAN_SE 115
#define IDCUR_PAN_SW 116
#define IDCUR_PAN_NW 117

// Launch settings dialog controls
#define IDC_BROWSE_S 1004
#define IDC_EXE_S 1005
#define IDC_EXE_C 1006
#define IDC_EXE_SC 1007
#define IDC_BROWSE_C 1008
#define IDC_BROWSE_SC 1009
#define IDC_DOUBLECLICK 1010

// Class adjustment dialog controls
#define IDC_CLASSNAME 1007
#define IDC_SCROLL 1011
#define IDC_PAN 1012
#define IDC_AUTOSCROLL 1013

// Tray icon
#define TRAY_ICON_ID 1

// Window titles (Shift-JIS where Japanese).
#define ROLVIK_CONTROLLER_TITLE "Rolvik"
#define ROLVIK_CONTROLLER_CLASS "RolvikClass"
// "「ロビク」動作調整"
#define ROLVIK_ADJUST_TITLE "\x81\x75\x83\x8D\x83\x72\x83\x4E\x81\x76\x93\xAE\x8D\xEC\x92\xB2\x90\xAE"
// The same dialog where the controller speaks English.
#define ROLVIK_ADJUST_TITLE_EN "Rolvik Adjustment"

// Registry: default REG_SZ values of keys under HKEY_CURRENT_USER.
#define ROLVIK_REG_ROOT "SOFTWARE\\Quarnel\\Rolvik"
#define ROLVIK_KEY_SCROLL_FMT ROLVIK_REG_ROOT "\\Class\\Scroll\\%s"
#define ROLVIK_KEY_PAN_FMT ROLVIK_REG_ROOT "\\Class\\Pan\\%s"
// The key holding every class's scroll switch; its absence marks a profile
// that has never had them (see the first settings in the controller).
#define ROLVIK_KEY_SCROLL_BASE ROLVIK_REG_ROOT "\\Class\\Scroll"
#define ROLVIK_KEY_SCROLL_PREFIX ROLVIK_KEY_SCROLL_BASE "\\"
#define ROLVIK_KEY_PAN_PREFIX ROLVIK_REG_ROOT "\\Class\\Pan\\"
#define ROLVIK_KEY_DOUBLECLICK ROLVIK_REG_ROOT "\\DoubleClick"
#define ROLVIK_KEY_EXE_S ROLVIK_REG_ROOT "\\ExeName_S"
#define ROLVIK_KEY_EXE_C ROLVIK_REG_ROOT "\\ExeName_C"
#define ROLVIK_KEY_EXE_SC ROLVIK_REG_ROOT "\\ExeName_SC"

// Registered messages of the Windows 95 wheel driver.
#define MSWHEEL_ROLLMSG_NAME "MSWHEEL_ROLLMSG"
#define MSH_SCROLL_LINES_NAME "MSH_SCROLL_LINES_MSG"
#define MOUSEZ_CLASS "MouseZ"
#define MOUSEZ_TITLE "Magellan MSWHEEL"

// Texts are read from the platform with this limit, terminator included.
enum { TEXT_LIMIT = 1024 };

#endif
