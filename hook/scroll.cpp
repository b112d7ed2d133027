// Scroll delivery: requests go to the window under the pointer, named as
// coming from the scroll bar found beside its edge.
#include "hook_internal.h"
#include "settings_rules.h"

static void ReadClassName(HWND hwnd, char* buf)
{
    buf[0] = 0;
    if (hwnd && !GetClassNameA(hwnd, buf, TEXT_LIMIT))
        buf[0] = 0;
    buf[TEXT_LIMIT - 1] = 0;
}

static HWND ScrollBarAt(Point32 p, char* scratch)
{
    POINT pt = {p.x, p.y};
    HWND hwnd = WindowFromPoint(pt);
    if (!hwnd)
        return NULL;
    ReadClassName(hwnd, scratch);
    return TextEquals(scratch, "ScrollBar") ? hwnd : NULL;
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

void SendScroll(int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove)
{
    char szClass[TEXT_LIMIT];
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    HWND hwndTarget = WindowFromPoint(pt);

    HWND hwndParent = hwndTarget ? GetParent(hwndTarget) : NULL;
    HWND hwndGrand = hwndParent ? GetParent(hwndParent) : NULL;
    ReadClassName(hwndGrand, szClass);
    if (IsShellGrandparent(szClass))
        return;

    RECT rc = {0, 0, 0, 0};
    if (hwndTarget)
        GetWindowRect(hwndTarget, &rc);
    Point32 pointer = {pt.x, pt.y};
    Rect32 target = {rc.left, rc.top, rc.right, rc.bottom};
    HWND hwndBar = ScrollBarAt(ProbePoint(uMsg, pointer, target, PROBE_OFFSET), szClass);
    if (!hwndBar)
        hwndBar = ScrollBarAt(ProbePoint(uMsg, pointer, target, -PROBE_OFFSET), szClass);

    ReadClassName(hwndTarget, szClass);
    switch (ApplyWordAlternation(szClass, &g_state.fSkipWordWindow)) {
    case ALT_DROP:
        return;
    case ALT_TO_PARENT:
        hwndTarget = GetParent(hwndTarget);
        break;
    case ALT_NOT_WORD:
        break;
    }
    if (IsMdiClass(szClass))
        return;
    if (nMode == SCROLL_WHEEL) {
        if (!IsClassEnabled(SWITCH_SCROLL))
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
