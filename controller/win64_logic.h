// Pure decisions of serving applications of the other bitness from the
// controller. No <windows.h>: built natively for the unit tests and linked
// into Rolvik.exe.
//
// On 64-bit Windows a hook library is loaded only into processes of its own
// bitness. The controller watches the mouse through a low-level hook as well
// and acts for windows of processes of the other bitness only (64-bit ones
// from the 32-bit flavor, 32-bit ones from the 64-bit flavor); everything
// over processes of its own bitness stays with the hook library.
#ifndef ROLVIK_WIN64_LOGIC_H
#define ROLVIK_WIN64_LOGIC_H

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

void PackLowLevelEvent(const LowLevelEvent& ev, uintptr_t* wParam, intptr_t* lParam);
LowLevelEvent UnpackLowLevelEvent(uintptr_t wParam, intptr_t lParam);

// What is known of a process: whether it is a 64-bit one. Unknown means not
// asked yet; a process that could not be asked counts as one of the
// controller's own bitness, left to the library, so nothing is done twice.
enum ProcessKind { PROCESS_UNKNOWN, PROCESS_32, PROCESS_64 };

// The answer per process id, remembered in a fixed table: the oldest entry
// gives way when it is full.
enum { PROCESS_KIND_SLOTS = 64 };

struct ProcessKindTable {
    uint32_t pid[PROCESS_KIND_SLOTS];
    uint8_t kind[PROCESS_KIND_SLOTS];
    uint32_t used;  // slots filled so far
    uint32_t next;  // the slot the next new process takes once full
};

void ClearProcessKinds(ProcessKindTable* table);
ProcessKind LookupProcessKind(const ProcessKindTable* table, uint32_t pid);
void RememberProcessKind(ProcessKindTable* table, uint32_t pid, ProcessKind kind);

// IsWow64Process's answer about another process, seen from the controller
// on 64-bit Windows: under WOW64 it is a 32-bit one, otherwise a 64-bit one.
// Not asked: the controller's own kind.
ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64);

// Whether the controller serves a window of a process of this kind itself:
// only one of the other bitness, which its own library cannot reach.
bool ServedByController(bool fSelf64, ProcessKind kind);

#endif
