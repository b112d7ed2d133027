// Middle-button pan: the pointer's offset from the anchor picks a direction;
// each step outside the dead zone re-sets the pointer so the system queues
// the next move, and the pan repeats at the pace of the application's loop.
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

void HandlePanMove(const MSG* msg)
{
    if (!(msg->wParam & MK_MBUTTON)) {
        g_state.fPanning = 0;
        return;
    }
    POINT pt = {0, 0};
    if (!g_state.fPanning) {
        if (!IsClassEnabled(SWITCH_PAN))
            return;
        GetCursorPos(&pt);
        g_state.ptPanAnchor = pt;
        // Fresh cursors for every pan: the controller may have been started
        // again since the last one.
        ForgetPanCursors();
        ShowPanCursor(IDCUR_PAN);
        g_state.idPanCursor = IDCUR_PAN;
        g_state.fPanning = 1;
        return;
    }

    GetCursorPos(&pt);
    PanStep s = ClassifyPanOffset(pt.x - g_state.ptPanAnchor.x, pt.y - g_state.ptPanAnchor.y);
    g_state.idPanCursor = s.idCursor;
    if (s.hStep)
        SendScroll(SCROLL_PAN, s.hCount, WM_HSCROLL, s.hStep > 0 ? SB_LINERIGHT : SB_LINELEFT, msg->lParam);
    if (s.vStep)
        SendScroll(SCROLL_PAN, s.vCount, WM_VSCROLL, s.vStep > 0 ? SB_LINEDOWN : SB_LINEUP, msg->lParam);
    if (s.idCursor != IDCUR_PAN) {
        POINT now;
        if (GetCursorPos(&now))
            SetCursorPos(now.x, now.y);
    }
    ShowPanCursor(s.idCursor);
}

void HandleMiddleUp(const MSG* msg)
{
    g_state.fPanning = 0;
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
