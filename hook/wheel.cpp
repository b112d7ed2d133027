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

volatile LONG g_nHeldNotches;

static void SetOpen(WatchState* w, bool fOpen)
{
    if (!fOpen && w->idWakeTimer) {
        KillTimer(NULL, w->idWakeTimer);
        w->idWakeTimer = 0;
    }
    if (w->fPending == fOpen)
        return;
    w->fPending = fOpen;
    if (fOpen)
        InterlockedIncrement((LONG*)&g_nHeldNotches);
    else
        InterlockedDecrement((LONG*)&g_nHeldNotches);
}

static bool IsHeldWheelMessage(const NotchLook& p, const MSG* msg)
{
    return msg->message == p.uWheel && msg->hwnd == p.hwndWheel && msg->wParam == p.wParamWheel &&
           msg->time == p.dwTimeWheel;
}

// The application has returned from the wheel message when the hook runs
// no deeper in the thread's stack than it ran for the wheel message: a
// retrieval inside its handler (a loop of its own, a modal helper) runs on
// top of DispatchMessage's frames and the handler's. The slack allows for
// the same loop retrieving through another call (PeekMessage, say).
enum { NEST_SLACK = 64 * sizeof(void*) };

static bool HasReturned(const NotchLook& p, uintptr_t nStackMark)
{
    return nStackMark + NEST_SLACK >= p.nStackMark;
}

static void Learn(const NotchLook& p, bool fScrolledItself)
{
    ClassAnswer now = LearnFromNotch(p.prior, fScrolledItself);
    if (!p.fUntaught && now != p.prior)
        RememberClass(&s_classes, p.hash, p.scroll.uMsg == WM_VSCROLL ? WHEEL_AXIS_VERTICAL : WHEEL_AXIS_HORIZONTAL, now);
}

static void SendHeld(NotchLook& p)
{
    SendScrollRequests(p.plan, p.scroll.uMsg, p.scroll.nCount, p.scroll.nCode, p.scroll.lParamMove);
    ReadView(p.plan.hwndTarget, p.plan.hwndBar, p.scroll.uMsg, &p.after);
    p.fSent = true;
}

// One look at an open notch. fReturned: the application has returned from
// the wheel message; fEnd: the look must end now (the next notch).
static void StepLook(WatchState* w, bool fReturned, bool fEnd)
{
    NotchLook& p = w->pending;
    // Destroyed or hidden meanwhile: it shows nothing, and gets nothing.
    if (!IsWindowVisible(p.plan.hwndTarget)) {
        SetOpen(w, false);
        return;
    }
    ScrollView now;
    ReadView(p.plan.hwndTarget, p.plan.hwndBar, p.scroll.uMsg, &now);
    bool fIncrease = Increases(p.scroll.nCode);
    if (!p.fTrailing) {
        if (!fReturned) {
            if (!fEnd)
                return;
            p.fUntaught = true;
        }
        // Whatever moved it since the wheel message's retrieval was the
        // application's handling of it; with requests sent already, only a
        // move past where they left it.
        if (p.fSent ? MovedFurther(p.after, now, fIncrease) : HasMoved(p.after, now)) {
            Learn(p, true);
            SetOpen(w, false);
            return;
        }
        if (p.fRequestsDue)
            SendHeld(p);
        p.fTrailing = true;
        p.dwUntil = GetTickCount() + SMOOTH_LOOK_MS;
        if (p.prior == ANSWER_UNSURE)
            p.fUntaught = true;
    }
    if (p.fUntaught) {
        SetOpen(w, false);
        return;
    }
    // A smooth scroller moves on after the look, past what the requests
    // account for, with no other input to explain it.
    bool fMoved = MovedFurther(p.after, now, fIncrease);
    if (fMoved || fEnd || (LONG)(GetTickCount() - p.dwUntil) >= 0) {
        Learn(p, fMoved);
        SetOpen(w, false);
    }
}

enum { WAKE_MS = 20 };

void LookAgain(MSG* msg, uintptr_t nStackMark)
{
    WatchState* w = ThisThreadWatch(false);
    if (!w || !w->fPending)
        return;
    if (msg->message == WM_TIMER && !msg->hwnd && w->idWakeTimer && msg->wParam == w->idWakeTimer) {
        msg->message = WM_NULL;
        msg->wParam = 0;
    }
    NotchLook& p = w->pending;
    if (IsWatchMarker(msg) ? msg->lParam != (LPARAM)p.nSeq : IsHeldWheelMessage(p, msg))
        return;
    if (IsOtherInput(msg->message, msg->wParam))
        p.fUntaught = true;
    bool fReturned = HasReturned(p, nStackMark);
    if (!fReturned && IsWatchMarker(msg) && !w->idWakeTimer)
        w->idWakeTimer = SetTimer(NULL, 0, WAKE_MS, NULL);
    StepLook(w, fReturned, false);
}

void ForgetWatch()
{
    WatchState* w = ThisThreadWatch(false);
    if (!w)
        return;
    // The thread will retrieve nothing any more: what was held back is
    // dropped, as the wheel message's own thread is gone.
    SetOpen(w, false);
    ReleaseThisThreadWatch();
}

// Set by the thread serving a notch and read within the same call: only
// the thread with the input gets wheel messages.
static uintptr_t s_nWheelStackMark;
static bool s_fWheelKeys;  // Shift, Ctrl or Alt held

static void SendWheelScroll(const PointerFacts& pointer, const NotchScroll& s, int32_t* pfSkipWordWindow)
{
    WatchState* w = ThisThreadWatch(false);
    // An earlier notch's look ends first.
    if (w && w->fPending)
        StepLook(w, HasReturned(w->pending, s_nWheelStackMark), true);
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
    uint64_t hash = HashClassName(pointer.szClass);
    ClassAnswer known =
        RecallClass(&s_classes, hash, s.uMsg == WM_VSCROLL ? WHEEL_AXIS_VERTICAL : WHEEL_AXIS_HORIZONTAL);
    // Only a plain notch retrieved for the window itself shows what it does
    // with the wheel (where the wheel goes to the focus, another window got it).
    const MSG* msg = RoutingMessage();
    bool fTeaches = msg && msg->hwnd == plan.hwndTarget &&
                    IsPlainNotch(msg->message, msg->wParam, g_state.uWheelMsg, s_fWheelKeys);
    ScrollView before;
    before.own.fValid = before.bar.fValid = false;
    if (NeedsView(known, fTeaches))
        ReadView(plan.hwndTarget, plan.hwndBar, s.uMsg, &before);
    NotchTiming t = DecideNotchTiming(known, fTeaches, CanMove(before, Increases(s.nCode)));
    if (t == NOTCH_NOTHING)
        return;
    if (t != NOTCH_AT_ONCE && !w)
        w = ThisThreadWatch(true);
    // No slot left: as the class is known, or as always.
    if (t == NOTCH_AT_ONCE || !w) {
        if (t != NOTCH_NOTHING_LOOK)
            SendScrollRequests(plan, s.uMsg, s.nCount, s.nCode, s.lParamMove);
        return;
    }
    NotchLook& p = w->pending;
    ZeroMemory(&p, sizeof(p));
    p.nSeq = ++w->nSeq;
    p.plan = plan;
    p.scroll = s;
    p.after = before;
    p.hash = hash;
    p.prior = known;
    p.fRequestsDue = t == NOTCH_WATCH;
    p.hwndWheel = msg->hwnd;
    p.uWheel = msg->message;
    p.wParamWheel = msg->wParam;
    p.dwTimeWheel = msg->time;
    p.nStackMark = s_nWheelStackMark;
    if (t == NOTCH_AT_ONCE_LOOK)
        SendHeld(p);
    if (PostThreadMessageA(GetCurrentThreadId(), WM_NULL, (WPARAM)WATCH_MARKER, (LPARAM)p.nSeq)) {
        SetOpen(w, true);
        return;
    }
    // The queue will not take the marker: as always.
    if (p.fRequestsDue)
        SendHeld(p);
}

void TranslateWheel(const MSG* msg, uintptr_t nStackMark)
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
    s_nWheelStackMark = nStackMark;
    s_fWheelKeys = o.shift || o.ctrl || o.alt;
    ServeNotch(o, fAdjusting, g_state.hwndController, &g_state.wheelCarry, &g_state.fSkipWordWindow,
               SendWheelScroll);
}
