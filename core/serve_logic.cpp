/*
 * Decides whether the library or the controller serves a mouse event, from the window that
 * receives it and the bitness of that window's process. The process table caches that bitness by
 * process id: a lookup scans the filled slots, and a new id takes a free slot or, once none is
 * left, the slots in rotation.
 */
#include "serve_logic.h"

ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64)
{
    if (!fQueried)
        return fSelf64 ? PROCESS_64 : PROCESS_32;
    return fUnderWow64 ? PROCESS_32 : PROCESS_64;
}

ServingSide WhoServes(bool fSelf64, ProcessKind receiver)
{
    // PROCESS_UNKNOWN equals neither kind, so it falls to the library.
    return receiver == (fSelf64 ? PROCESS_32 : PROCESS_64) ? SERVED_BY_CONTROLLER : SERVED_BY_LIBRARY;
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
            // Handing back an unchanged handle would make the caller close the one the table still
            // keeps.
            return old == handle ? 0 : old;
        }
    }
    uint32_t slot;
    uintptr_t old = 0;
    if (table->used < PROCESS_KIND_SLOTS) {
        slot = table->used++;
    } else {
        slot = table->next;
        // The index runs from 0 to 63 and wraps, so the slot filled longest ago goes first;
        // updating an entry above does not renew its age.
        table->next = (table->next + 1) % PROCESS_KIND_SLOTS;
        old = table->handle[slot];
    }
    table->pid[slot] = pid;
    table->kind[slot] = static_cast<uint8_t>(kind);
    table->handle[slot] = handle;
    return old;
}
