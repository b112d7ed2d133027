// The library's watch: a notch held back while the application handles its
// wheel message, and what this thread's last notch left to look at.
#ifndef ROLVIK_HOOK_WATCH_H
#define ROLVIK_HOOK_WATCH_H

#include <windows.h>

#include "watch_logic.h"

// A notch held back while the application handles its wheel message, and
// where this thread's last requests left their window. Taken from a table
// of its own the first time the thread watches, given back at its end.
struct PendingNotch {
    uint32_t nSeq;
    // The wheel message itself: a second hook of the chain sees it again.
    HWND hwndWheel;
    UINT uWheel;
    WPARAM wParamWheel;
    DWORD dwTimeWheel;
    HWND hwndTarget;
    HWND hwndBar;
    UINT uMsg;
    int nCount;
    int nCode;
    LPARAM lParamMove;
    ScrollView before;
    uint64_t hash;
};
struct WatchState {
    volatile LONG idThread;  // 0: free
    bool fPending;
    uint32_t nSeq;
    PendingNotch pending;
    LastRequests last;
};
// NULL when all are taken: the thread's notches are then sent at once.
WatchState* ThisThreadWatch(bool fClaim);
void ReleaseThisThreadWatch();

// The look comes with the next message the thread retrieves after the
// wheel message: the application has returned from it. So that one comes,
// a WM_NULL thread message with this wParam and the notch's number as
// lParam is posted as the wheel message is retrieved. Any other code that
// sees it (or the library gone) sees only a WM_NULL.
enum { WATCH_MARKER = 0x524C5657 };
bool IsWatchMarker(const MSG* msg);
// Notches held back in this process: while there are none, retrieving a
// message costs the look one read.
extern volatile LONG g_nHeldNotches;
void LookAgain(const MSG* msg);
// The thread leaves: a notch still held back is dropped.
void ForgetWatch();

#endif
