// The controller's hooks on 64-bit Windows, on a thread of their own that
// does nothing else, so that no dialog, launch or message box of the
// controller's window can delay them: the library's two hooks put into each
// GUI thread of the flavor's own bitness as thread hooks.
//
// New threads are learnt of through out-of-context WinEvents (a window
// created, shown, brought to the foreground) and, at start, a walk of the
// existing windows. Out of context, the system queues the events for this
// thread and the application does not wait for us: with this process
// stopped, another created and showed 20 windows as fast as with it
// running (15.6 ms against 10-21 ms each, Wine 8). The creation event comes
// before the window can be shown, let alone get a notch, so the hook is in
// place before its first wheel message is retrieved; the show and
// foreground events catch a thread whose creation was missed (the table was
// full, the process could not be asked yet).
#include "controller.h"

#include "companion_logic.h"
#include "lowlevel_logic.h"

#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

// Not in the headers for the versions the controller targets; looked up at
// run time (64-bit Windows has them all).
enum {
    EVENT_SYSTEM_FOREGROUND_ = 0x0003,
    EVENT_OBJECT_CREATE_ = 0x8000,
    EVENT_OBJECT_SHOW_ = 0x8002,
    WINEVENT_OUTOFCONTEXT_ = 0x0000,
    OBJID_WINDOW_ = 0,
    CHILDID_SELF_ = 0
};
typedef void* HWINEVENTHOOK_;
typedef void(CALLBACK* WinEventProcFn)(HWINEVENTHOOK_, DWORD, HWND, LONG, LONG, DWORD, DWORD);
typedef HWINEVENTHOOK_(WINAPI* SetWinEventHookFn)(DWORD, DWORD, HMODULE, WinEventProcFn, DWORD, DWORD, DWORD);
typedef BOOL(WINAPI* UnhookWinEventFn)(HWINEVENTHOOK_);
typedef HANDLE(WINAPI* OpenThreadFn)(DWORD, BOOL, DWORD);
typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);
typedef HDESK(WINAPI* GetThreadDesktopFn)(DWORD);
typedef BOOL(WINAPI* SetThreadDesktopFn)(HDESK);


// Ended threads are swept out this often; a thread's own hooks go with it.
enum { SWEEP_MS = 1000, HOOK_THREAD_START_MS = 10000, HOOK_THREAD_STOP_MS = 5000 };

static HANDLE s_hThread;
static DWORD s_idThread;
static HANDLE s_hReady;
static bool s_fCallWndProc;
static HOOKPROC s_pfnGetMsg;
static HOOKPROC s_pfnCallWnd;
static ThreadTable s_table;
static SetWinEventHookFn s_pfnSetWinEventHook;
static UnhookWinEventFn s_pfnUnhookWinEvent;
static OpenThreadFn s_pfnOpenThread;
static IsWow64ProcessFn s_pfnIsWow64Process;
static bool s_fUnaskableReported;
// Any one of the thread hooks of each kind, for UM_GETHOOK: the library
// only needs to know that it is linked (CallNextHookEx ignores the handle
// on every system that has thread hooks of another process's threads).
static HHOOK volatile s_hhkAnyMsg;
static HHOOK volatile s_hhkAnyCall;

// The thread and the process behind the ids are still the window's: between
// reading the ids and opening them, both may have ended and their ids gone
// to others. A live window means a live thread and process, and once the
// thread's handle is held its id names no other thread; so the window is
// read again after each open.
static bool StillTheWindows(HWND hwnd, DWORD tid, DWORD pid)
{
    DWORD pidNow = 0;
    return GetWindowThreadProcessId(hwnd, &pidNow) == tid && pidNow == pid;
}

// Whether the process is of this flavor's bitness (BITNESS_OWN), of the
// other one, or one nobody can ask. Hooking one that cannot be asked could
// put a hook of the wrong bitness in our thread for every one of its
// messages: it is not hooked, and the controller's low-level hook serves it.
enum Bitness { BITNESS_OWN, BITNESS_OTHER, BITNESS_UNASKABLE, BITNESS_GONE };

static Bitness BitnessOf(HWND hwnd, DWORD tid, DWORD pid)
{
    if (pid == GetCurrentProcessId())
        return BITNESS_OWN;
    HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (hProcess == NULL)
        hProcess = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (hProcess == NULL)
        return GetLastError() == ERROR_ACCESS_DENIED ? BITNESS_UNASKABLE : BITNESS_GONE;
    if (!StillTheWindows(hwnd, tid, pid)) {
        CloseHandle(hProcess);
        return BITNESS_GONE;
    }
    BOOL fWow64 = FALSE;
    bool fAsked = s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(hProcess, &fWow64);
    CloseHandle(hProcess);
    if (!fAsked)
        return BITNESS_UNASKABLE;
    bool fSelf64 = sizeof(void*) == 8;
    return KindFromWow64Answer(fSelf64, true, fWow64 != FALSE) == (fSelf64 ? PROCESS_64 : PROCESS_32) ? BITNESS_OWN
                                                                                                      : BITNESS_OTHER;
}

static void ReportUnaskable(void)
{
    // Once: from then on the low-level hook stays for such processes.
    if (!s_fUnaskableReported)
        s_fUnaskableReported = PostMessageA(hwndMain, UM_UNASKABLESEEN, 0, 0) != FALSE;
}

static void Unhook(HookedThread* e)
{
    if (e->hhkGetMessage)
        UnhookWindowsHookEx(reinterpret_cast<HHOOK>(e->hhkGetMessage));
    if (e->hhkCallWndProc)
        UnhookWindowsHookEx(reinterpret_cast<HHOOK>(e->hhkCallWndProc));
    if (e->hThread)
        CloseHandle(reinterpret_cast<HANDLE>(e->hThread));
}

static void Publish(void)
{
    HHOOK hhkMsg = NULL, hhkCall = NULL;
    for (uint32_t i = 0; i < s_table.count && (!hhkMsg || !hhkCall); ++i) {
        if (!hhkMsg)
            hhkMsg = reinterpret_cast<HHOOK>(s_table.entries[i].hhkGetMessage);
        if (!hhkCall)
            hhkCall = reinterpret_cast<HHOOK>(s_table.entries[i].hhkCallWndProc);
    }
    s_hhkAnyMsg = hhkMsg;
    s_hhkAnyCall = hhkCall;
}

// Ended threads out of the table: their ids may be given to new threads
// once we close our handles.
static void Sweep(void)
{
    bool fChanged = false;
    for (uint32_t i = 0; i < s_table.count;) {
        HookedThread* e = &s_table.entries[i];
        if (WaitForSingleObject(reinterpret_cast<HANDLE>(e->hThread), 0) == WAIT_OBJECT_0) {
            Unhook(e);
            RemoveThread(&s_table, e);
            fChanged = true;
        } else {
            ++i;
        }
    }
    if (fChanged)
        Publish();
}

static void Consider(HWND hwnd)
{
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    if (tid == 0 || FindThread(&s_table, tid) != NULL)
        return;
    // Of our own threads only the window's: the others (the fallback's
    // serving window) take no input.
    if (pid == GetCurrentProcessId() && tid != idMainThread)
        return;
    if (s_table.count >= THREAD_HOOK_LIMIT)
        Sweep();
    // The handle keeps the id from being reused while the entry lives. A
    // thread that cannot be opened cannot be told apart from its successor:
    // it is left alone.
    HANDLE hThread = s_pfnOpenThread(SYNCHRONIZE, FALSE, tid);
    if (hThread == NULL) {
        if (GetLastError() == ERROR_ACCESS_DENIED)
            ReportUnaskable();
        return;
    }
    if (!StillTheWindows(hwnd, tid, pid)) {
        CloseHandle(hThread);
        return;
    }
    Bitness bitness = BitnessOf(hwnd, tid, pid);
    if (bitness == BITNESS_GONE) {
        CloseHandle(hThread);
        return;
    }
    HookedThread* e = AddThread(&s_table, tid);
    if (e == NULL) {
        CloseHandle(hThread);
        return;
    }
    e->hThread = reinterpret_cast<uintptr_t>(hThread);
    if (bitness == BITNESS_UNASKABLE)
        ReportUnaskable();
    if (bitness != BITNESS_OWN)
        return;
    e->hhkGetMessage = reinterpret_cast<uintptr_t>(SetWindowsHookExA(WH_GETMESSAGE, s_pfnGetMsg, hinstHook, tid));
    if (s_fCallWndProc)
        e->hhkCallWndProc =
            reinterpret_cast<uintptr_t>(SetWindowsHookExA(WH_CALLWNDPROC, s_pfnCallWnd, hinstHook, tid));
    if (!s_hhkAnyMsg || (s_fCallWndProc && !s_hhkAnyCall))
        Publish();
}

static void CALLBACK WinEventProc(HWINEVENTHOOK_, DWORD, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    if (hwnd != NULL && idObject == OBJID_WINDOW_ && idChild == CHILDID_SELF_)
        Consider(hwnd);
}

// Wine starts a new thread on the desktop of the process that started ours,
// not on the one ours was started on (STARTUPINFO.lpDesktop, as scripts/run
// starts us in its virtual desktop), where the main thread and its window
// are: hooks, events and the walk would meet none of those windows there.
// Windows gives every thread the process's desktop, so this changes nothing.
// Before the thread's first window, hook or queue.
void JoinMainThreadDesktop(void)
{
    GetThreadDesktopFn pfnGet =
        reinterpret_cast<GetThreadDesktopFn>(reinterpret_cast<void*>(LookUp("user32.dll", "GetThreadDesktop")));
    SetThreadDesktopFn pfnSet =
        reinterpret_cast<SetThreadDesktopFn>(reinterpret_cast<void*>(LookUp("user32.dll", "SetThreadDesktop")));
    HDESK hDesktop = pfnGet && pfnSet ? pfnGet(idMainThread) : NULL;
    if (hDesktop != NULL)
        pfnSet(hDesktop);
}

static BOOL CALLBACK WalkChild(HWND hwnd, LPARAM)
{
    Consider(hwnd);
    return TRUE;
}

static BOOL CALLBACK WalkTop(HWND hwnd, LPARAM)
{
    Consider(hwnd);
    EnumChildWindows(hwnd, WalkChild, 0);
    return TRUE;
}

static DWORD WINAPI HookThreadMain(LPVOID)
{
    JoinMainThreadDesktop();
    MSG msg;
    // The queue exists before anyone may post to it.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    // The events first, then the walk: a window made in between is seen
    // twice rather than never.
    HWINEVENTHOOK_ hweWindows = s_pfnSetWinEventHook(EVENT_OBJECT_CREATE_, EVENT_OBJECT_SHOW_, NULL, WinEventProc, 0,
                                                     0, WINEVENT_OUTOFCONTEXT_);
    HWINEVENTHOOK_ hweForeground = s_pfnSetWinEventHook(EVENT_SYSTEM_FOREGROUND_, EVENT_SYSTEM_FOREGROUND_, NULL,
                                                        WinEventProc, 0, 0, WINEVENT_OUTOFCONTEXT_);
    EnumWindows(WalkTop, 0);
    UINT_PTR idTimer = SetTimer(NULL, 0, SWEEP_MS, NULL);
    SetEvent(s_hReady);

    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.hwnd == NULL && msg.message == WM_TIMER) {
            Sweep();
            continue;
        }
        DispatchMessageA(&msg);
    }

    if (idTimer)
        KillTimer(NULL, idTimer);
    if (hweWindows)
        s_pfnUnhookWinEvent(hweWindows);
    if (hweForeground)
        s_pfnUnhookWinEvent(hweForeground);
    s_hhkAnyMsg = NULL;
    s_hhkAnyCall = NULL;
    for (uint32_t i = 0; i < s_table.count; ++i)
        Unhook(&s_table.entries[i]);
    ClearThreadTable(&s_table);
    return 0;
}

bool StartHookThread(bool fCallWndProc)
{
    s_pfnSetWinEventHook = reinterpret_cast<SetWinEventHookFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "SetWinEventHook")));
    s_pfnUnhookWinEvent = reinterpret_cast<UnhookWinEventFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "UnhookWinEvent")));
    s_pfnOpenThread = reinterpret_cast<OpenThreadFn>(reinterpret_cast<void*>(LookUp("kernel32.dll", "OpenThread")));
    s_pfnIsWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(LookUp("kernel32.dll", "IsWow64Process")));
    s_pfnGetMsg = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hinstHook, "GetMsgProc")));
    s_pfnCallWnd = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hinstHook, "CallWndProc")));
    if (s_pfnSetWinEventHook == NULL || s_pfnUnhookWinEvent == NULL || s_pfnOpenThread == NULL || s_pfnGetMsg == NULL)
        return false;
    s_fCallWndProc = fCallWndProc && s_pfnCallWnd != NULL;
    ClearThreadTable(&s_table);
    s_hReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (s_hReady == NULL)
        return false;
    s_hThread = CreateThread(NULL, 0, HookThreadMain, NULL, 0, &s_idThread);
    if (s_hThread == NULL) {
        CloseHandle(s_hReady);
        s_hReady = NULL;
        return false;
    }
    // Every existing thread is hooked before the controller's loop runs. The
    // threads hooked so far ask us for their hook handles meanwhile.
    HANDLE ah[2] = {s_hReady, s_hThread};
    WaitAnsweringSent(2, ah, HOOK_THREAD_START_MS, NULL);
    return true;
}

bool HookThreadRunning(void)
{
    return s_hThread != NULL;
}

void StopHookThread(void)
{
    if (s_hThread == NULL)
        return;
    PostThreadMessageA(s_idThread, WM_QUIT, 0, 0);
    WaitAnsweringSent(1, &s_hThread, HOOK_THREAD_STOP_MS, NULL);
    CloseHandle(s_hThread);
    s_hThread = NULL;
    if (s_hReady != NULL)
        CloseHandle(s_hReady);
    s_hReady = NULL;
}

HHOOK AnyThreadHook(WPARAM which)
{
    return which == GETHOOK_CALLWNDPROC ? s_hhkAnyCall : s_hhkAnyMsg;
}

// Read on the window's thread while the hook thread writes: a single
// aligned word, good enough for a count.
LRESULT HookedThreadCount(WPARAM which)
{
    const volatile ThreadTable* t = &s_table;
    return static_cast<LRESULT>(which == 1 ? t->refused : t->count);
}
