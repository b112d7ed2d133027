// Wheel translation: one notch becomes scroll requests, an arrow key, or
// (while the adjustment dialog is open) a class-name capture.
#include "hook_internal.h"

static void CaptureClassForAdjustDialog()
{
    HWND hwndDlg = FindWindowA(NULL, ROLVIK_ADJUST_TITLE);
    HWND hwndField = hwndDlg ? GetWindow(hwndDlg, GW_CHILD) : NULL;
    char szClass[TEXT_LIMIT];
    szClass[0] = 0;
    POINT pt;
    if (GetCursorPos(&pt)) {
        HWND hwndUnder = WindowFromPoint(pt);
        if (hwndUnder && !GetClassNameA(hwndUnder, szClass, sizeof(szClass)))
            szClass[0] = 0;
    }
    szClass[TEXT_LIMIT - 1] = 0;
    // The controller reads the field when it gets the refresh, so the text
    // must be in place first.
    SendToControllerWindow(hwndField, WM_SETTEXT, 0, (LPARAM)szClass);
    AskController(UM_ADJUSTLINK, ADJUSTLINK_REFRESH);
}

static int GetWheelScrollLines(LONG platform)
{
    if (platform == PLATFORM_95) {
        UINT uQuery = RegisterWindowMessageA(MSH_SCROLL_LINES_NAME);
        HWND hwndDriver = FindWindowA(MOUSEZ_CLASS, MOUSEZ_TITLE);
        if (!hwndDriver || !uQuery)
            return 0;
        DWORD_PTR lines = 0;
        if (!SendMessageTimeoutA(hwndDriver, uQuery, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                 CONTROLLER_TIMEOUT_MS, &lines))
            return 0;
        return (int)(INT32)(DWORD)lines;
    }
    HKEY hk;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return DEFAULT_WHEEL_LINES;
    char buf[128];
    DWORD cb = sizeof(buf);
    DWORD type = 0;
    LONG rc = RegQueryValueExA(hk, "WheelScrollLines", NULL, &type, (BYTE*)buf, &cb);
    RegCloseKey(hk);
    // Missing, unreadable or too long for the buffer: the system default.
    if (rc != ERROR_SUCCESS || cb > sizeof(buf))
        return DEFAULT_WHEEL_LINES;
    return ParseWheelScrollLines(buf, cb);
}

void TranslateWheel(const MSG* msg)
{
    if (LOWORD(AskController(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) != 0) {
        CaptureClassForAdjustDialog();
        return;
    }

    char szClass[TEXT_LIMIT];
    char szTitle[TEXT_LIMIT];
    BYTE abKeyState[256];
    if (!GetClassNameA(msg->hwnd, szClass, sizeof(szClass)))
        szClass[0] = 0;
    HWND hwndActive = GetActiveWindow();
    if (!hwndActive || !GetWindowTextA(hwndActive, szTitle, sizeof(szTitle)))
        szTitle[0] = 0;
    szClass[TEXT_LIMIT - 1] = 0;
    szTitle[TEXT_LIMIT - 1] = 0;
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));

    WheelInput in;
    in.platform = CachedPlatform();
    in.message = msg->message;
    in.wParam = msg->wParam;
    in.uWheelMsg = g_state.uWheelMsg;
    in.linesPerNotch = GetWheelScrollLines(in.platform);
    in.focusClass = szClass;
    in.activeTitle = szTitle;
    in.shift = KeyDown(abKeyState, VK_SHIFT);
    in.ctrl = KeyDown(abKeyState, VK_CONTROL);
    in.alt = KeyDown(abKeyState, VK_MENU);

    WheelAction a = DecideWheelAction(in);
    switch (a.nKind) {
    case WA_NONE:
        break;
    case WA_ARROWKEY: {
        BYTE vk = a.fDown ? VK_DOWN : VK_UP;
        keybd_event(vk, vk, 0, 0);
        keybd_event(vk, vk, KEYEVENTF_KEYUP, 0);
        break;
    }
    case WA_SCROLL:
        SendScroll(SCROLL_WHEEL, a.nCount, WM_VSCROLL, a.nCode, msg->lParam);
        break;
    }
}
