// 64-bit applications served by the controller itself. On 64-bit Windows the
// 32-bit hook library cannot be loaded into 64-bit processes; a low-level
// mouse hook needs no library and sees their input too. Its callback only
// hands the event on to our window and returns: the system drops, and newer
// versions silently remove, a low-level hook that is slow to answer.
#include "controller.h"

#include "win64_logic.h"

HHOOK hhkLowLevel;

// Not in the headers for the versions the controller targets.
#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);

// Windows 95 and NT 4.0 have no IsWow64Process: looked up at run time.
static IsWow64ProcessFn s_pfnIsWow64Process;
static ProcessKindTable s_kinds;
// Seen by the callback itself, so that moves without the middle button are
// never posted.
static bool s_fMiddleHeld;
// One move in the queue at a time: a step takes the pointer's position when
// it runs, so a later move adds nothing but work.
static bool s_fMovePending;

static IsWow64ProcessFn LookUpWow64Query(void)
{
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    if (hKernel == NULL)
        return NULL;
    return reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(hKernel, "IsWow64Process")));
}

static LRESULT CALLBACK LowLevelMouseProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && lParam != 0) {
        const MSLLHOOKSTRUCT* pInfo = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        UINT uMsg = static_cast<UINT>(wParam);
        if (uMsg == WM_MBUTTONDOWN)
            s_fMiddleHeld = true;
        else if (uMsg == WM_MBUTTONUP)
            s_fMiddleHeld = false;
        if (ForwardsLowLevelMouse(uMsg, s_fMiddleHeld) && !(uMsg == WM_MOUSEMOVE && s_fMovePending)) {
            LowLevelEvent ev;
            ev.message = uMsg;
            ev.delta = static_cast<int16_t>(HIWORD(pInfo->mouseData));
            ev.x = pInfo->pt.x;
            ev.y = pInfo->pt.y;
            uintptr_t wp;
            intptr_t lp;
            PackLowLevelEvent(ev, &wp, &lp);
            if (PostMessageA(hwndMain, UM_LOWLEVELMOUSE, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) &&
                uMsg == WM_MOUSEMOVE)
                s_fMovePending = true;
        }
    }
    return CallNextHookEx(hhkLowLevel, nCode, wParam, lParam);
}

void InstallLowLevelHook(void)
{
    s_pfnIsWow64Process = LookUpWow64Query();
    BOOL fWow64 = FALSE;
    bool fAsked = s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(GetCurrentProcess(), &fWow64);
    if (!ChooseLowLevelHook(fAsked, fWow64 != FALSE))
        return;
    ClearProcessKinds(&s_kinds);
    hhkLowLevel = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, hInst, 0);
}

void RemoveLowLevelHook(void)
{
    if (hhkLowLevel != NULL)
        UnhookWindowsHookEx(hhkLowLevel);
    hhkLowLevel = NULL;
}

static ProcessKind KindOfProcess(DWORD dwProcessId)
{
    ProcessKind kind = LookupProcessKind(&s_kinds, dwProcessId);
    if (kind != PROCESS_UNKNOWN)
        return kind;
    // The limited right is enough from Vista on, also for elevated programs;
    // earlier 64-bit versions know only the full one.
    HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
    if (hProcess == NULL)
        hProcess = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwProcessId);
    BOOL fWow64 = FALSE;
    bool fAsked = hProcess != NULL && s_pfnIsWow64Process(hProcess, &fWow64);
    if (hProcess != NULL)
        CloseHandle(hProcess);
    kind = KindFromWow64Answer(fAsked, fWow64 != FALSE);
    RememberProcessKind(&s_kinds, dwProcessId, kind);
    return kind;
}

// The window at the point when a 64-bit process owns it; NULL otherwise, and
// the hook library in that process does the work.
static HWND Window64At(int x, int y)
{
    POINT pt = {x, y};
    HWND hwnd = WindowFromPoint(pt);
    if (hwnd == NULL)
        return NULL;
    DWORD dwProcessId = 0;
    if (GetWindowThreadProcessId(hwnd, &dwProcessId) == 0)
        return NULL;
    return KindOfProcess(dwProcessId) == PROCESS_64 ? hwnd : NULL;
}

void ServeLowLevelMouse(WPARAM wParam, LPARAM lParam)
{
    LowLevelEvent ev = UnpackLowLevelEvent(static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    if (ev.message == WM_MOUSEMOVE)
        s_fMovePending = false;
    HWND hwndTarget = Window64At(ev.x, ev.y);
    if (hwndTarget == NULL)
        return;
}
