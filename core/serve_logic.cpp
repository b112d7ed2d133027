#include "serve_logic.h"

ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64)
{
    if (!fQueried)
        return fSelf64 ? PROCESS_64 : PROCESS_32;
    return fUnderWow64 ? PROCESS_32 : PROCESS_64;
}

ServingSide WhoServes(bool fSelf64, ProcessKind receiver)
{
    return receiver == (fSelf64 ? PROCESS_32 : PROCESS_64) ? SERVED_BY_CONTROLLER : SERVED_BY_LIBRARY;
}

bool FallbackServes(bool fSelf64, ProcessKind receiver, bool fAsked, bool fServesOther, bool fThreadHooks)
{
    if (!fAsked)
        return fThreadHooks;
    return fServesOther && WhoServes(fSelf64, receiver) == SERVED_BY_CONTROLLER;
}

uint32_t ServingMarker(bool fSelf64, bool fReady, bool fServesOther)
{
    return SERVING_MAGIC | (fSelf64 ? SERVING_64 : 0u) | (fReady ? SERVING_READY : 0u) |
           (fServesOther ? SERVING_OTHER : 0u);
}

bool IsServingMarker(uint32_t marker)
{
    return (marker & SERVING_MAGIC_MASK) == SERVING_MAGIC &&
           (marker & ~(SERVING_MAGIC_MASK | SERVING_64 | SERVING_READY | SERVING_OTHER)) == 0;
}

bool MarkerReady(uint32_t marker, bool fOf64)
{
    return IsServingMarker(marker) && ((marker & SERVING_64) != 0) == fOf64 && (marker & SERVING_READY) != 0;
}

bool OtherBitnessServesUs(bool fSelf64, uint32_t marker)
{
    return IsServingMarker(marker) && ((marker & SERVING_64) != 0) != fSelf64 && (marker & SERVING_OTHER) != 0;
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
