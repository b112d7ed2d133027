// Pure decisions of the controller's low-level mouse hook.
#include "lowlevel_logic.h"

// Decides whether the low-level hook is needed, which events it forwards and whether it was lost,
// and packs an event for posting and back. Nothing is stored here: results depend on the arguments
// alone.
enum {
    LL_MOUSEMOVE = 0x0200,
    LL_MBUTTONDOWN = 0x0207,
    LL_MBUTTONUP = 0x0208,
    LL_MOUSEWHEEL = 0x020A,
    LL_MOUSEHWHEEL = 0x020E
};

bool ChooseLowLevelHook(bool fSelf64, bool fHaveWow64Query, bool fRunsUnderWow64)
{
    return fSelf64 || (fHaveWow64Query && fRunsUnderWow64);
}

bool ForwardsLowLevelMouse(uint32_t message, bool fMiddleHeld)
{
    switch (message) {
    case LL_MOUSEWHEEL:
    case LL_MOUSEHWHEEL:
    case LL_MBUTTONDOWN:
    case LL_MBUTTONUP:
        return true;
    case LL_MOUSEMOVE:
        return fMiddleHeld;
    default:
        return false;
    }
}

bool LowLevelHookLost(uint32_t dwNow, uint32_t dwLastCall, uint32_t dwLastInput, uint32_t silenceMs)
{
    // Input from before the last call (or the same tick) counts as seen.
    return dwNow - dwLastCall > silenceMs &&
           static_cast<int32_t>(dwLastInput - dwLastCall) > static_cast<int32_t>(silenceMs);
}

uint32_t LowLevelRecheckPause(uint32_t nFruitless)
{
    uint32_t ms = LOWLEVEL_RECHECK_FIRST_MS;
    for (uint32_t i = 0; i < nFruitless && ms < LOWLEVEL_RECHECK_MAX_MS; ++i)
        ms *= 2;
    return ms < LOWLEVEL_RECHECK_MAX_MS ? ms : LOWLEVEL_RECHECK_MAX_MS;
}

// The 16-bit casts keep a negative value's sign bits out of the neighbouring half: message 0x020A
// with delta -120 packs as 0xFF88020A.
void PackLowLevelEvent(const LowLevelEvent& ev, uintptr_t* wParam, intptr_t* lParam)
{
    *wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(ev.delta)) << 16) | (ev.message & 0xFFFF);
    *lParam = static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(ev.y)) << 16) |
                                    static_cast<uint16_t>(ev.x));
}

LowLevelEvent UnpackLowLevelEvent(uintptr_t wParam, intptr_t lParam)
{
    LowLevelEvent ev;
    ev.message = static_cast<uint32_t>(wParam & 0xFFFF);
    ev.delta = static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
    // Sign-extends, so 0xFFFF is -1 again: points left of the primary monitor are negative.
    ev.x = static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
    ev.y = static_cast<int16_t>(static_cast<uint16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF));
    return ev;
}

ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64)
{
    if (!fQueried)
        return fSelf64 ? PROCESS_64 : PROCESS_32;
    return fUnderWow64 ? PROCESS_32 : PROCESS_64;
}

bool FallbackServes(bool fSelf64, ProcessKind receiver, bool fAsked, bool fServesOther, bool fThreadHooks)
{
    if (!fAsked)
        return fThreadHooks;
    return fServesOther && WhoServes(fSelf64, receiver) == SERVED_BY_CONTROLLER;
}

uintptr_t ReceivingWindow(const ReceiverFacts& f)
{
    if (f.hwndCapture)
        return f.hwndCapture;
    if (f.fWheel && f.fWheelToFocus && f.hwndFocus)
        return f.hwndFocus;
    return f.hwndPointer;
}

void ClearProcessKinds(ProcessKindTable* table)
{
    table->used = 0;
    table->next = 0;
}

ProcessKind LookupProcessKind(const ProcessKindTable* table, uint32_t pid)
{
    for (uint32_t i = 0; i < table->used; ++i) {
        if (table->pid[i] == pid)
            return static_cast<ProcessKind>(table->kind[i]);
    }
    return PROCESS_UNKNOWN;
}

uintptr_t RememberProcessKind(ProcessKindTable* table, uint32_t pid, ProcessKind kind, uintptr_t handle)
{
    for (uint32_t i = 0; i < table->used; ++i) {
        if (table->pid[i] == pid) {
            uintptr_t old = table->handle[i];
            table->kind[i] = static_cast<uint8_t>(kind);
            table->handle[i] = handle;
            return old == handle ? 0 : old;
        }
    }
    uint32_t slot;
    uintptr_t old = 0;
    if (table->used < PROCESS_KIND_SLOTS) {
        slot = table->used++;
    } else {
        slot = table->next;
        table->next = (table->next + 1) % PROCESS_KIND_SLOTS;
        old = table->handle[slot];
    }
    table->pid[slot] = pid;
    table->kind[slot] = static_cast<uint8_t>(kind);
    table->handle[slot] = handle;
    return old;
}
