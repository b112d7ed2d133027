// The library's side of the middle-button pan: the pan object of this
// thread (core/pan.h) woken by a thread timer, and the pan cursors
// held while it runs. Between steps the queue runs empty, so the thread
// sleeps and the platform delivers the button-up.
#include "hook_internal.h"

#include "delivery.h"
#include "pan.h"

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

static void KillPanTimer()
{
    PanSlot* t = ThisThreadPan(false);
    if (t && t->idPanTimer) {
        KillTimer(NULL, t->idPanTimer);
        t->idPanTimer = 0;
    }
}

static void ArmPanTimer(UINT msWait, bool fAfresh)
{
    PanSlot* t = ThisThreadPan(false);
    if (!t || (t->idPanTimer && !fAfresh))
        return;
    if (t->idPanTimer)
        KillTimer(NULL, t->idPanTimer);
    t->idPanTimer = SetTimer(NULL, 0, msWait, NULL);
}

// A button-up already waiting. Under Wine this look also makes the thread
// read its pending X input at once, which a thread kept busy would otherwise
// do only when its queue runs empty.
static bool ReleasePending()
{
    MSG m;
    return PeekMessageA(&m, NULL, WM_MBUTTONUP, WM_MBUTTONUP, PM_NOREMOVE | PM_NOYIELD) != 0;
}

static const PanHost kHost = {ReleasePending, ArmPanTimer, KillPanTimer, ShowPanCursor, &g_state.fSkipWordWindow, 0};

void ForgetThreadPan(bool fKill)
{
    // At the thread's end its timers go with it.
    if (fKill)
        KillPanTimer();
    ReleaseThisThreadPan();
}

static void EndThisPan()
{
    PanSlot* t = ThisThreadPan(false);
    if (!t)
        return;
    EndPan(&t->pan, kHost);
    ReleaseThisThreadPan();
}

// A wake-up steps only where a move would have reached this thread: the
// window of this thread under the pointer, or the capture window. Over
// another program's window (or none) the pan waits for a real move here.
static bool MoveWouldComeHere(POINT pt)
{
    if (GetCapture())
        return true;
    HWND hwnd = WindowFromPoint(pt);
    return hwnd && GetWindowThreadProcessId(hwnd, NULL) == GetCurrentThreadId();
}

void HandlePanMove(const MSG* msg)
{
    if (!(msg->wParam & MK_MBUTTON)) {
        EndThisPan();
        return;
    }
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    PanSlot* t = ThisThreadPan(false);
    if (t && t->pan.fActive) {
        PanAt(&t->pan, kHost, pt, NULL, true);
        return;
    }
    PointerFacts pointer;
    GatherPointerFacts(&pointer, &pt);
    t = ThisThreadPan(true);
    if (!t)
        return;  // every slot taken: this thread does not pan
    // Fresh cursors for every pan: the controller may have been started
    // again since the last one. A loss noticed before concerns no pan: the
    // slot comes cleared.
    ForgetPanCursors();
    if (!BeginPan(&t->pan, kHost, pointer))
        ReleaseThisThreadPan();
}

void FilterPanTimer(MSG* msg, bool fRemoved)
{
    PanSlot* t = ThisThreadPan(false);
    if (!t || !t->idPanTimer || msg->hwnd || msg->wParam != t->idPanTimer)
        return;
    msg->message = WM_NULL;
    msg->wParam = 0;
    if (!fRemoved)
        return;
    KillPanTimer();
    if (!t->pan.fActive)
        return;
    // The button went up unseen (retrieved while the hooks were out), or
    // the controller went away and left its hooks (a Windows controller
    // takes them with it): the pan ends, as the next move would end it.
    if (GetKeyState(VK_MBUTTON) >= 0) {
        EndThisPan();
        return;
    }
    if (t->fControllerLost || (g_state.hwndController && !IsWindow(g_state.hwndController))) {
        if (!t->fControllerLost)
            ForgetController();
        EndThisPan();
        return;
    }
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    if (MoveWouldComeHere(pt))
        PanAt(&t->pan, kHost, pt, NULL, false);
}

void HandleMiddleUp(const MSG* msg)
{
    EndThisPan();
    // Sent, not posted, so it does not come back through the hook.
    SendMessageA(msg->hwnd, WM_MOUSEMOVE, msg->wParam, msg->lParam);
}

void PanCallWndProc(CWPSTRUCT* cwp)
{
    PanSlot* t = ThisThreadPan(false);
    if (!t || !t->pan.fActive || (cwp->message != WM_SETCURSOR && cwp->message != WM_NCHITTEST))
        return;
    ShowPanCursor(t->pan.idCursor);
    if (g_state.nPlatform == PLATFORM_400)
        cwp->message = WM_NULL;
}
