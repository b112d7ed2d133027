/*
 * Decides direction, speed and pace of a pan without touching the platform. PanSessionBegin sets
 * the anchor and resets the cadence; PanSessionAt classifies the offset from that anchor and asks
 * PanStepsDue how many periods to send. PanSessionAfter then reads the cursor and schedule left by
 * that call, so it must follow it.
 */
#include "pan_logic.h"

#include "protocol.h"

static void ClassifyAxis(int32_t offset, int32_t* step, int32_t* count)
{
    // Both limits are exclusive: an offset of 16 gives no step, 17 to 48 one line, and 49 three.
    if (offset > PAN_DEAD_ZONE) {
        *step = 1;
        *count = offset > PAN_FAST_ZONE ? PAN_FAST_COUNT : 1;
    } else if (offset < -PAN_DEAD_ZONE) {
        *step = -1;
        *count = offset < -PAN_FAST_ZONE ? PAN_FAST_COUNT : 1;
    } else {
        *step = 0;
        *count = 0;
    }
}

PanStep ClassifyPanOffset(int32_t dx, int32_t dy)
{
    PanStep s;
    ClassifyAxis(dx, &s.hStep, &s.hCount);
    ClassifyAxis(dy, &s.vStep, &s.vCount);
    // Indexed by [vStep + 1][hStep + 1].
    static const int32_t kCursor[3][3] = {
        {IDCUR_PAN_NW, IDCUR_PAN_N, IDCUR_PAN_NE},
        {IDCUR_PAN_W, IDCUR_PAN, IDCUR_PAN_E},
        {IDCUR_PAN_SW, IDCUR_PAN_S, IDCUR_PAN_SE},
    };
    // An offset of (20, -5) gives hStep 1 and vStep 0, hence kCursor[1][2], the E cursor.
    s.idCursor = kCursor[s.vStep + 1][s.hStep + 1];
    return s;
}

void StartPanCadence(PanCadence* c, int32_t nMaxPeriods)
{
    c->nMaxPeriods = nMaxPeriods > 0 ? nMaxPeriods : PAN_CATCHUP_STEPS;
    c->fScheduled = 0;
    c->fResting = 0;
    c->tDue = 0;
}

int32_t PanStepsDue(PanCadence* c, uint32_t now, bool fOutside)
{
    if (!fOutside) {
        // A rest counts only once a step was scheduled; tDue is kept, so a quick return outside
        // still waits for it.
        c->fResting = c->fScheduled;
        return 0;
    }
    // The unsigned difference read as signed stays right when the tick count wraps, as long as the
    // two times are less than about 24 days apart.
    int32_t late = (int32_t)(now - c->tDue);
    // A schedule further ahead than a period is stale (the tick count has
    // moved on by weeks): it starts afresh, as the first step does.
    bool fFresh = !c->fScheduled || late < -PAN_STEP_MS;
    if (!fFresh && late < 0)
        return 0;
    // Time spent resting in the dead zone is owed nothing.
    int32_t n = fFresh || c->fResting ? 1 : 1 + late / PAN_STEP_MS;
    if (fFresh || c->fResting || n > c->nMaxPeriods) {
        if (n > c->nMaxPeriods)
            n = c->nMaxPeriods;
        c->tDue = now + PAN_STEP_MS;
    } else {
        // Advancing from tDue rather than now keeps the fraction: 70 ms late gives n = 2 and moves
        // tDue by 100, to 30 ms from now.
        c->tDue += (uint32_t)n * PAN_STEP_MS;
    }
    c->fScheduled = 1;
    c->fResting = 0;
    return n;
}

uint32_t PanStepWait(const PanCadence* c, uint32_t now)
{
    int32_t ahead = (int32_t)(c->tDue - now);
    if (!c->fScheduled || ahead > PAN_STEP_MS)
        return PAN_STEP_MS;
    // An overdue step waits 1 ms, never 0.
    return ahead < 1 ? 1 : (uint32_t)ahead;
}

PanDo PanSessionBegin(PanSession* s, Point32 pt, int32_t nMaxPeriods)
{
    s->fActive = 1;
    s->ptAnchor = pt;
    s->idCursor = IDCUR_PAN;
    StartPanCadence(&s->cadence, nMaxPeriods);
    PanDo d = {};
    d.fCursor = true;
    d.idCursor = IDCUR_PAN;
    return d;
}

PanDo PanSessionAt(PanSession* s, Point32 pt, uint32_t now, bool fMove)
{
    PanDo d = {};
    if (!s->fActive)
        return d;
    d.step = ClassifyPanOffset(pt.x - s->ptAnchor.x, pt.y - s->ptAnchor.y);
    s->idCursor = d.step.idCursor;
    int32_t n = PanStepsDue(&s->cadence, now, d.step.idCursor != IDCUR_PAN);
    d.fStep = n > 0;
    // Three lines a step with two periods due become six requests; with none due, the counts drop
    // to 0.
    d.step.hCount *= n;
    d.step.vCount *= n;
    // The cursor follows every real move at once; a wake-up shows it with
    // its step.
    d.fCursor = fMove || d.fStep;
    d.idCursor = d.step.idCursor;
    return d;
}

PanWake PanSessionAfter(const PanSession* s, uint32_t now, bool fStepped)
{
    PanWake w = {PAN_WAKE_KILL, 0, false};
    if (s->fActive && s->idCursor != IDCUR_PAN) {
        w.kind = PAN_WAKE_ARM;
        w.msWait = PanStepWait(&s->cadence, now);
        w.fAfresh = fStepped;
    }
    return w;
}

PanWake PanSessionEnd(PanSession* s)
{
    s->fActive = 0;
    PanWake w = {PAN_WAKE_KILL, 0, false};
    return w;
}
