// The hook library's link to the controller, and what the process's threads
// share of it.
#ifndef ROLVIK_HOOK_CONTROLLER_LINK_H
#define ROLVIK_HOOK_CONTROLLER_LINK_H

#include <windows.h>

#include "protocol.h"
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
};

extern HookState g_state;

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

#endif
