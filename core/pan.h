// The pan on the platform: what the pan object (pan_logic.h) returns,
// carried out the same way for the library's panning threads and the
// controller's low-level path. The owner says how it wakes the pan and
// shows its cursors.
#ifndef ROLVIK_CORE_PAN_H
#define ROLVIK_CORE_PAN_H

#include <windows.h>

#include "delivery.h"
#include "pan_logic.h"

struct PanHost {
    // A button-up already waiting to be retrieved.
    bool (*ReleasePending)(void);
    // The wake-up timer, which repeats until killed: armed (afresh: even
    // when one is armed), killed.
    void (*ArmWake)(UINT msWait, bool fAfresh);
    void (*KillWake)(void);
    // NULL where the cursor cannot be shown (another process's window).
    void (*ShowCursor)(LONG idCursor);
    int32_t* pfSkipWordWindow;
    // The most periods a late step catches up (0: PAN_CATCHUP_STEPS).
    int32_t nMaxPeriods;
};

// The middle button is down and the pointer first moves with it: the pan
// begins when the pan switch of the class under the pointer is on.
bool BeginPan(PanSession* s, const PanHost& host, const PointerFacts& pointer);

// A move with the button held (fMove), or a wake-up, the pointer at pt.
// pointer: the facts there when the caller has them; otherwise they are
// gathered only for a step.
void PanAt(PanSession* s, const PanHost& host, POINT pt, const PointerFacts* pointer, bool fMove);

void EndPan(PanSession* s, const PanHost& host);

#endif
