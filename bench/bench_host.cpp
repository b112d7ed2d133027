// Installs the empty global WH_GETMESSAGE and WH_CALLWNDPROC hooks
// (BenchEmptyHook.dll, beside this program) for as long as its hidden window
// lives, as the controller installs its two on NT. With dll=NAME it installs
// that library's GetMsgProc and CallWndProc instead: RolvikD.dll so, without a
// controller window anywhere, is the hook a dead controller leaves behind.
// With lowlevel it installs only an empty WH_MOUSE_LL hook: the floor of
// the controller's low-level hook on 64-bit Windows. It answers
// UM_GETHOOK like the controller, so the measuring process waits for either
// host in the same way. WM_CLOSE ends it; the hook is removed before exit,
// since Wine keeps a dead installer's global hooks acting.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "bench_protocol.h"

static HHOOK s_hhk;
static HHOOK s_hhkCallWnd;

static LRESULT CALLBACK EmptyLowLevelProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(s_hhk, nCode, wParam, lParam);
}

static LRESULT CALLBACK HostWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case BENCH_UM_GETHOOK:
        return wParam == 0 ? (LRESULT)s_hhk : (LRESULT)s_hhkCallWnd;
    case WM_DESTROY:
        if (s_hhk)
            UnhookWindowsHookEx(s_hhk);
        if (s_hhkCallWnd)
            UnhookWindowsHookEx(s_hhkCallWnd);
        s_hhk = s_hhkCallWnd = NULL;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static bool BesideMe(const char* name, char* out, DWORD cb)
{
    DWORD n = GetModuleFileNameA(NULL, out, cb);
    if (n == 0 || n >= cb)
        return false;
    char* slash = NULL;
    for (char* p = out; *p; ++p)
        if (*p == '\\' || *p == '/')
            slash = p;
    char* dst = slash ? slash + 1 : out;
    if ((DWORD)(dst - out) + lstrlenA(name) + 1 > cb)
        return false;
    lstrcpyA(dst, name);
    return true;
}

int main(int argc, char** argv)
{
    const char* name = "BenchEmptyHook.dll";
    if (argc >= 2 && strncmp(argv[1], "dll=", 4) == 0)
        name = argv[1] + 4;
    bool fLowLevel = argc >= 2 && strcmp(argv[1], "lowlevel") == 0;
    char szPath[MAX_PATH];
    if (!BesideMe(name, szPath, sizeof szPath)) {
        fprintf(stderr, "BenchHost: path too long\n");
        return 2;
    }
    HMODULE hmod = fLowLevel ? GetModuleHandleA(NULL) : LoadLibraryA(szPath);
    HOOKPROC proc = fLowLevel ? EmptyLowLevelProc : hmod ? (HOOKPROC)GetProcAddress(hmod, "GetMsgProc") : NULL;
    if (!proc) {
        fprintf(stderr, "BenchHost: cannot load %s (%lu)\n", szPath, GetLastError());
        return 2;
    }
    s_hhk = SetWindowsHookExA(fLowLevel ? WH_MOUSE_LL : WH_GETMESSAGE, proc, hmod, 0);
    if (!s_hhk) {
        fprintf(stderr, "BenchHost: SetWindowsHookExA failed (%lu)\n", GetLastError());
        return 2;
    }
    HOOKPROC procCallWnd = fLowLevel ? NULL : (HOOKPROC)GetProcAddress(hmod, "CallWndProc");
    if (procCallWnd)
        s_hhkCallWnd = SetWindowsHookExA(WH_CALLWNDPROC, procCallWnd, hmod, 0);

    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "RolvikBenchHostClass";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, BENCH_HOST_TITLE, WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL,
                                wc.hInstance, NULL);
    if (!hwnd) {
        UnhookWindowsHookEx(s_hhk);
        if (s_hhkCallWnd)
            UnhookWindowsHookEx(s_hhkCallWnd);
        fprintf(stderr, "BenchHost: no window (%lu)\n", GetLastError());
        return 2;
    }
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (s_hhk)
        UnhookWindowsHookEx(s_hhk);
    if (s_hhkCallWnd)
        UnhookWindowsHookEx(s_hhkCallWnd);
    return 0;
}
