// What the hook library keeps per thread: TLS indexes and fixed tables of
// slots, nothing allocated on the message path.
#ifndef ROLVIK_HOOK_THREAD_SLOTS_H
#define ROLVIK_HOOK_THREAD_SLOTS_H

#include <windows.h>

#include "pan_logic.h"

// One thread's pan and the wake-up timer it set (thread timers belong to
// the thread that sets them). Taken from a fixed table when the thread
// begins a pan and given back when the pan ends or the thread does, so that
// no thread's pan touches another's.
struct PanSlot {
    volatile LONG idThread;  // 0: free
    PanSession pan;
    UINT_PTR idPanTimer;     // 0: none armed
    // The controller linked to went away (found by any thread's request):
    // this pan ends at its next wake-up, however the loss was noticed.
    bool fControllerLost;
};
enum { THREAD_SLOTS = 16 };

// This thread's pan: NULL while it does not pan (fClaim takes a free slot;
// NULL when all are taken, and the thread does not pan).
PanSlot* ThisThreadPan(bool fClaim);
// Gives the slot back (its timer already killed or gone with the thread).
void ReleaseThisThreadPan();
// Every pan going on, in any thread of the process, is told that the
// controller went away.
void NoteControllerLost();
// The message this thread is routing while it passes it down the chain.
const MSG* RoutingMessage();
void SetRoutingMessage(const MSG* msg);
void InitThreadStates();
void FreeThreadStates();

#endif
