// Pure decisions of the controller's low-level mouse hook, through which it
// serves applications of the other bitness (core/serve_logic.h says which
// events are its). No <windows.h>: built natively for the unit tests and
// linked into Rolvik.exe.
#ifndef ROLVIK_LOWLEVEL_LOGIC_H
#define ROLVIK_LOWLEVEL_LOGIC_H

#include <cstddef>
#include <cstdint>

#include "serve_logic.h"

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

// --- which events are the fallback's ----------------------------------------
// IsWow64Process's answer about a process, seen on 64-bit Windows: under
// WOW64 it is a 32-bit one, otherwise a 64-bit one. Not asked: the flavor's
// own kind.
ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64);

// Whether the controller's low-level hook serves an event whose message a
// process of this kind receives (fAsked: its bitness could be asked at all).
// One of the other bitness only while the controller serves that bitness
// itself (fServesOther: its companion is away). Where the library goes in
// thread by thread (fThreadHooks), a process whose bitness nobody could ask
// has no library either, since no side could hook its threads: it is served
// here; with system-wide hooks the library of our bitness is in it.
bool FallbackServes(bool fSelf64, ProcessKind receiver, bool fAsked, bool fServesOther, bool fThreadHooks);

// The window that receives a mouse event's message: the window holding the
// mouse capture while one does; for a wheel notch, the focus window where
// the system routes the wheel to the focus (Windows before 10, and 10 with
// "scroll inactive windows" off); otherwise the window under the pointer.
// 0 for none.
struct ReceiverFacts {
    bool fWheel;
    bool fWheelToFocus;
    uintptr_t hwndCapture;
    uintptr_t hwndFocus;
    uintptr_t hwndPointer;
};
uintptr_t ReceivingWindow(const ReceiverFacts& f);

// The answer per process id, remembered in a fixed table: the oldest entry
// gives way when it is full. Each entry may keep a handle to its process:
// while it is open the system gives the id to no other process, so a
// remembered answer is never taken for a new process with the old one's id.
enum { PROCESS_KIND_SLOTS = 64 };

struct ProcessKindTable {
    uint32_t pid[PROCESS_KIND_SLOTS];
    uint8_t kind[PROCESS_KIND_SLOTS];
    uintptr_t handle[PROCESS_KIND_SLOTS];
    uint32_t used;  // slots filled so far
    uint32_t next;  // the slot the next new process takes once full
};

void ClearProcessKinds(ProcessKindTable* table);
ProcessKind LookupProcessKind(const ProcessKindTable* table, uint32_t pid);
// Returns the handle that is no longer kept (an entry given way or
// replaced) for the caller to close; 0 when none.
uintptr_t RememberProcessKind(ProcessKindTable* table, uint32_t pid, ProcessKind kind, uintptr_t handle = 0);

#endif
