// One wheel notch on the platform: its facts gathered once, the class
// capture while the adjustment dialog is open, or the decision and its
// action (scroll requests or arrow keys).
#ifndef ROLVIK_CORE_WHEEL_H
#define ROLVIK_CORE_WHEEL_H

#include <windows.h>

#include "delivery.h"
#include "wheel_logic.h"

// What the caller knows of a notch: its message as the receiving thread
// retrieves it (or as the low-level hook saw it), where the system recorded
// the pointer, and the receiving thread's windows and keys.
struct NotchOrigin {
    LONG platform;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    POINT pt;
    UINT uWheelMsg;
    HWND hwndFocus;   // the window the message went to
    HWND hwndActive;  // the active window of the receiving thread
    bool shift, ctrl, alt;
};

// A notch's scroll as decided: the requests and the closing move's lParam.
struct NotchScroll {
    UINT uMsg;  // WM_VSCROLL, or WM_HSCROLL for the horizontal wheel
    int nCount;
    int nCode;
    LPARAM lParamMove;
};

// How one side sends a notch's requests. The library first watches whether
// the application scrolls by itself; NULL sends them at once. pContext is
// the caller's, of this notch alone.
typedef void (*NotchScrollFn)(const PointerFacts& pointer, const NotchScroll& scroll, int32_t* pfSkipWordWindow,
                              void* pContext);

// Serves one notch. fAdjusting: the controller's adjustment dialog is open,
// and the notch shows the class under the pointer there instead.
void ServeNotch(const NotchOrigin& origin, bool fAdjusting, HWND hwndController, WheelCarry* carry,
                int32_t* pfSkipWordWindow, NotchScrollFn sendScroll, void* pContext = NULL);

// The class under the pointer into the adjustment dialog's field, then the
// controller told to refresh its boxes: the one capture path of both sides.
void CaptureClassForAdjustDialog(HWND hwndController, const char* szClass);

#endif
