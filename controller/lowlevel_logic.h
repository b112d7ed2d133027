// Pure decisions of the controller's low-level mouse hook, through which it
// serves applications of the other bitness (core/serve_logic.h says which
// events are its). No <windows.h>: built natively for the unit tests and
// linked into Rolvik.exe.
#ifndef ROLVIK_LOWLEVEL_LOGIC_H
#define ROLVIK_LOWLEVEL_LOGIC_H

#include <cstddef>
#include <cstdint>

// The low-level hook goes in only on 64-bit Windows: always for the 64-bit
// flavor, and for the 32-bit one where it runs under WOW64. Windows 95 and
// NT 4.0 have no such question to ask (no IsWow64Process): there nothing
// changes.
bool ChooseLowLevelHook(bool fSelf64, bool fHaveWow64Query, bool fRunsUnderWow64);

// Which low-level mouse events the hook callback hands on to the controller's
// window; all others only pass down the chain. Moves matter only while the
// middle button is held (a pan).
bool ForwardsLowLevelMouse(uint32_t message, bool fMiddleHeld);

// One event as posted to the controller's window: the message in the low
// word of wParam, the wheel delta in its high word; the screen point as two
// signed 16-bit halves of lParam.
struct LowLevelEvent {
    uint32_t message;
    int16_t delta;
    int32_t x, y;
};

// Whether the system has removed the low-level hook without a word (Windows
// 7 and later do so with one that answered late): it has had input more
// than silenceMs after the hook's last call, by its clock (dwLastInput) and
// by ours (dwNow). Tick counts, which wrap. The wheel alone is enough to
// tell; so are keys, which never reach a mouse hook: a false alarm costs a
// reinstall, and the pause below keeps those rare.
bool LowLevelHookLost(uint32_t dwNow, uint32_t dwLastCall, uint32_t dwLastInput, uint32_t silenceMs);
// The pause before the next look for a lost hook, after nFruitless
// reinstalls in a row that no call of the hook followed (the input was
// keys): 1 s, doubling, at most 64 s. A call of the hook starts it afresh.
enum { LOWLEVEL_RECHECK_FIRST_MS = 1000, LOWLEVEL_RECHECK_MAX_MS = 64000 };
uint32_t LowLevelRecheckPause(uint32_t nFruitless);

void PackLowLevelEvent(const LowLevelEvent& ev, uintptr_t* wParam, intptr_t* lParam);
LowLevelEvent UnpackLowLevelEvent(uintptr_t wParam, intptr_t lParam);

#endif
