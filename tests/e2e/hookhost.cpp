// hookhost.exe: installs the hook library's procedures system-wide without
// the controller, for tests that need the hook alone.
//
//   hookhost.exe [callwndproc] [--lifetime=SECONDS]
//
// Loads RolvikD.dll from this program's own folder by full path, installs
// GetMsgProc as WH_GETMESSAGE (and CallWndProc as WH_CALLWNDPROC when asked),
// answers "ok hooked GETMSG CALLWND" (the hook handles) on stdout, then pumps
// messages until a line "quit" arrives, stdin closes or the lifetime (default
// 300 s) runs out; it unhooks, answers "ok unhooked" and exits 0 (2 when
// the lifetime ran out). Wine leaves a global hook of a killed process in
// place, so the unhook must happen here, not by dying.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HANDLE g_hQuit;

void Say(const char* text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, NULL);
}

DWORD WINAPI ReaderThread(LPVOID)
{
    HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
    char buf[256];
    int used = 0;
    for (;;) {
        DWORD got = 0;
        if (used >= (int)sizeof(buf) - 1)
            used = 0;
        if (!ReadFile(hIn, buf + used, sizeof(buf) - 1 - used, &got, NULL) || got == 0)
            break;
        used += (int)got;
        buf[used] = 0;
        if (strstr(buf, "quit"))
            break;
        char* nl = strrchr(buf, '\n');
        if (nl) {
            used = (int)strlen(nl + 1);
            memmove(buf, nl + 1, used + 1);
        }
    }
    SetEvent(g_hQuit);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool fCallWnd = false;
    DWORD lifetimeMs = 300 * 1000;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "callwndproc"))
            fCallWnd = true;
        else if (!strncmp(argv[i], "--lifetime=", 11))
            lifetimeMs = (DWORD)strtoul(argv[i] + 11, NULL, 10) * 1000;
    }

    char path[MAX_PATH + 16];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/')
        --n;
    path[n] = 0;
    lstrcatA(path, "RolvikD.dll");

    char line[512];
    HMODULE hmod = LoadLibraryA(path);
    if (!hmod) {
        _snprintf(line, sizeof(line), "err load %lu %s\n", GetLastError(), path);
        Say(line);
        return 1;
    }
    HOOKPROC getMsg = (HOOKPROC)GetProcAddress(hmod, "GetMsgProc");
    HOOKPROC callWnd = (HOOKPROC)GetProcAddress(hmod, "CallWndProc");
    if (!getMsg || (fCallWnd && !callWnd)) {
        Say("err exports\n");
        return 1;
    }
    HHOOK hhkGetMsg = SetWindowsHookExA(WH_GETMESSAGE, getMsg, hmod, 0);
    HHOOK hhkCallWnd = fCallWnd ? SetWindowsHookExA(WH_CALLWNDPROC, callWnd, hmod, 0) : NULL;
    if (!hhkGetMsg || (fCallWnd && !hhkCallWnd)) {
        _snprintf(line, sizeof(line), "err hook %lu\n", GetLastError());
        Say(line);
        if (hhkGetMsg)
            UnhookWindowsHookEx(hhkGetMsg);
        return 1;
    }
    _snprintf(line, sizeof(line), "ok hooked 0x%lx 0x%lx\n", (unsigned long)(UINT_PTR)hhkGetMsg,
              (unsigned long)(UINT_PTR)hhkCallWnd);
    Say(line);

    g_hQuit = CreateEventA(NULL, TRUE, FALSE, NULL);
    CreateThread(NULL, 0, ReaderThread, NULL, 0, NULL);
    DWORD start = GetTickCount();
    int rc = 0;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= lifetimeMs) {
            rc = 2;
            break;
        }
        DWORD w = MsgWaitForMultipleObjects(1, &g_hQuit, FALSE, lifetimeMs - elapsed, QS_ALLINPUT);
        if (w == WAIT_OBJECT_0)
            break;
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    if (hhkCallWnd)
        UnhookWindowsHookEx(hhkCallWnd);
    UnhookWindowsHookEx(hhkGetMsg);
    Say("ok unhooked\n");
    return rc;
}
