/*
 * Turns a wheel notch or pan step into scroll requests for the window under the pointer, and
 * carries out the local part of a middle press. The pointer facts are gathered once and handed
 * along; PlanScroll decides whether and where to send, and SendScrollRequests sends by that plan.
 * DeliverPanStep runs that pair once per moving axis. The only state carried between deliveries is
 * the caller's flag behind pfSkipWordWindow.
 */
#include "delivery.h"

#include "click_logic.h"
#include "scroll_logic.h"
#include "send.h"
#include "settings.h"
#include "settings_rules.h"
#include "text.h"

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

bool IsPointerClassOn(int kind, const PointerFacts& pointer)
{
    return !pointer.hwnd || IsClassSwitchOn(kind, pointer.szClass);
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
    return SendBounded(hwnd, uMsg, wParam, lParam, SCROLL_TIMEOUT_MS);
}

bool PlanScroll(const PointerFacts& pointer, int nMode, UINT uMsg, int32_t* pfSkipWordWindow, ScrollPlan* plan)
{
    char szScratch[TEXT_LIMIT];
    plan->hwndTarget = plan->hwndBar = NULL;
    plan->nSwitch = CLASS_SWITCH_NONE;
    HWND hwndTarget = pointer.hwnd;
    HWND hwndParent = hwndTarget ? GetParent(hwndTarget) : NULL;
    HWND hwndGrand = hwndParent ? GetParent(hwndParent) : NULL;
    // The shell test looks two levels up from the target. Once it is done, szScratch is free for
    // the two probes below.
    ReadClassName(hwndGrand, szScratch);
    if (IsShellGrandparent(szScratch))
        return false;

    RECT rc = {0, 0, 0, 0};
    if (hwndTarget)
        GetWindowRect(hwndTarget, &rc);
    Point32 at = {pointer.pt.x, pointer.pt.y};
    Rect32 target = {rc.left, rc.top, rc.right, rc.bottom};
    HWND hwndBar = ScrollBarAt(ProbePoint(uMsg, at, target, PROBE_OFFSET), pointer, szScratch);
    // The opposite side is tried only when the first probe finds no bar. If both miss, the
    // requests carry a zero lParam, as those of a window's own standard scroll bar do.
    if (!hwndBar)
        hwndBar = ScrollBarAt(ProbePoint(uMsg, at, target, -PROBE_OFFSET), pointer, szScratch);

    // This comes before the MDI and switch tests, so the alternation may advance even for a
    // delivery they then refuse. ALT_TO_PARENT changes only the target: those tests still judge
    // the class under the pointer.
    switch (ApplyWordAlternation(pointer.szClass, pfSkipWordWindow)) {
    case ALT_DROP:
        return false;
    case ALT_TO_PARENT:
        hwndTarget = hwndParent;
        break;
    case ALT_NOT_WORD:
        break;
    }
    if (IsMdiClass(pointer.szClass))
        return false;
    // A pan passes without a switch lookup, because BeginPan has already checked SWITCH_PAN for
    // the whole pan.
    if (nMode == SCROLL_WHEEL) {
        // Nothing under the pointer counts as on.
        if (pointer.hwnd)
            plan->nSwitch = ReadClassSwitch(SWITCH_SCROLL, pointer.szClass);
        if (plan->nSwitch == CLASS_SWITCH_OFF)
            return false;
    } else if (nMode != SCROLL_PAN) {
        return false;
    }
    // Nothing under the pointer: nobody to deliver to.
    if (!hwndTarget)
        return false;
    plan->hwndTarget = hwndTarget;
    plan->hwndBar = hwndBar;
    return true;
}

void SendScrollRequests(const ScrollPlan& plan, UINT uMsg, int nCount, int nCode, LPARAM lParamMove,
                        bool (*fnStop)(void))
{
    // Each request is paired with its own SB_ENDSCROLL, so a count of 3 sends six messages and
    // then the move. A stop breaks out and still sends that move; a failed delivery returns
    // without it.
    for (int i = 0; i < nCount; ++i) {
        if (i > 0 && fnStop && fnStop())
            break;
        if (!Deliver(plan.hwndTarget, uMsg, (WPARAM)nCode, (LPARAM)plan.hwndBar) ||
            !Deliver(plan.hwndTarget, uMsg, SB_ENDSCROLL, (LPARAM)plan.hwndBar))
            return;
    }
    Deliver(plan.hwndTarget, WM_MOUSEMOVE, 0, lParamMove);
}

void DeliverScroll(const PointerFacts& pointer, int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove,
                   int32_t* pfSkipWordWindow, bool (*fnStop)(void))
{
    ScrollPlan plan;
    if (PlanScroll(pointer, nMode, uMsg, pfSkipWordWindow, &plan))
        SendScrollRequests(plan, uMsg, nCount, nCode, lParamMove, fnStop);
}

void DeliverPanStep(const PointerFacts& pointer, const PanStep& step, int32_t* pfSkipWordWindow,
                    bool (*fnStop)(void))
{
    POINT client = pointer.pt;
    if (pointer.hwnd)
        ScreenToClient(pointer.hwnd, &client);
    LPARAM lParamMove = MAKELPARAM(client.x, client.y);
    if (step.hStep)
        DeliverScroll(pointer, SCROLL_PAN, step.hCount, WM_HSCROLL, step.hStep > 0 ? SB_LINERIGHT : SB_LINELEFT,
                      lParamMove, pfSkipWordWindow, fnStop);
    // The stop is asked here because SendScrollRequests never asks before its first request. A
    // purely vertical step skips the question, PanAt having just asked it.
    if (step.vStep && !(step.hStep && fnStop && fnStop()))
        DeliverScroll(pointer, SCROLL_PAN, step.vCount, WM_VSCROLL, step.vStep > 0 ? SB_LINEDOWN : SB_LINEUP,
                      lParamMove, pfSkipWordWindow, fnStop);
}

MiddlePressOutcome ActOnMiddlePress(bool shift, bool ctrl, bool alt, const PointerFacts& pointer)
{
    MiddlePressOutcome out = {LAUNCH_NONE, false};
    MiddleClickAction a = ChooseMiddleClickAction(shift, ctrl, alt);
    if (a.launchCode != LAUNCH_NONE) {
        out.launchCode = a.launchCode;
        return out;
    }
    // Two down and up pairs in quick succession at the current pointer position make the double
    // click. There is no return afterwards, so the pan cursor is still decided below.
    if (a.consultDoubleClick && IsDoubleClickOn()) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    // With Alt alone, the double click is skipped but the pan switch still counts.
    out.fShowPanCursor = a.consultPanSwitch && IsPointerClassOn(SWITCH_PAN, pointer);
    return out;
}
