// The library's watch: the look at a notch's window once the application
// has handled the wheel message, and for a little while after.
#ifndef ROLVIK_HOOK_WATCH_H
#define ROLVIK_HOOK_WATCH_H

#include <windows.h>

#include "delivery.h"
#include "watch_logic.h"
#include "wheel.h"

// One notch's look, open from the wheel message's retrieval until the look
// has shown what the window did with it. Held requests wait in it.
struct NotchLook {
    // The wheel message itself: a second hook of the chain sees it again.
    HWND hwndWheel;
    UINT uWheel;
    WPARAM wParamWheel;
    DWORD dwTimeWheel;
    // Where this thread's stack stood when the hook got the wheel message,
    // and when: the wait for the handler is bounded.
    uintptr_t nStackMark;
    DWORD dwRetrieved;
    ScrollPlan plan;
    NotchScroll scroll;
    // Before the notch, or where its requests left the window.
    ScrollView after;
    uint64_t hash;
    ClassAnswer prior;
    bool fSent;
    bool fTrailing;     // settled: looking for a smooth scroller's later moves
    bool fUntaught;     // other input came, or the look had to end inside the handler
    DWORD dwUntil;
    // Armed while the look waits: the thread then retrieves something once
    // the application has returned, or the bound has passed; and for the
    // end of the half second after.
    UINT_PTR idWakeTimer;
};
// A thread's slot: claimed for its open look, and while the library sends a
// look's requests (the look out of it then, so that a notch retrieved
// inside those sends is served on its own); free otherwise.
struct WatchState {
    volatile LONG idThread;  // 0: free
    bool fOpen;
    NotchLook look;
};
// NULL when all are taken: the thread's notches are then sent at once.
WatchState* ThisThreadWatch(bool fClaim);
void ReleaseThisThreadWatch();

// The look comes with the messages the thread retrieves after the wheel
// message once the application has returned from it. So that one comes,
// a WM_NULL thread message with this wParam is posted as the wheel message
// is retrieved. Any other code that sees it (or the library gone) sees only
// a WM_NULL.
enum { WATCH_MARKER = 0x524C5657 };
bool IsWatchMarker(const MSG* msg);
// Looks open in this process: while there are none, retrieving a message
// costs the watch one read.
extern volatile LONG g_nHeldNotches;
// nStackMark: where the hook procedure's frame stands in this retrieval.
// The watch's own wake-up (a thread timer) becomes a WM_NULL.
void LookAgain(MSG* msg, uintptr_t nStackMark);
// The thread leaves: a look still open is dropped, held requests with it.
void ForgetWatch();

#endif
