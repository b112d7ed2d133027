// Wheel translation: one wheel message becomes scroll requests, an arrow
// key, or (while the adjustment dialog is open) a class-name capture.
#include "hook_internal.h"

static void CaptureClassForAdjustDialog(const char* szClass)
{
    HWND hwndDlg = FindWindowA(NULL, ROLVIK_ADJUST_TITLE);
    HWND hwndField = hwndDlg ? GetWindow(hwndDlg, GW_CHILD) : NULL;
    // The controller reads the field when it gets the refresh, so the text
    // must be in place first.
    SendToControllerWindow(hwndField, WM_SETTEXT, 0, (LPARAM)szClass);
    AskController(UM_ADJUSTLINK, ADJUSTLINK_REFRESH);
}

void TranslateWheel(const MSG* msg)
{
    bool fAdjusting = LOWORD(AskController(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) != 0;
    // Each fact once per message: the decisions and the delivery share them.
    // The pointer is where the system recorded it for this message: where
    // the wheel turned, and no request to the display for it.
    PointerFacts pointer;
    GatherPointerFacts(&pointer, &msg->pt);
    if (fAdjusting) {
        CaptureClassForAdjustDialog(pointer.szClass);
        return;
    }

    char szClass[TEXT_LIMIT];
    char szTitle[TEXT_LIMIT];
    BYTE abKeyState[256];
    // Real wheel input mostly goes to the window under the pointer.
    const char* focusClass = pointer.szClass;
    if (msg->hwnd != pointer.hwnd) {
        if (!GetClassNameA(msg->hwnd, szClass, sizeof(szClass)))
            szClass[0] = 0;
        szClass[TEXT_LIMIT - 1] = 0;
        focusClass = szClass;
    }
    HWND hwndActive = GetActiveWindow();
    if (!hwndActive || !GetWindowTextA(hwndActive, szTitle, sizeof(szTitle)))
        szTitle[0] = 0;
    szTitle[TEXT_LIMIT - 1] = 0;
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));

    WheelMessageFacts m;
    m.platform = CachedPlatform();
    m.message = msg->message;
    m.wParam = msg->wParam;
    m.lParam = msg->lParam;
    m.uWheelMsg = g_state.uWheelMsg;
    m.focusClass = focusClass;
    m.activeTitle = szTitle;
    m.shift = KeyDown(abKeyState, VK_SHIFT);
    m.ctrl = KeyDown(abKeyState, VK_CONTROL);
    m.alt = KeyDown(abKeyState, VK_MENU);
    ActOnWheel(m, pointer, &g_state.wheelCarry, &g_state.fSkipWordWindow);
}
