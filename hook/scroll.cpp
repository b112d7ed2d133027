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
        SendMessageA(hwndTarget, uMsg, (WPARAM)nCode, (LPARAM)hwndBar);
        SendMessageA(hwndTarget, uMsg, SB_ENDSCROLL, (LPARAM)hwndBar);
    }
    SendMessageA(hwndTarget, WM_MOUSEMOVE, 0, lParamMove);
}
