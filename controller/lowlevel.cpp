// Applications of the other bitness, served by the controller itself. On
// 64-bit Windows a hook library is loaded only into processes of its own
// bitness (64-bit ones for the 64-bit flavor, 32-bit ones for the 32-bit
// flavor); a low-level mouse hook needs no library and sees their input too.
// Its callback only hands the event on to our window and returns: the
// system drops, and newer versions silently remove, a low-level hook that is
// slow to answer. Which events are ours is core/serve_logic.h's rule.
#include "controller.h"

#include "delivery.h"
#include "lowlevel_logic.h"
#include "pan.h"
#include "rolvikd.h"
#include "serve_logic.h"
#include "wheel.h"

HHOOK hhkLowLevel;

// Not in the headers for the versions the controller targets.
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif
enum { SPI_GETMOUSEWHEELROUTING_ = 0x201C, MOUSEWHEEL_ROUTING_MOUSE_POS_ = 2 };

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);
typedef BOOL(WINAPI* GetGUIThreadInfoFn)(DWORD, GUITHREADINFO*);

static const bool s_fSelf64 = sizeof(void*) == 8;
// Windows 95 and NT 4.0 have no IsWow64Process, and the first NT 4.0 no
// GetGUIThreadInfo: looked up at run time.
static IsWow64ProcessFn s_pfnIsWow64Process;
static GetGUIThreadInfoFn s_pfnGetGUIThreadInfo;
static ProcessKindTable s_kinds;
// Whether this is Wine, asked once: it sends the wheel to the window under
// the pointer whatever the setting.
static bool s_fWine;
// Seen by the callback itself, so that moves without the middle button are
// never posted; the release it saw is also the release waiting for a step.
static bool s_fMiddleHeld;
// One move in the queue at a time: a step takes the pointer's position when
// it runs, so a later move adds nothing but work.
static bool s_fMovePending;

static FARPROC LookUp(const char* module, const char* name)
{
    HMODULE h = GetModuleHandleA(module);
    return h ? GetProcAddress(h, name) : NULL;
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

// Windows 10 says where it sends the wheel; Wine sends it to the window
// under the pointer, as it does every mouse message; earlier Windows to the
// focus window. Read at every notch: the user may change the setting
// ("scroll inactive windows") while the controller runs.
static bool WheelGoesToFocus(void)
{
    UINT uRouting = 0;
    if (SystemParametersInfoA(SPI_GETMOUSEWHEELROUTING_, 0, &uRouting, 0))
        return uRouting != MOUSEWHEEL_ROUTING_MOUSE_POS_;
    return !s_fWine;
}

void InstallLowLevelHook(void)
{
    s_pfnIsWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(LookUp("kernel32.dll", "IsWow64Process")));
    s_pfnGetGUIThreadInfo = reinterpret_cast<GetGUIThreadInfoFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "GetGUIThreadInfo")));
    BOOL fWow64 = FALSE;
    bool fAsked = s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(GetCurrentProcess(), &fWow64);
    if (!ChooseLowLevelHook(s_fSelf64, fAsked, fWow64 != FALSE))
        return;
    ClearProcessKinds(&s_kinds);
    s_fWine = LookUp("ntdll.dll", "wine_get_version") != NULL;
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
    bool fAsked = hProcess != NULL && s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(hProcess, &fWow64);
    if (hProcess != NULL)
        CloseHandle(hProcess);
    kind = KindFromWow64Answer(s_fSelf64, fAsked, fWow64 != FALSE);
    RememberProcessKind(&s_kinds, dwProcessId, kind);
    return kind;
}

static bool KeyHeld(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// A thread's capture, focus and active windows (0: the foreground thread,
// the one that gets the mouse's messages now); all NULL when unknown.
static void ThreadInfo(DWORD idThread, GUITHREADINFO* gui)
{
    ZeroMemory(gui, sizeof *gui);
    gui->cbSize = sizeof *gui;
    if (s_pfnGetGUIThreadInfo == NULL || !s_pfnGetGUIThreadInfo(idThread, gui))
        ZeroMemory(gui, sizeof *gui);
}

// Whether the event is ours: the window that receives its message belongs to
// a process of the other bitness. *phwndReceiver: that window.
static bool IsOurs(const PointerFacts& pointer, bool fWheel, HWND* phwndReceiver)
{
    GUITHREADINFO gui;
    ThreadInfo(0, &gui);
    ReceiverFacts f;
    f.fWheel = fWheel;
    f.fWheelToFocus = fWheel && WheelGoesToFocus();
    f.hwndCapture = reinterpret_cast<uintptr_t>(gui.hwndCapture);
    f.hwndFocus = reinterpret_cast<uintptr_t>(gui.hwndFocus);
    f.hwndPointer = reinterpret_cast<uintptr_t>(pointer.hwnd);
    HWND hwnd = reinterpret_cast<HWND>(ReceivingWindow(f));
    *phwndReceiver = hwnd;
    DWORD dwProcessId = 0;
    if (hwnd == NULL || GetWindowThreadProcessId(hwnd, &dwProcessId) == 0)
        return false;
    return WhoServes(s_fSelf64, KindOfProcess(dwProcessId)) == SERVED_BY_CONTROLLER;
}

// The wheel's remainder and the "OpusWwd" alternation of the windows served
// here, as each process keeps its own.
static WheelCarry s_wheelCarry;
static int32_t s_fSkipWordWindow;

// The library reads the focus and active windows of its own thread; here
// they are those of the thread that receives the notch.
static void ServeWheel(const LowLevelEvent& ev, const PointerFacts& pointer, HWND hwndReceiver)
{
    GUITHREADINFO gui;
    ThreadInfo(GetWindowThreadProcessId(hwndReceiver, NULL), &gui);
    NotchOrigin o;
    o.platform = QueryVersion();
    o.message = ev.message;
    o.wParam = MAKEWPARAM(0, static_cast<WORD>(ev.delta));
    o.lParam = MAKELPARAM(ev.x, ev.y);
    o.pt = pointer.pt;
    o.uWheelMsg = 0;
    o.hwndFocus = gui.hwndFocus != NULL ? gui.hwndFocus : hwndReceiver;
    o.hwndActive = gui.hwndActive;
    o.shift = KeyHeld(VK_SHIFT);
    o.ctrl = KeyHeld(VK_CONTROL);
    o.alt = KeyHeld(VK_MENU);
    // Another process's scroll position cannot be watched from here (Wine
    // reads it as 0): the requests go at once.
    ServeNotch(o, hwndAdjustDlg != NULL, hwndMain, &s_wheelCarry, &s_fSkipWordWindow, NULL);
}

// A launch is ours anyway: started at once, without a request to ourselves.
// The neutral pan cursor cannot be shown over another process's window.
static void ServeMiddlePress(const PointerFacts& pointer)
{
    MiddlePressOutcome o = ActOnMiddlePress(KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU), pointer);
    if (o.launchCode != LAUNCH_NONE)
        LaunchConfigured(hwndMain, static_cast<WPARAM>(o.launchCode));
}

// --- the pan ---------------------------------------------------------------
// The library's pan object, from here: a timer of our window wakes it while
// the pointer rests, and the release seen by the hook ends it. No cursors:
// the controller cannot set them over another process's window.
enum { PAN_TIMER_ID = 1 };

static PanSession s_pan;
static bool s_fPanTimer;

// A release already seen by the hook. The look lets the system call the
// hook for input that is waiting, as the library's look for a waiting
// button-up makes its thread read input at once.
static bool ReleaseSeen(void)
{
    MSG msg;
    PeekMessageA(&msg, hwndMain, UM_LOWLEVELMOUSE, UM_LOWLEVELMOUSE, PM_NOREMOVE | PM_NOYIELD);
    return !s_fMiddleHeld;
}

static void ArmPanTimer(UINT msWait, bool fAfresh)
{
    if (s_fPanTimer && !fAfresh)
        return;
    s_fPanTimer = SetTimer(hwndMain, PAN_TIMER_ID, msWait, NULL) != 0;
}

static void KillPanTimer(void)
{
    if (s_fPanTimer)
        KillTimer(hwndMain, PAN_TIMER_ID);
    s_fPanTimer = false;
}

// No catching up here: the window is another process's, which reads its
// X input (the release among it) only between our requests, so a burst of
// them would hold the release back; a late step starts the schedule afresh.
static const PanHost kHost = {ReleaseSeen, ArmPanTimer, KillPanTimer, NULL, &s_fSkipWordWindow, 1};

static void StepPan(void)
{
    KillPanTimer();
    if (!s_pan.fActive)
        return;
    // A release the hook never reported (the system may drop or remove a
    // low-level hook) must not leave the window scrolling for good.
    if (!KeyHeld(VK_MBUTTON)) {
        EndPan(&s_pan, kHost);
        return;
    }
    PointerFacts pointer;
    GatherPointerFacts(&pointer, NULL);
    // Where the library pans, a move back here steps again.
    HWND hwndReceiver;
    if (IsOurs(pointer, false, &hwndReceiver))
        PanAt(&s_pan, kHost, pointer.pt, &pointer, false);
}

bool ServeTimer(WPARAM idTimer)
{
    if (idTimer != PAN_TIMER_ID)
        return false;
    StepPan();
    return true;
}

void ServeLowLevelMouse(WPARAM wParam, LPARAM lParam)
{
    // Only our own hook posts this. Anyone can post anything to our window:
    // without the hook (Windows 95, NT 4.0, 32-bit Windows) there is no
    // IsWow64Process to ask, or every process would look of the other
    // bitness to it.
    if (hhkLowLevel == NULL)
        return;
    LowLevelEvent ev = UnpackLowLevelEvent(static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    if (ev.message == WM_MOUSEMOVE)
        s_fMovePending = false;
    if (ev.message == WM_MBUTTONUP) {
        EndPan(&s_pan, kHost);
        return;
    }
    // A notch or a press where the system recorded it, as the library takes
    // it from its message; a pan at the pointer's position now.
    POINT ptEvent = {ev.x, ev.y};
    PointerFacts pointer;
    GatherPointerFacts(&pointer, ev.message == WM_MOUSEMOVE ? NULL : &ptEvent);
    bool fWheel = ev.message == WM_MOUSEWHEEL || ev.message == WM_MOUSEHWHEEL;
    HWND hwndReceiver;
    if (!IsOurs(pointer, fWheel, &hwndReceiver))
        return;
    switch (ev.message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        ServeWheel(ev, pointer, hwndReceiver);
        break;
    case WM_MBUTTONDOWN:
        ServeMiddlePress(pointer);
        break;
    case WM_MOUSEMOVE:
        if (s_pan.fActive)
            PanAt(&s_pan, kHost, pointer.pt, &pointer, true);
        else
            BeginPan(&s_pan, kHost, pointer);
        break;
    }
}
