// State and handlers shared by the hook library's sources.
#ifndef ROLVIK_HOOK_INTERNAL_H
#define ROLVIK_HOOK_INTERNAL_H

#include <windows.h>
#include "delivery.h"
#include "hook_logic.h"
#include "protocol.h"

// One per process (ordinary DLL data, never shared between processes),
// shared by the process's threads without a lock. Lazy fields: 0 means
// "not obtained yet" and is asked for again on the next call.
struct HookState {
    volatile LONG fPanning;
    HWND hwndController;
    HHOOK hhkCallWndProc;
    LONG nPlatform;
    HHOOK hhkGetMessage;
    UINT uWheelMsg;
    int32_t fSkipWordWindow;
    // The wheel's remainder, one per process: only the thread with the
    // focus gets wheel messages, and they are over one window at a time.
    WheelCarry wheelCarry;
    POINT ptPanAnchor;
    LONG idPanCursor;
    // The controller's cursors for the pan in progress, by id (108, 110-117):
    // asked once per pan instead of on every step, WM_SETCURSOR and
    // WM_NCHITTEST. Cleared when a pan begins.
    HCURSOR ahPanCursor[10];
    // The pace of the pan in progress, and each panning thread's wake-up.
    PanCadence panCadence;
    PanTimerSlot aPanTimer[PAN_TIMER_SLOTS];
};

extern HookState g_state;

// Every request to the controller is bounded: a controller that stops
// answering must not freeze the input of every application.
enum { CONTROLLER_TIMEOUT_MS = 250, CONTROLLER_QUIET_MS = 1000, CONTROLLER_RETRY_MS = 250 };

// Sends a request to the controller; 0 when there is none, it is gone or it
// does not answer in time. A controller that has gone is looked up afresh
// on the next call.
LRESULT AskController(UINT uMsg, WPARAM wParam);
// Same bound for a message that carries data to a controller-owned window.
LRESULT SendToControllerWindow(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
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

void SendScroll(int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove);
int IsClassEnabled(int kind);

bool KeyDown(const BYTE* keys, int vk);

#endif
