// State and handlers of the hook library's glue.
#ifndef ROLVIK_HOOK_INTERNAL_H
#define ROLVIK_HOOK_INTERNAL_H

#include <windows.h>

#include "pan_logic.h"
#include "protocol.h"
#include "watch_logic.h"
#include "wheel_logic.h"

// One per process (ordinary DLL data, never shared between processes), for
// what the process's threads share: the link to the controller and what it
// answered once. Lazy fields: 0 means "not obtained yet" and is asked for
// again on the next call.
struct HookState {
    HWND hwndController;
    HHOOK hhkCallWndProc;
    LONG nPlatform;
    HHOOK hhkGetMessage;
    UINT uWheelMsg;
    int32_t fSkipWordWindow;
    // The wheel's remainder, one per process: only the thread with the
    // focus gets wheel messages, and they are over one window at a time.
    WheelCarry wheelCarry;
    // The controller's cursors for the pan, by id (108, 110-117): asked once
    // per pan instead of on every step, WM_SETCURSOR and WM_NCHITTEST.
    // Cleared when a pan begins.
    HCURSOR ahPanCursor[10];
    // The controller linked to went away (found by any request): a pan
    // going on ends at its next wake-up, however the loss was noticed.
    bool fControllerLost;
};

extern HookState g_state;

// What belongs to one thread: its pan and the wake-up timer it set (thread
// timers belong to the thread that sets them). Taken from a fixed table when
// the thread begins a pan and given back when the pan ends or the thread
// does, so that no thread's pan touches another's.
struct ThreadState {
    volatile LONG idThread;  // 0: free
    PanSession pan;
    UINT_PTR idPanTimer;     // 0: none armed
};
enum { THREAD_SLOTS = 16 };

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

// This thread's state: NULL while it does not pan (fClaim takes a free slot;
// NULL when all are taken, and the thread does not pan).
ThreadState* ThisThread(bool fClaim);
// Gives the slot back (its timer already killed or gone with the thread).
void ReleaseThisThread();
// The message this thread is routing while it passes it down the chain.
const MSG* RoutingMessage();
void SetRoutingMessage(const MSG* msg);
void InitThreadStates();
void FreeThreadStates();

// Every request to the controller is bounded: a controller that stops
// answering must not freeze the input of every application.
enum { CONTROLLER_TIMEOUT_MS = 250, CONTROLLER_QUIET_MS = 1000, CONTROLLER_RETRY_MS = 250 };

// Sends a request to the controller; 0 when there is none, it is gone or it
// does not answer in time. A controller that has gone is looked up afresh
// on the next call.
LRESULT AskController(UINT uMsg, WPARAM wParam);
void LinkController(bool callWndProc);
void ForgetController();
void ForgetPanCursors();
HCURSOR PanCursor(LONG idCursor);
LONG CachedPlatform();

// Route handlers; each leaves the message unchanged.
void TranslateWheel(const MSG* msg);
void HandlePanMove(const MSG* msg);
void HandleMiddleUp(const MSG* msg);
void HandleMiddleDown(const MSG* msg);
void PanCallWndProc(CWPSTRUCT* cwp);
// The pan's own WM_TIMER becomes WM_NULL, so the application never sees a
// message it did not ask for; on removal it is the pan's wake-up.
void FilterPanTimer(MSG* msg, bool fRemoved);
// The library leaves this thread (thread end, or the library unloaded).
void ForgetPanTimer(bool fKill);

bool KeyDown(const BYTE* keys, int vk);

#endif
