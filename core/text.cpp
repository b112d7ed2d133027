#include "text.h"

#include "send.h"

void ReadClassName(HWND hwnd, char* buf)
{
    buf[0] = 0;
    if (hwnd && !GetClassNameA(hwnd, buf, TEXT_LIMIT))
        buf[0] = 0;
    buf[TEXT_LIMIT - 1] = 0;
}

// The title of a window of another thread of this process is a WM_GETTEXT
// to that thread, which may not answer.
enum { TITLE_TIMEOUT_MS = 250 };

void ReadWindowTitle(HWND hwnd, char* buf)
{
    buf[0] = 0;
    DWORD idProcess = 0;
    DWORD idThread = hwnd ? GetWindowThreadProcessId(hwnd, &idProcess) : 0;
    if (idThread && idThread != GetCurrentThreadId() && idProcess == GetCurrentProcessId()) {
        DWORD_PTR got = 0;
        if (!SendBounded(hwnd, WM_GETTEXT, TEXT_LIMIT, (LPARAM)buf, TITLE_TIMEOUT_MS, &got))
            buf[0] = 0;
    } else if (hwnd && !GetWindowTextA(hwnd, buf, TEXT_LIMIT)) {
        buf[0] = 0;
    }
    buf[TEXT_LIMIT - 1] = 0;
}
