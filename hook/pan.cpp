// Middle-button pan: the pointer's offset from the anchor picks a direction;
// while it rests outside the dead zone a one-shot thread timer wakes the
// panning thread for each step at a fixed pace. Between steps the queue runs
// empty, so the thread sleeps and the platform delivers the button-up.
#include "hook_internal.h"
#include "settings_rules.h"

void ForgetPanCursors()
{
    ZeroMemory(g_state.ahPanCursor, sizeof(g_state.ahPanCursor));
}

static int PanCursorSlot(LONG idCursor)
{
    if (idCursor == IDCUR_PAN)
        return 0;
    if (idCursor >= IDCUR_PAN_N && idCursor <= IDCUR_PAN_NW)
        return 1 + (idCursor - IDCUR_PAN_N);
    return -1;
}

HCURSOR PanCursor(LONG idCursor)
{
    int i = PanCursorSlot(idCursor);
    if (i < 0)
        return (HCURSOR)AskController(UM_GETCURSOR, (WPARAM)idCursor);
    if (!g_state.ahPanCursor[i])
        g_state.ahPanCursor[i] = (HCURSOR)AskController(UM_GETCURSOR, (WPARAM)idCursor);
    return g_state.ahPanCursor[i];
}

static void ShowPanCursor(LONG idCursor)
{
    SetCursor(PanCursor(idCursor));
}

// --- the wake-up timer of the panning thread ----------------------------
// A thread timer without a procedure: nothing calls into the library when
// it fires, so a timer that survives the library costs a WM_TIMER, never a
// crash. It is killed at every wake-up and armed again only while the pan
// needs the next one.

static PanTimerSlot* ThisThreadsPanTimer(bool fClaim)
{
    int i = FindPanTimerSlot(g_state.aPanTimer, GetCurrentThreadId(), fClaim);
    return i < 0 ? NULL : &g_state.aPanTimer[i];
}

static void KillPanTimer()
{
    PanTimerSlot* t = ThisThreadsPanTimer(false);
    if (!t)
        return;
    if (t->idTimer)
        KillTimer(NULL, t->idTimer);
    t->idTimer = 0;
    t->idThread = 0;
}

static void ArmPanTimer(UINT msWait, bool fAfresh)
{
    PanTimerSlot* t = ThisThreadsPanTimer(true);
    if (!t)
        return;  // every slot taken: this thread steps on real moves only
    if (t->idTimer && !fAfresh)
        return;
    if (t->idTimer)
        KillTimer(NULL, t->idTimer);
    t->idTimer = SetTimer(NULL, 0, msWait, NULL);
    if (!t->idTimer)
        t->idThread = 0;
}

void ForgetPanTimer(bool fKill)
{
    if (fKill) {
        KillPanTimer();
        return;
    }
    // The thread is ending and its timers with it.
    PanTimerSlot* t = ThisThreadsPanTimer(false);
    if (t) {
        t->idTimer = 0;
        t->idThread = 0;
    }
}

static void EndPan()
{
    g_state.fPanning = 0;
    KillPanTimer();
}

// A button-up already waiting: the step would scroll past the point where
// the user let go. Under Wine this look also makes the thread read its
// pending X input at once, which a thread kept busy would otherwise do only
// when its queue runs empty.
static bool ReleasePending()
{
    MSG m;
    return PeekMessageA(&m, NULL, WM_MBUTTONUP, WM_MBUTTONUP, PM_NOREMOVE | PM_NOYIELD) != 0;
}

// A wake-up steps only where a move would have reached this thread: the
// window of this thread under the pointer, or the capture window. Over
// another program's window (or none) the pan waits for a real move here.
static HWND MoveWindowHere(POINT pt)
{
    HWND hwnd = GetCapture();
    if (hwnd)
        return hwnd;
    hwnd = WindowFromPoint(pt);
    return hwnd && GetWindowThreadProcessId(hwnd, NULL) == GetCurrentThreadId() ? hwnd : NULL;
}

// One step at the pointer's position: cursor at once, requests when the
// cadence says one is due, and the wake-up for the next.
static void PanAt(POINT pt, LPARAM lParamMove, bool fMove)
{
    PanStep s = ClassifyPanOffset(pt.x - g_state.ptPanAnchor.x, pt.y - g_state.ptPanAnchor.y);
    g_state.idPanCursor = s.idCursor;
    bool fOutside = s.idCursor != IDCUR_PAN;
    bool fStep = PanStepDue(&g_state.panCadence, GetTickCount(), fOutside);
    if (fStep && ReleasePending()) {
        KillPanTimer();
        return;
    }
    if (fStep) {
        PointerFacts pointer;
        GatherPointerFacts(&pointer, NULL);
        DeliverPanStep(pointer, s, lParamMove, &g_state.fSkipWordWindow);
    }
    // A request may have run a loop of its own in which the pan ended.
    if (fOutside && g_state.fPanning)
        ArmPanTimer(PanStepWait(&g_state.panCadence, GetTickCount()), fStep);
    else
        KillPanTimer();
    if (fMove || fStep)
        ShowPanCursor(s.idCursor);
}

void HandlePanMove(const MSG* msg)
{
    if (!(msg->wParam & MK_MBUTTON)) {
        EndPan();
        return;
    }
    POINT pt = {0, 0};
    if (!g_state.fPanning) {
        if (!IsClassEnabled(SWITCH_PAN))
            return;
        GetCursorPos(&pt);
        g_state.ptPanAnchor = pt;
        StartPanCadence(&g_state.panCadence);
        // Fresh cursors for every pan: the controller may have been started
        // again since the last one.
        ForgetPanCursors();
        ShowPanCursor(IDCUR_PAN);
        g_state.idPanCursor = IDCUR_PAN;
        g_state.fPanning = 1;
        return;
    }
    GetCursorPos(&pt);
    PanAt(pt, msg->lParam, true);
}

void FilterPanTimer(MSG* msg, bool fRemoved)
{
    if (!IsPanTimerTick(g_state.aPanTimer, GetCurrentThreadId(), msg->message, msg->hwnd == NULL, msg->wParam))
        return;
    msg->message = WM_NULL;
    msg->wParam = 0;
    if (!fRemoved)
        return;
    KillPanTimer();
    if (!g_state.fPanning)
        return;
    // The button went up unseen (retrieved while the hooks were out), or
    // the controller went away and left its hooks (a Windows controller
    // takes them with it): the pan ends, as the next move would end it.
    if (GetKeyState(VK_MBUTTON) >= 0) {
        EndPan();
        return;
    }
    if (g_state.hwndController && !IsWindow(g_state.hwndController)) {
        ForgetController();
        EndPan();
        return;
    }
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    HWND hwnd = MoveWindowHere(pt);
    if (!hwnd)
        return;
    // The closing moves carry the pointer as that window's move would.
    POINT ptClient = pt;
    ScreenToClient(hwnd, &ptClient);
    PanAt(pt, MAKELPARAM(ptClient.x, ptClient.y), false);
}

void HandleMiddleUp(const MSG* msg)
{
    EndPan();
    // Sent, not posted, so it does not come back through the hook.
    SendMessageA(msg->hwnd, WM_MOUSEMOVE, msg->wParam, msg->lParam);
}

void PanCallWndProc(CWPSTRUCT* cwp)
{
    if (cwp->message == WM_SETCURSOR && g_state.fPanning) {
        ShowPanCursor(g_state.idPanCursor);
        if (g_state.nPlatform == PLATFORM_400)
            cwp->message = WM_NULL;
    }
    if (cwp->message == WM_NCHITTEST && g_state.fPanning) {
        ShowPanCursor(g_state.idPanCursor);
        if (g_state.nPlatform == PLATFORM_400)
            cwp->message = WM_NULL;
    }
}
