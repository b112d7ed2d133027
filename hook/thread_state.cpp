// Per-thread state of the hook library. Thread-local variables of the
// compiler do not work in a library loaded by LoadLibrary on Windows 95 and
// NT 4.0; TLS indexes do, and a slot of a fixed table is claimed with an
// interlocked exchange, so nothing is allocated on the message path.
#include "hook_internal.h"

static ThreadState s_threads[THREAD_SLOTS];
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

ThreadState* ThisThread(bool fClaim)
{
    ThreadState* t = (ThreadState*)TlsRead(s_tlsThread);
    if (t || !fClaim || s_tlsThread == TLS_OUT_OF_INDEXES)
        return t;
    LONG idThread = (LONG)GetCurrentThreadId();
    for (int i = 0; i < THREAD_SLOTS; ++i) {
        if (__sync_bool_compare_and_swap(&s_threads[i].idThread, 0, idThread)) {
            t = &s_threads[i];
            ZeroMemory(&t->pan, sizeof(t->pan));
            t->idPanTimer = 0;
            TlsSetValue(s_tlsThread, t);
            return t;
        }
    }
    return NULL;
}

void ReleaseThisThread()
{
    ThreadState* t = (ThreadState*)TlsRead(s_tlsThread);
    if (!t)
        return;
    TlsSetValue(s_tlsThread, NULL);
    t->idPanTimer = 0;
    t->pan.fActive = 0;
    __sync_lock_release(&t->idThread);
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

WatchState* ThisThreadWatch(bool fClaim)
{
    WatchState* w = (WatchState*)TlsRead(s_tlsWatch);
    if (w || !fClaim || s_tlsWatch == TLS_OUT_OF_INDEXES)
        return w;
    LONG idThread = (LONG)GetCurrentThreadId();
    for (int i = 0; i < THREAD_SLOTS; ++i) {
        if (__sync_bool_compare_and_swap(&s_watches[i].idThread, 0, idThread)) {
            w = &s_watches[i];
            w->fPending = false;
            ZeroMemory(&w->last, sizeof(w->last));
            TlsSetValue(s_tlsWatch, w);
            return w;
        }
    }
    return NULL;
}

void ReleaseThisThreadWatch()
{
    WatchState* w = (WatchState*)TlsRead(s_tlsWatch);
    if (!w)
        return;
    TlsSetValue(s_tlsWatch, NULL);
    w->fPending = false;
    __sync_lock_release(&w->idThread);
}
