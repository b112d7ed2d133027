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

// The look leaves its slot (the slot no longer holds an open look, and
// nothing else touches it while the thread keeps it claimed): its wake-up
// stops with it.
static void TakeOut(WatchState* w)
{
    if (w->look.idWakeTimer)
        KillTimer(NULL, w->look.idWakeTimer);
    w->look.idWakeTimer = 0;
    w->fOpen = false;
    InterlockedDecrement(&g_nHeldNotches);
}

static void PutIn(WatchState* w)
{
    w->fOpen = true;
    InterlockedIncrement(&g_nHeldNotches);
}

static void Close(WatchState* w)
{
    TakeOut(w);
    ReleaseThisThreadWatch();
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

enum { WAKE_MS = 10 };

// One look at an open notch. fReturned: the application has returned from
// the wheel message; fEnd: the look must end now (the next notch).
static void StepLook(WatchState* w, bool fReturned, bool fEnd)
{
    NotchLook& p = w->look;
    // Destroyed or hidden meanwhile: it shows nothing, and gets nothing.
    if (!IsWindowVisible(p.plan.hwndTarget)) {
        Close(w);
        return;
    }
    ScrollView now;
    ReadView(p.plan.hwndTarget, p.plan.hwndBar, p.scroll.uMsg, &now);
    bool fIncrease = Increases(p.scroll.nCode);
    if (!p.fTrailing) {
        bool fLast = fEnd || GetTickCount() - p.dwRetrieved >= HELD_BOUND_MS;
        // With requests sent already, only a move past where they left it.
        HeldStep step = DecideHeldStep(fReturned, fLast,
                                       p.fSent ? MovedFurther(p.after, now, fIncrease) : HasMoved(p.after, now),
                                       !p.fSent && p.prior == ANSWER_SCROLLS_ONCE);
        if (step == HELD_WAIT) {
            if (!p.idWakeTimer)
                p.idWakeTimer = SetTimer(NULL, 0, WAKE_MS, NULL);
            return;
        }
        if (!fReturned)
            p.fUntaught = true;
        if (step == HELD_SCROLLED) {
            Learn(p, true);
            Close(w);
            return;
        }
        // Out of the slot while the requests go, which the application
        // may pump inside: a notch it retrieves there is served on its own
        // (the slot, still claimed, tells it so).
        TakeOut(w);
        if (!p.fSent)
            SendHeld(p);
        p.fTrailing = true;
        p.dwUntil = GetTickCount() + SMOOTH_LOOK_MS;
        if (p.prior == ANSWER_UNSURE)
            p.fUntaught = true;
        PutIn(w);
    }
    if (p.fUntaught) {
        Close(w);
        return;
    }
    // A smooth scroller moves on after the look, past what the requests
    // account for, with no other input to explain it.
    bool fMoved = MovedFurther(p.after, now, fIncrease);
    if (fMoved || fEnd || (LONG)(GetTickCount() - p.dwUntil) >= 0) {
        Learn(p, fMoved);
        Close(w);
    } else if (!p.idWakeTimer) {
        // Woken when its time is up, should the thread retrieve nothing else.
        p.idWakeTimer = SetTimer(NULL, 0, SMOOTH_LOOK_MS, NULL);
    }
}

void LookAgain(MSG* msg, uintptr_t nStackMark)
{
    WatchState* w = ThisThreadWatch(false);
    if (!w || !w->fOpen)
        return;
    NotchLook& p = w->look;
    if (msg->message == WM_TIMER && !msg->hwnd && p.idWakeTimer && msg->wParam == p.idWakeTimer) {
        msg->message = WM_NULL;
        msg->wParam = 0;
    }
    if (IsHeldWheelMessage(p, msg))
        return;
    if (IsOtherInput(msg->message, msg->wParam))
        p.fUntaught = true;
    StepLook(w, HasReturned(p, nStackMark), false);
}

void ForgetWatch()
{
    WatchState* w = ThisThreadWatch(false);
    if (!w)
        return;
    // The thread will retrieve nothing any more: what was held back is
    // dropped, as the wheel message's own thread is gone.
    if (w->fOpen)
        TakeOut(w);
    ReleaseThisThreadWatch();
}

// What one notch's serving needs of its retrieval, passed down with it:
// other threads of the process serve notches at the same time, and a
// handler that pumps may retrieve the next notch inside this one's sends.
struct NotchContext {
    const MSG* msg;
    uintptr_t nStackMark;
    bool fKeys;    // Shift, Ctrl or Alt held
    bool fInside;  // retrieved inside this thread's routing of another message
};

static void SendWheelScroll(const PointerFacts& pointer, const NotchScroll& s, int32_t* pfSkipWordWindow,
                            void* pContext)
{
    const NotchContext& c = *(const NotchContext*)pContext;
    WatchState* w = ThisThreadWatch(false);
    // Inside the sends of a look (its slot claimed, the look out of it) or
    // of another routed message, the window's moves are not its own.
    bool fInside = c.fInside || (w && !w->fOpen);
    // An earlier notch's look ends first.
    if (w && w->fOpen)
        StepLook(w, HasReturned(w->look, c.nStackMark), true);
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
    const MSG* msg = c.msg;
    bool fTeaches = !fInside && msg->hwnd == plan.hwndTarget &&
                    IsPlainNotch(msg->message, msg->wParam, g_state.uWheelMsg, c.fKeys);
    ScrollView before;
    before.own.fValid = before.bar.fValid = false;
    if (NeedsView(known, fTeaches))
        ReadView(plan.hwndTarget, plan.hwndBar, s.uMsg, &before);
    NotchTiming t = DecideNotchTiming(known, fTeaches, CanMove(before, Increases(s.nCode)));
    if (t == NOTCH_NOTHING)
        return;
    w = t == NOTCH_AT_ONCE ? NULL : ThisThreadWatch(true);
    // No slot left: as the class is known, or as always.
    if (!w) {
        if (t != NOTCH_NOTHING_LOOK)
            SendScrollRequests(plan, s.uMsg, s.nCount, s.nCode, s.lParamMove);
        return;
    }
    NotchLook& p = w->look;
    ZeroMemory(&p, sizeof(p));
    p.plan = plan;
    p.scroll = s;
    p.after = before;
    p.hash = hash;
    p.prior = known;
    p.hwndWheel = msg->hwnd;
    p.uWheel = msg->message;
    p.wParamWheel = msg->wParam;
    p.dwTimeWheel = msg->time;
    p.nStackMark = c.nStackMark;
    p.dwRetrieved = GetTickCount();
    // Sent with the slot claimed and the look not open in it yet.
    if (t == NOTCH_AT_ONCE_LOOK)
        SendHeld(p);
    PutIn(w);
    // The queue that will not take it still holds what comes next.
    PostThreadMessageA(GetCurrentThreadId(), WM_NULL, (WPARAM)WATCH_MARKER, 0);
}

void TranslateWheel(const MSG* msg, uintptr_t nStackMark, bool fInside)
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
    NotchContext c = {msg, nStackMark, o.shift || o.ctrl || o.alt, fInside};
    ServeNotch(o, fAdjusting, g_state.hwndController, &g_state.wheelCarry, &g_state.fSkipWordWindow,
               SendWheelScroll, &c);
}
