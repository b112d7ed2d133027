// The pan's decisions and its state: the direction and speed of a step from
// the pointer's offset, the pace of the steps, and the pan object whose
// operations (begin, at a point, after a step, end) return what to do. No
// <windows.h>: built natively for the unit tests and linked into both
// deliverables, which carry out what it returns (core/pan.h).
#ifndef ROLVIK_CORE_PAN_LOGIC_H
#define ROLVIK_CORE_PAN_LOGIC_H

#include <cstdint>

#include "scroll_logic.h"

struct PanStep {
    int32_t hStep;   // -1 left, 0, +1 right
    int32_t vStep;   // -1 up, 0, +1 down
    int32_t idCursor;
    int32_t hCount;  // requests on the horizontal axis (0 when not moving)
    int32_t vCount;
};

PanStep ClassifyPanOffset(int32_t dx, int32_t dy);
enum { PAN_DEAD_ZONE = 16, PAN_FAST_ZONE = 48, PAN_FAST_COUNT = 3 };

// While the pointer rests outside the dead zone the pan keeps a pace by the
// clock, whatever the pace of the application's message loop: a step every
// PAN_STEP_MS, one line a step near the anchor and three far out. A step that
// comes late sends the lines of the periods it missed, so a window that
// repaints slowly still scrolls at the distance's speed; the catch-up is
// bounded (PAN_CATCHUP_STEPS periods at once) so that a window that cannot
// keep up is never flooded. Times are millisecond ticks that may wrap.
enum { PAN_STEP_MS = 50, PAN_CATCHUP_STEPS = 3 };

struct PanCadence {
    int32_t nMaxPeriods; // the most periods one step sends (PAN_CATCHUP_STEPS)
    int32_t fScheduled;  // a step was taken in this pan, so tDue holds
    int32_t fResting;    // the pointer came back into the dead zone since
    uint32_t tDue;       // when the next step is due
};

// nMaxPeriods 0: PAN_CATCHUP_STEPS; 1: a late step sends one period's lines
// and the schedule starts afresh.
void StartPanCadence(PanCadence* c, int32_t nMaxPeriods = 0);

// How many periods' lines go out now (0: none), for a pointer move or a
// wake-up at `now`; the schedule moves on by as many periods, the fraction
// of a period kept for the next step. The first step outside the dead zone,
// and the first after a rest inside it, goes at once with one period's
// lines unless the last step is less than a period ago, so moving the
// pointer about never steps faster than resting. A schedule more than
// nMaxPeriods behind sends that many and starts afresh.
int32_t PanStepsDue(PanCadence* c, uint32_t now, bool fOutside);

// How long to sleep until the next step is due: 1 to PAN_STEP_MS.
uint32_t PanStepWait(const PanCadence* c, uint32_t now);

// --- the pan object ---------------------------------------------------------
// One per place that pans (each panning thread of the library, the
// controller's low-level path). Its owner wakes it with a timer.

struct PanSession {
    int32_t fActive;
    Point32 ptAnchor;
    int32_t idCursor;  // the cursor of the pointer's offset
    PanCadence cadence;
};

// What to do at a point: the step's requests when one is due, its counts
// the lines of every period it sends (after a look for a button-up already
// waiting: if there is one, the step is dropped and the wake-up killed), and
// the cursor to show.
struct PanDo {
    bool fStep;
    PanStep step;
    bool fCursor;
    int32_t idCursor;
};

// What to do with the wake-up once the step is done.
enum PanWakeKind { PAN_WAKE_KILL, PAN_WAKE_ARM };
struct PanWake {
    PanWakeKind kind;
    uint32_t msWait;  // PAN_WAKE_ARM: how long
    bool fAfresh;     // PAN_WAKE_ARM: re-arm one already armed (a step was taken)
};

// The middle button is down and the pointer first moves: the anchor, and
// the neutral cursor.
PanDo PanSessionBegin(PanSession* s, Point32 pt, int32_t nMaxPeriods = 0);
// A move with the button held (fMove) or a wake-up, the pointer at pt.
PanDo PanSessionAt(PanSession* s, Point32 pt, uint32_t now, bool fMove);
// After the step (or none): the next wake-up while the pointer rests outside
// the dead zone and the pan still runs (a request may have run a loop of its
// own in which the pan ended), none otherwise.
PanWake PanSessionAfter(const PanSession* s, uint32_t now, bool fStepped);
// The release, a move without the button, or anything else that ends it.
PanWake PanSessionEnd(PanSession* s);

#endif
