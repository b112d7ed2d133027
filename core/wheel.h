// One wheel notch on the platform: its facts gathered once, the class
// capture while the adjustment dialog is open, or the decision and its
// action (scroll requests or arrow keys).
#ifndef ROLVIK_CORE_WHEEL_H
#define ROLVIK_CORE_WHEEL_H

#include <windows.h>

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

// Serves one notch. fAdjusting: the controller's adjustment dialog is open,
// and the notch shows the class under the pointer there instead.
void ServeNotch(const NotchOrigin& origin, bool fAdjusting, HWND hwndController, WheelCarry* carry,
                int32_t* pfSkipWordWindow);

// The class under the pointer into the adjustment dialog's field, then the
// controller told to refresh its boxes: the one capture path of both sides.
void CaptureClassForAdjustDialog(HWND hwndController, const char* szClass);

#endif
