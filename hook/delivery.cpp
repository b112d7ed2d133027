// Scroll delivery and the platform side of one wheel message: requests go to
// the window under the pointer, named as coming from the scroll bar found
// beside its edge. Nothing here keeps state of its own.
#include "delivery.h"
#include "settings_rules.h"

static void ReadClassName(HWND hwnd, char* buf)
{
    buf[0] = 0;
    if (hwnd && !GetClassNameA(hwnd, buf, TEXT_LIMIT))
        buf[0] = 0;
    buf[TEXT_LIMIT - 1] = 0;
}

void GatherPointerFacts(PointerFacts* facts, const POINT* ptAt)
{
    facts->pt.x = facts->pt.y = 0;
    if (ptAt)
        facts->pt = *ptAt;
    else
        GetCursorPos(&facts->pt);
    facts->hwnd = WindowFromPoint(facts->pt);
    ReadClassName(facts->hwnd, facts->szClass);
}

int ReadRegDefault(HKEY hive, LPCSTR subkey, LPSTR buf, DWORD cb)
{
    if (!buf || cb == 0)
        return 0;
    buf[0] = 0;
    if (!subkey)
        return 0;
    HKEY hk;
    if (RegOpenKeyExA(hive, subkey, 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_SZ;
    DWORD cbGot = cb;
    LONG rc = RegQueryValueExA(hk, "", NULL, &type, (BYTE*)buf, &cbGot);
    RegCloseKey(hk);
    // The registry does not promise a terminator: a value must fit with one,
    // and one that does not fit (content undefined) counts as empty.
    if (rc != ERROR_SUCCESS || cbGot > cb) {
        buf[0] = 0;
    } else if (cbGot < cb) {
        buf[cbGot] = 0;
    } else if (buf[cb - 1] != 0) {
        buf[0] = 0;
    }
    return buf[0] != 0;
}

int IsClassSwitchOn(int kind, const char* className)
{
    char szKey[TEXT_LIMIT];
    char szValue[TEXT_LIMIT];
    FormatClassKey(kind, className, szKey, sizeof(szKey));
    ReadRegDefault(HKEY_CURRENT_USER, szKey, szValue, sizeof(szValue));
    return IsSwitchOffText(szValue) ? 0 : 1;
}

// The wheel driver's window answers at once or not at all; a stopped one
// must not hold every notch.
enum { DRIVER_TIMEOUT_MS = 250 };

int ReadWheelUnits(LONG platform, bool horizontal)
{
    if (platform == PLATFORM_95) {
        UINT uQuery = RegisterWindowMessageA(MSH_SCROLL_LINES_NAME);
        HWND hwndDriver = FindWindowA(MOUSEZ_CLASS, MOUSEZ_TITLE);
        if (!hwndDriver || !uQuery)
            return 0;
        DWORD_PTR lines = 0;
        if (!SendMessageTimeoutA(hwndDriver, uQuery, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, DRIVER_TIMEOUT_MS,
                                 &lines))
            return 0;
        return (int)(INT32)(DWORD)lines;
    }
    HKEY hk;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return DEFAULT_WHEEL_LINES;
    char buf[128];
    DWORD cb = sizeof(buf);
    DWORD type = 0;
    LONG rc = RegQueryValueExA(hk, horizontal ? "WheelScrollChars" : "WheelScrollLines", NULL, &type, (BYTE*)buf,
                               &cb);
    RegCloseKey(hk);
    // Missing, unreadable or too long for the buffer: the system default.
    if (rc != ERROR_SUCCESS || cb > sizeof(buf))
        return DEFAULT_WHEEL_LINES;
    return ParseWheelScrollLines(buf, cb);
}

// The window at a probe point if it is a "ScrollBar". Most probes land on
// the target itself, whose class is known already.
static HWND ScrollBarAt(Point32 p, const PointerFacts& pointer, char* scratch)
{
    POINT pt = {p.x, p.y};
    HWND hwnd = WindowFromPoint(pt);
    if (!hwnd)
        return NULL;
    const char* cls = pointer.szClass;
    if (hwnd != pointer.hwnd) {
        ReadClassName(hwnd, scratch);
        cls = scratch;
    }
    return TextEquals(cls, "ScrollBar") ? hwnd : NULL;
}

// The window under the pointer may belong to a thread that has stopped
// answering; waiting for it would freeze the application that turned the
// wheel. Each request waits a bounded time, and the delivery is given up at
// the first one not answered.
enum { SCROLL_TIMEOUT_MS = 500 };

static bool Deliver(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(hwnd, uMsg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, SCROLL_TIMEOUT_MS,
                               &result) != 0;
}

void DeliverScroll(const PointerFacts& pointer, int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove,
                   int32_t* pfSkipWordWindow)
{
    char szScratch[TEXT_LIMIT];
    HWND hwndTarget = pointer.hwnd;
    HWND hwndParent = hwndTarget ? GetParent(hwndTarget) : NULL;
    HWND hwndGrand = hwndParent ? GetParent(hwndParent) : NULL;
    ReadClassName(hwndGrand, szScratch);
    if (IsShellGrandparent(szScratch))
        return;

    RECT rc = {0, 0, 0, 0};
    if (hwndTarget)
        GetWindowRect(hwndTarget, &rc);
    Point32 at = {pointer.pt.x, pointer.pt.y};
    Rect32 target = {rc.left, rc.top, rc.right, rc.bottom};
    HWND hwndBar = ScrollBarAt(ProbePoint(uMsg, at, target, PROBE_OFFSET), pointer, szScratch);
    if (!hwndBar)
        hwndBar = ScrollBarAt(ProbePoint(uMsg, at, target, -PROBE_OFFSET), pointer, szScratch);

    switch (ApplyWordAlternation(pointer.szClass, pfSkipWordWindow)) {
    case ALT_DROP:
        return;
    case ALT_TO_PARENT:
        hwndTarget = hwndParent;
        break;
    case ALT_NOT_WORD:
        break;
    }
    if (IsMdiClass(pointer.szClass))
        return;
    if (nMode == SCROLL_WHEEL) {
        // Nothing under the pointer: on, as the pan switch treats that case.
        if (pointer.hwnd && !IsClassSwitchOn(SWITCH_SCROLL, pointer.szClass))
            return;
    } else if (nMode != SCROLL_PAN) {
        return;
    }
    // Nothing under the pointer: nobody to deliver to.
    if (!hwndTarget)
        return;

    for (int i = 0; i < nCount; ++i) {
        if (!Deliver(hwndTarget, uMsg, (WPARAM)nCode, (LPARAM)hwndBar) ||
            !Deliver(hwndTarget, uMsg, SB_ENDSCROLL, (LPARAM)hwndBar))
            return;
    }
    Deliver(hwndTarget, WM_MOUSEMOVE, 0, lParamMove);
}

void DeliverPanStep(const PointerFacts& pointer, const PanStep& step, LPARAM lParamMove, int32_t* pfSkipWordWindow)
{
    if (step.hStep)
        DeliverScroll(pointer, SCROLL_PAN, step.hCount, WM_HSCROLL, step.hStep > 0 ? SB_LINERIGHT : SB_LINELEFT,
                      lParamMove, pfSkipWordWindow);
    if (step.vStep)
        DeliverScroll(pointer, SCROLL_PAN, step.vCount, WM_VSCROLL, step.vStep > 0 ? SB_LINEDOWN : SB_LINEUP,
                      lParamMove, pfSkipWordWindow);
}

MiddlePressOutcome ActOnMiddlePress(bool shift, bool ctrl, bool alt, const PointerFacts& pointer)
{
    MiddlePressOutcome out = {LAUNCH_NONE, false};
    MiddleClickAction a = ChooseMiddleClickAction(shift, ctrl, alt);
    if (a.launchCode != LAUNCH_NONE) {
        out.launchCode = a.launchCode;
        return out;
    }
    if (a.consultDoubleClick) {
        char szText[TEXT_LIMIT];
        ReadRegDefault(HKEY_CURRENT_USER, ROLVIK_KEY_DOUBLECLICK, szText, sizeof(szText));
        if (IsDoubleClickOnText(szText)) {
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        }
    }
    // Nothing under the pointer: on, as scroll delivery treats that case.
    out.fShowPanCursor = a.consultPanSwitch && (!pointer.hwnd || IsClassSwitchOn(SWITCH_PAN, pointer.szClass));
    return out;
}

void ActOnWheel(const WheelMessageFacts& message, const PointerFacts& pointer, WheelCarry* carry,
                int32_t* pfSkipWordWindow)
{
    bool horizontal = message.message == MSG_MOUSEHWHEEL;
    WheelInput in;
    in.platform = message.platform;
    in.message = message.message;
    in.wParam = message.wParam;
    in.uWheelMsg = message.uWheelMsg;
    in.linesPerNotch = ReadWheelUnits(message.platform, horizontal);
    in.focusClass = message.focusClass;
    in.activeTitle = message.activeTitle;
    in.shift = message.shift;
    in.ctrl = message.ctrl;
    in.alt = message.alt;
    in.idPointerWindow = (uintptr_t)pointer.hwnd;
    in.tick = GetTickCount();

    WheelAction a = DecideWheelAction(in, carry);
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
        // A message that only adds to the remainder has nothing to deliver;
        // a setting of 0 lines still ends with the closing move.
        if (a.nCount == 0 && in.linesPerNotch != 0)
            break;
        DeliverScroll(pointer, SCROLL_WHEEL, a.nCount, horizontal ? WM_HSCROLL : WM_VSCROLL, a.nCode,
                      message.lParam, pfSkipWordWindow);
        break;
    }
}
