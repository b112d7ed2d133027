/*
 * Carries out what the pan session in pan_logic returns, as cursor changes, scroll deliveries and
 * timer calls through the owner's PanHost. While no pan is active, PanAt does no more than kill
 * the wake-up.
 */
#include "pan.h"

#include "settings_rules.h"

static void ApplyWake(const PanHost& host, const PanWake& w)
{
    if (w.kind == PAN_WAKE_ARM)
        host.ArmWake(w.msWait, w.fAfresh);
    else
        host.KillWake();
}

static void ShowCursor(const PanHost& host, const PanDo& d)
{
    if (d.fCursor && host.ShowCursor)
        host.ShowCursor(d.idCursor);
}

bool BeginPan(PanSession* s, const PanHost& host, const PointerFacts& pointer)
{
    if (!IsPointerClassOn(SWITCH_PAN, pointer))
        return false;
    Point32 pt = {pointer.pt.x, pointer.pt.y};
    ShowCursor(host, PanSessionBegin(s, pt, host.nMaxPeriods));
    return true;
}

void PanAt(PanSession* s, const PanHost& host, POINT pt, const PointerFacts* pointer, bool fMove)
{
    Point32 at = {pt.x, pt.y};
    PanDo d = PanSessionAt(s, at, GetTickCount(), fMove);
    // A button-up already waiting: the step would scroll past the point
    // where the user let go.
    if (d.fStep && host.ReleasePending()) {
        host.KillWake();
        return;
    }
    if (d.fStep) {
        PointerFacts here;
        if (!pointer) {
            GatherPointerFacts(&here, &pt);
            pointer = &here;
        }
        DeliverPanStep(*pointer, d.step, host.pfSkipWordWindow, host.ReleasePending);
    }
    // The clock is read again because the delivery takes time: a step made at 1000 and due next at
    // 1050, if it took 30 ms, leaves a wait of 20.
    ApplyWake(host, PanSessionAfter(s, GetTickCount(), d.fStep));
    ShowCursor(host, d);
}

void EndPan(PanSession* s, const PanHost& host)
{
    // Read before PanSessionEnd clears it, so ending an idle session leaves the timer alone.
    bool fWasActive = s->fActive != 0;
    PanWake w = PanSessionEnd(s);
    if (fWasActive)
        ApplyWake(host, w);
}
