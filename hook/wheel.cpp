// The library's side of a wheel message: the notch's facts as its own
// thread knows them, served by the core (core/wheel.h).
#include "hook_internal.h"

#include "wheel.h"

void TranslateWheel(const MSG* msg)
{
    BYTE abKeyState[256];
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));
    NotchOrigin o;
    o.platform = CachedPlatform();
    o.message = msg->message;
    o.wParam = msg->wParam;
    o.lParam = msg->lParam;
    o.pt = msg->pt;
    o.uWheelMsg = g_state.uWheelMsg;
    o.hwndFocus = msg->hwnd;
    o.hwndActive = GetActiveWindow();
    o.shift = KeyDown(abKeyState, VK_SHIFT);
    o.ctrl = KeyDown(abKeyState, VK_CONTROL);
    o.alt = KeyDown(abKeyState, VK_MENU);
    bool fAdjusting = LOWORD(AskController(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) != 0;
    ServeNotch(o, fAdjusting, g_state.hwndController, &g_state.wheelCarry, &g_state.fSkipWordWindow);
}
