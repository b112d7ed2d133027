// Per-thread state of the hook library. Thread-local variables of the
// compiler do not work in a library loaded by LoadLibrary on Windows 95 and
// NT 4.0; TLS indexes do, and a slot of a fixed table is claimed with an
// interlocked exchange, so nothing is allocated on the message path.
#include "hook_internal.h"

#include <cstddef>

static PanSlot s_threads[THREAD_SLOTS];
static WatchState s_watches[THREAD_SLOTS];
static DWORD s_tlsThread = TLS_OUT_OF_INDEXES;
static DWORD s_tlsRouting = TLS_OUT_OF_INDEXES;
static DWORD s_tlsWatch = TLS_OUT_OF_INDEXES;

void InitThreadStates()
{
    s_tlsThread = TlsAlloc();
    s_tlsRouting = TlsAlloc();
    s_tlsWatch = TlsAlloc();
}

void FreeThreadStates()
{
    if (s_tlsThread != TLS_OUT_OF_INDEXES)
        TlsFree(s_tlsThread);
    if (s_tlsRouting != TLS_OUT_OF_INDEXES)
        TlsFree(s_tlsRouting);
    if (s_tlsWatch != TLS_OUT_OF_INDEXES)
        TlsFree(s_tlsWatch);
    s_tlsThread = s_tlsRouting = s_tlsWatch = TLS_OUT_OF_INDEXES;
}

// TlsGetValue clears the thread's last error: the application's must stay.
static void* TlsRead(DWORD index)
{
    if (index == TLS_OUT_OF_INDEXES)
        return NULL;
    DWORD dwError = GetLastError();
    void* p = TlsGetValue(index);
    SetLastError(dwError);
    return p;
}

// This thread's slot of a fixed table: found through its TLS index, or
// claimed (fClaim) by an interlocked exchange of the owner's thread id and
// handed back cleared of what a former owner left.
template <typename Slot>
static Slot* ThisThreadSlot(Slot* slots, DWORD tls, bool fClaim)
{
    static_assert(offsetof(Slot, idThread) == 0, "the owner comes first: the rest is cleared");
    Slot* s = (Slot*)TlsRead(tls);
    if (s || !fClaim || tls == TLS_OUT_OF_INDEXES)
        return s;
    LONG idThread = (LONG)GetCurrentThreadId();
    for (int i = 0; i < THREAD_SLOTS; ++i) {
        if (__sync_bool_compare_and_swap(&slots[i].idThread, 0, idThread)) {
            s = &slots[i];
            ZeroMemory((BYTE*)s + sizeof(s->idThread), sizeof(*s) - sizeof(s->idThread));
            TlsSetValue(tls, s);
            return s;
        }
    }
    return NULL;
}

template <typename Slot>
static Slot* ReleaseThisThreadSlot(DWORD tls)
{
    Slot* s = (Slot*)TlsRead(tls);
    if (s) {
        TlsSetValue(tls, NULL);
        __sync_lock_release(&s->idThread);
    }
    return s;
}

PanSlot* ThisThreadPan(bool fClaim)
{
    return ThisThreadSlot(s_threads, s_tlsThread, fClaim);
}

void ReleaseThisThreadPan()
{
    ReleaseThisThreadSlot<PanSlot>(s_tlsThread);
}

void NoteControllerLost()
{
    for (int i = 0; i < THREAD_SLOTS; ++i) {
        if (s_threads[i].idThread)
            s_threads[i].fControllerLost = true;
    }
}

WatchState* ThisThreadWatch(bool fClaim)
{
    return ThisThreadSlot(s_watches, s_tlsWatch, fClaim);
}

void ReleaseThisThreadWatch()
{
    ReleaseThisThreadSlot<WatchState>(s_tlsWatch);
}

const MSG* RoutingMessage()
{
    return (const MSG*)TlsRead(s_tlsRouting);
}

void SetRoutingMessage(const MSG* msg)
{
    if (s_tlsRouting != TLS_OUT_OF_INDEXES)
        TlsSetValue(s_tlsRouting, (void*)msg);
}
