#include "wheel.h"

#include "delivery.h"
#include "protocol.h"
#include "route_logic.h"
#include "send.h"
#include "settings.h"
#include "text.h"

// The controller's dialog answers at once or is not worth waiting for.
enum { ADJUST_TIMEOUT_MS = 250 };
// The system's class of dialog boxes.
static const char kDialogClass[] = "#32770";

// Only the controller's own dialog: any other window may carry the title.
static HWND FindAdjustDialog(HWND hwndController, const char* pszTitle)
{
    HWND hwndDlg = FindWindowA(kDialogClass, pszTitle);
    if (hwndDlg && GetWindowThreadProcessId(hwndDlg, NULL) != GetWindowThreadProcessId(hwndController, NULL))
        hwndDlg = NULL;
    return hwndDlg;
}

void CaptureClassForAdjustDialog(HWND hwndController, const char* szClass)
{
    if (!hwndController)
        return;
    // The dialog is always the controller's, also where the library's link
    // is the companion (64-bit Windows): the refresh goes to the thread
    // that owns it.
    HWND hwndOwner = FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE);
    if (!hwndOwner)
        hwndOwner = hwndController;
    // The dialog bears the title of the language the controller chose.
    HWND hwndDlg = FindAdjustDialog(hwndOwner, ROLVIK_ADJUST_TITLE);
    if (!hwndDlg)
        hwndDlg = FindAdjustDialog(hwndOwner, ROLVIK_ADJUST_TITLE_EN);
    // The controller reads the field when it gets the refresh, so the text
    // must be in place first.
    SendBounded(hwndDlg ? GetDlgItem(hwndDlg, IDC_CLASSNAME) : NULL, WM_SETTEXT, 0, (LPARAM)szClass, ADJUST_TIMEOUT_MS);
    // Not waited for: nothing uses its answer, and a bounded send that runs
    // out on a busy controller loses the refresh (the boxes kept the last
    // class's switches). A sent notification is still handled in the
    // dialog's modal loop, after the text above.
    SendNotifyMessageA(hwndOwner, UM_ADJUSTLINK, ADJUSTLINK_REFRESH, 0);
}

static void ActOnWheel(const NotchOrigin& o, const char* focusClass, const char* activeTitle,
                       const PointerFacts& pointer, WheelCarry* carry, int32_t* pfSkipWordWindow,
                       NotchScrollFn sendScroll, void* pContext)
{
    bool horizontal = o.message == MSG_MOUSEHWHEEL;
    WheelInput in;
    in.platform = o.platform;
    in.message = o.message;
    in.wParam = o.wParam;
    in.uWheelMsg = o.uWheelMsg;
    in.linesPerNotch = ReadWheelUnits(o.platform, horizontal);
    in.focusClass = focusClass;
    in.activeTitle = activeTitle;
    in.shift = o.shift;
    in.ctrl = o.ctrl;
    in.alt = o.alt;
    in.idPointerWindow = (uintptr_t)pointer.hwnd;
    in.tick = GetTickCount();

    WheelAction a = DecideWheelAction(in, carry);
    switch (a.nKind) {
    case WA_NONE:
        break;
    case WA_ARROWKEY: {
        BYTE vk = a.fDown ? VK_DOWN : VK_UP;
        for (int i = 0; i < a.nCount; ++i) {
            keybd_event(vk, vk, 0, 0);
            keybd_event(vk, vk, KEYEVENTF_KEYUP, 0);
        }
        break;
    }
    case WA_SCROLL:
        // A message that only adds to the remainder has nothing to deliver;
        // a setting of 0 lines still ends with the closing move.
        if (a.nCount == 0 && in.linesPerNotch != 0)
            break;
        NotchScroll scroll = {(UINT)(horizontal ? WM_HSCROLL : WM_VSCROLL), a.nCount, a.nCode, o.lParam};
        if (sendScroll)
            sendScroll(pointer, scroll, pfSkipWordWindow, pContext);
        else
            DeliverScroll(pointer, SCROLL_WHEEL, scroll.nCount, scroll.uMsg, scroll.nCode, scroll.lParamMove,
                          pfSkipWordWindow);
        break;
    }
}

void ServeNotch(const NotchOrigin& o, bool fAdjusting, HWND hwndController, WheelCarry* carry,
                int32_t* pfSkipWordWindow, NotchScrollFn sendScroll, void* pContext)
{
    // Each fact once per notch: the decisions and the delivery share them.
    // The pointer is where the system recorded it for this message: where
    // the wheel turned, and no request to the display for it.
    PointerFacts pointer;
    GatherPointerFacts(&pointer, &o.pt);
    if (fAdjusting) {
        CaptureClassForAdjustDialog(hwndController, pointer.szClass);
        return;
    }
    // Real wheel input mostly goes to the window under the pointer.
    char szFocusClass[TEXT_LIMIT];
    const char* focusClass = pointer.szClass;
    if (o.hwndFocus != pointer.hwnd) {
        ReadClassName(o.hwndFocus, szFocusClass);
        focusClass = szFocusClass;
    }
    char szTitle[TEXT_LIMIT];
    ReadWindowTitle(o.hwndActive, szTitle);
    ActOnWheel(o, focusClass, szTitle, pointer, carry, pfSkipWordWindow, sendScroll, pContext);
}
