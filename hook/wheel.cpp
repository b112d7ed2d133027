// The library's side of a wheel message: the notch's facts as its own
// thread knows them, served by the core (core/wheel.h). Over a class with
// no stored switch the requests wait until the application has handled the
// wheel message itself: a window that scrolled by itself gets none.
#include "hook_internal.h"

#include "delivery.h"
#include "wheel.h"

// What each class of this process does with the wheel, learned by watching.
static ClassMemory s_classes;

bool IsWatchMarker(const MSG* msg)
{
    return msg->message == WM_NULL && !msg->hwnd && msg->wParam == (WPARAM)WATCH_MARKER;
}

static ScrollReading ReadBar(HWND hwnd, int nBar)
{
    ScrollReading r = {false, 0, 0, 0, 0};
    SCROLLINFO si;
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (hwnd && GetScrollInfo(hwnd, nBar, &si)) {
        r.fValid = true;
        r.nMin = si.nMin;
        r.nMax = si.nMax;
        r.nPage = (int32_t)si.nPage;
        r.nPos = si.nPos;
    }
    return r;
}

// The target's own bar when its style shows one, and the scroll-bar control
// the requests name when this thread owns it: a control of another thread
// would be asked by a message that could wait on that thread.
static void ReadView(HWND hwndTarget, HWND hwndBar, UINT uMsg, ScrollView* v)
{
    bool vertical = uMsg == WM_VSCROLL;
    LONG style = GetWindowLongA(hwndTarget, GWL_STYLE);
    v->own.fValid = false;
    if (style & (vertical ? WS_VSCROLL : WS_HSCROLL))
        v->own = ReadBar(hwndTarget, vertical ? SB_VERT : SB_HORZ);
    v->bar.fValid = false;
    if (hwndBar && GetWindowThreadProcessId(hwndBar, NULL) == GetCurrentThreadId())
        v->bar = ReadBar(hwndBar, SB_CTL);
}

static bool Increases(int nCode)
{
    // SB_LINEDOWN, SB_PAGEDOWN and their horizontal twins move toward the end.
    return (nCode & 1) != 0;
}

// The requests, and where they left the window for the next notch's look.
static void SendAndNote(WatchState* w, const ScrollPlan& plan, UINT uMsg, int nCount, int nCode, LPARAM lParamMove)
{
    SendScrollRequests(plan, uMsg, nCount, nCode, lParamMove);
    if (!w)
        return;
    w->last.idWindow = (uintptr_t)plan.hwndTarget;
    w->last.fVertical = uMsg == WM_VSCROLL;
    w->last.fIncrease = Increases(nCode);
    ReadView(plan.hwndTarget, plan.hwndBar, uMsg, &w->last.after);
    w->last.dwTick = GetTickCount();
}

volatile LONG g_nHeldNotches;

static void SetHeld(WatchState* w, bool fHeld)
{
    if (w->fPending == fHeld)
        return;
    w->fPending = fHeld;
    if (fHeld)
        InterlockedIncrement((LONG*)&g_nHeldNotches);
    else
        InterlockedDecrement((LONG*)&g_nHeldNotches);
}

static bool IsHeldWheelMessage(const PendingNotch& p, const MSG* msg)
{
    return msg->message == p.uWheel && msg->hwnd == p.hwndWheel && msg->wParam == p.wParamWheel &&
           msg->time == p.dwTimeWheel;
}

static void DecideHeld(WatchState* w)
{
    SetHeld(w, false);
    const PendingNotch& p = w->pending;
    ScrollView after;
    ReadView(p.hwndTarget, p.hwndBar, p.uMsg, &after);
    if (HasMoved(p.before, after)) {
        RememberClass(&s_classes, p.hash, ANSWER_SCROLLS_ITSELF);
        return;
    }
    RememberClass(&s_classes, p.hash, ANSWER_NEEDS_REQUESTS);
    // The application may have destroyed it meanwhile.
    if (!IsWindow(p.hwndTarget))
        return;
    ScrollPlan plan = {p.hwndTarget, p.hwndBar, CLASS_SWITCH_NONE};
    SendAndNote(w, plan, p.uMsg, p.nCount, p.nCode, p.lParamMove);
}

void LookAgain(const MSG* msg)
{
    WatchState* w = ThisThreadWatch(false);
    if (!w || !w->fPending)
        return;
    if (IsWatchMarker(msg) ? msg->lParam != (LPARAM)w->pending.nSeq : IsHeldWheelMessage(w->pending, msg))
        return;
    DecideHeld(w);
}

void ForgetWatch()
{
    WatchState* w = ThisThreadWatch(false);
    if (!w)
        return;
    // The thread will retrieve nothing any more: what was held back is
    // dropped, as the wheel message's own thread is gone.
    SetHeld(w, false);
    ReleaseThisThreadWatch();
}

static void SendWheelScroll(const PointerFacts& pointer, const NotchScroll& s, int32_t* pfSkipWordWindow)
{
    WatchState* w = ThisThreadWatch(false);
    // An earlier notch still held back is decided first.
    if (w && w->fPending)
        DecideHeld(w);
    ScrollPlan plan;
    if (!PlanScroll(pointer, SCROLL_WHEEL, s.uMsg, pfSkipWordWindow, &plan))
        return;
    // A stored switch rules; a window of another thread never saw the
    // wheel message; a redirected target (the "OpusWwd" parent) and a
    // notch of no requests are as they always were.
    if (plan.nSwitch != CLASS_SWITCH_NONE || plan.hwndTarget != pointer.hwnd || s.nCount <= 0 ||
        GetWindowThreadProcessId(plan.hwndTarget, NULL) != GetCurrentThreadId()) {
        SendScrollRequests(plan, s.uMsg, s.nCount, s.nCode, s.lParamMove);
        return;
    }
    NotchWatchFacts f;
    uint64_t hash = HashClassName(pointer.szClass);
    f.known = RecallClass(&s_classes, hash);
    if (f.known == ANSWER_SCROLLS_ITSELF)
        return;
    bool fIncrease = Increases(s.nCode);
    ScrollView before;
    ReadView(plan.hwndTarget, plan.hwndBar, s.uMsg, &before);
    f.fReadable = IsReadable(before);
    f.fCanMove = CanMove(before, fIncrease);
    f.fMovedPastRequests = w && ShowsSmoothScroller(w->last, (uintptr_t)plan.hwndTarget, s.uMsg == WM_VSCROLL,
                                                    before, GetTickCount());
    switch (DecideNotchTiming(f)) {
    case NOTCH_NOTHING:
        return;
    case NOTCH_LEARN_NOTHING:
        RememberClass(&s_classes, hash, ANSWER_SCROLLS_ITSELF);
        return;
    case NOTCH_AT_ONCE:
        SendAndNote(f.fReadable ? w : NULL, plan, s.uMsg, s.nCount, s.nCode, s.lParamMove);
        return;
    case NOTCH_WATCH:
        break;
    }
    if (!w)
        w = ThisThreadWatch(true);
    // No slot left, or the queue will not take the marker: as always.
    if (w) {
        PendingNotch& p = w->pending;
        p.nSeq = ++w->nSeq;
        p.hwndTarget = plan.hwndTarget;
        p.hwndBar = plan.hwndBar;
        p.uMsg = s.uMsg;
        p.nCount = s.nCount;
        p.nCode = s.nCode;
        p.lParamMove = s.lParamMove;
        p.before = before;
        p.hash = hash;
        p.hwndWheel = NULL;
        p.uWheel = 0;
        if (PostThreadMessageA(GetCurrentThreadId(), WM_NULL, (WPARAM)WATCH_MARKER, (LPARAM)p.nSeq)) {
            SetHeld(w, true);
            return;
        }
    }
    SendAndNote(w, plan, s.uMsg, s.nCount, s.nCode, s.lParamMove);
}

void TranslateWheel(const MSG* msg)
{
    BYTE abKeyState[256];
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));
    NotchOrigin o;
    o.platform = CachedPlatform();
    o.message = msg->message;
    o.wParam = msg->wParam;
    o.lParam = msg->lParam;
    o.pt = msg->pt;
    o.uWheelMsg = g_state.uWheelMsg;
    o.hwndFocus = msg->hwnd;
    o.hwndActive = GetActiveWindow();
    o.shift = KeyDown(abKeyState, VK_SHIFT);
    o.ctrl = KeyDown(abKeyState, VK_CONTROL);
    o.alt = KeyDown(abKeyState, VK_MENU);
    bool fAdjusting = LOWORD(AskController(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) != 0;
    ServeNotch(o, fAdjusting, g_state.hwndController, &g_state.wheelCarry, &g_state.fSkipWordWindow,
               SendWheelScroll);
    // A notch held back now is this message's: earlier ones were decided
    // when it was retrieved.
    WatchState* w = ThisThreadWatch(false);
    if (w && w->fPending) {
        PendingNotch& p = w->pending;
        p.hwndWheel = msg->hwnd;
        p.uWheel = msg->message;
        p.wParamWheel = msg->wParam;
        p.dwTimeWheel = msg->time;
    }
}
