// Waits of the controller's window thread. The hook library sends its
// requests to that thread, each bounded, but every application that sends
// waits until it is answered or the bound runs out: no wait here may leave
// a sent message unanswered.
#include "controller.h"

// How often a condition is asked while nothing else wakes the wait.
enum { WAIT_POLL_MS = 20 };

DWORD WaitAnsweringSent(DWORD nCount, const HANDLE* phHandles, DWORD dwMilliseconds, bool (*pfnDone)(void))
{
    DWORD dwStart = GetTickCount();
    for (;;) {
        if (pfnDone != NULL && pfnDone())
            return WAIT_OBJECT_0 + nCount;
        DWORD dwWaited = GetTickCount() - dwStart;
        if (dwMilliseconds != INFINITE && dwWaited >= dwMilliseconds)
            return WAIT_TIMEOUT;
        DWORD dwSlice = dwMilliseconds == INFINITE ? INFINITE : dwMilliseconds - dwWaited;
        if (pfnDone != NULL && dwSlice > WAIT_POLL_MS)
            dwSlice = WAIT_POLL_MS;
        DWORD r = MsgWaitForMultipleObjects(nCount, phHandles, FALSE, dwSlice, QS_SENDMESSAGE);
        if (r == WAIT_FAILED || r < WAIT_OBJECT_0 + nCount ||
            (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + nCount))
            return r;
        if (r == WAIT_OBJECT_0 + nCount) {
            // Peeking delivers the sent messages and leaves posted ones in
            // the queue, for the loop that is waiting for them.
            MSG msg;
            PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
        }
    }
}
