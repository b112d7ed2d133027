// Installs the empty global WH_GETMESSAGE hook (BenchEmptyHook.dll, beside
// this program) for as long as its hidden window lives. With dll=NAME it
// installs that library's GetMsgProc instead: RolvikD.dll so, without a
// controller window anywhere, is the hook a dead controller leaves behind. It answers
// A second word callwndproc adds the library's CallWndProc as a
// WH_CALLWNDPROC hook, as the controller installs both on NT.
// With lowlevel it installs an empty WH_MOUSE_LL hook instead: the floor
// of the controller's low-level hook on 64-bit Windows. It answers
// UM_GETHOOK like the controller, so the measuring process waits for either
// host in the same way. WM_CLOSE ends it; the hook is removed before exit,
// since Wine keeps a dead installer's global hooks acting.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "bench_protocol.h"

static HHOOK s_hhk;
static HHOOK s_hhkCall;

static LRESULT CALLBACK EmptyLowLevelProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(s_hhk, nCode, wParam, lParam);
}

static LRESULT CALLBACK HostWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case BENCH_UM_GETHOOK:
        return wParam == 0 ? (LRESULT)s_hhk : 0;
    case WM_DESTROY:
        if (s_hhk)
            UnhookWindowsHookEx(s_hhk);
        if (s_hhkCall)
            UnhookWindowsHookEx(s_hhkCall);
        s_hhk = s_hhkCall = NULL;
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
    HOOKPROC procCall = !fLowLevel && argc >= 3 && strcmp(argv[2], "callwndproc") == 0
                            ? (HOOKPROC)GetProcAddress(hmod, "CallWndProc")
                            : NULL;
    if (procCall)
        s_hhkCall = SetWindowsHookExA(WH_CALLWNDPROC, procCall, hmod, 0);
    if (!s_hhk) {
        fprintf(stderr, "BenchHost: SetWindowsHookExA failed (%lu)\n", GetLastError());
        return 2;
    }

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
    if (s_hhkCall)
        UnhookWindowsHookEx(s_hhkCall);
    return 0;
}
