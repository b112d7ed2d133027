// Applications of the other bitness, served by the controller itself while
// its companion is away (the fallback; companion.cpp says when). On
// 64-bit Windows a hook library is loaded only into processes of its own
// bitness (64-bit ones for the 64-bit flavor, 32-bit ones for the 32-bit
// flavor); a low-level mouse hook needs no library and sees their input too.
// Its callback only hands the event on to our window and returns: the
// system drops, and newer versions silently remove, a low-level hook that is
// slow to answer: so the hook has a thread of its own that does nothing
// else, and the events are served on another. Which events are ours is
// core/serve_logic.h's rule.
#include "controller.h"

#include "delivery.h"
#include "lowlevel_logic.h"
#include "pan.h"
#include "rolvikd.h"
#include "serve_logic.h"
#include "wheel.h"

static HHOOK volatile hhkLowLevel;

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
typedef HWND(WINAPI* WindowFromPhysicalPointFn)(POINT);
typedef BOOL(WINAPI* PhysicalToLogicalPointFn)(HWND, LPPOINT);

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
static volatile bool s_fMiddleHeld;
// One move in the queue at a time: a step takes the pointer's latest
// position when it runs, so a later move adds nothing but work.
static volatile bool s_fMovePending;
// That position as the hook last saw it (x and y packed, one aligned write).
// Not GetCursorPos: the system moves the cursor only once the low-level
// hooks have answered, and the serving thread may run before that (seen
// under Wine: a pan anchored, or stepped, at the previous position).
static volatile LONG s_lPointer;

// When the callback last ran: input the hook never saw means the system has
// removed it. Looked at on the hook's own thread, this often.
enum { LOWLEVEL_SILENCE_MS = 1000, LOWLEVEL_CHECK_MS = 1000 };
struct LastInputInfo_ {
    UINT cbSize;
    DWORD dwTime;
};
typedef BOOL(WINAPI* GetLastInputInfoFn)(LastInputInfo_*);
static GetLastInputInfoFn s_pfnGetLastInputInfo;
static DWORD volatile s_dwLastCall;
static DWORD s_dwLastLook;
static DWORD s_dwLastReinstall;
static UINT s_nFruitless;

// The hook's own thread, and why it runs (LOWLEVEL_FOR_*).
static HANDLE s_hHookThread;
static DWORD s_idHookThread;
static DWORD s_dwDuties;
enum { HOOK_START_MS = 5000, HOOK_STOP_MS = 5000 };

// The hook's points are physical; on a scaled display the windows, and our
// own lookups, take logical ones. Vista has the conversion, 8.1 the
// per-monitor one (the older one no longer converts there); XP does not
// scale.
static WindowFromPhysicalPointFn s_pfnWindowFromPhysicalPoint;
static PhysicalToLogicalPointFn s_pfnPhysicalToLogicalPoint;

// Events are served on a thread of their own, with a window of its own:
// neither the hook's thread, which only passes them on, nor the
// controller's, whose dialogs and launches may keep it busy for seconds.
static HWND volatile s_hwndServe;
static HANDLE s_hServeThread;
static DWORD s_idServeThread;
static const char kServeClass[] = "RolvikLowLevelServe";
enum { SERVE_START_MS = 5000, SERVE_STOP_MS = 5000 };

static void ServeLowLevelMouse(WPARAM wParam, LPARAM lParam);
static bool ServeTimer(WPARAM idTimer);

static LRESULT CALLBACK LowLevelMouseProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    s_dwLastCall = GetTickCount();
    if (nCode == HC_ACTION && lParam != 0) {
        const MSLLHOOKSTRUCT* pInfo = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        UINT uMsg = static_cast<UINT>(wParam);
        s_lPointer = static_cast<LONG>(MAKELONG(pInfo->pt.x, pInfo->pt.y));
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
            // Marked before the post: the serving thread may take the move
            // and clear the mark before the post returns here.
            bool fMove = uMsg == WM_MOUSEMOVE;
            if (fMove)
                s_fMovePending = true;
            if (!PostMessageA(s_hwndServe, UM_LOWLEVELMOUSE, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) && fMove)
                s_fMovePending = false;
        }
    }
    return CallNextHookEx(hhkLowLevel, nCode, wParam, lParam);
}

// By the transform of the window under the point (the conversion takes a
// window, which must hold the point): the point as that window's own
// thread reads the pointer, as its library would. Unchanged where there is
// nothing to convert with; Wine 8 does not scale (LogPixels 144: the
// program's cursor position and the X pointer's agree).
static POINT LogicalPoint(POINT pt)
{
    if (s_pfnWindowFromPhysicalPoint == NULL || s_pfnPhysicalToLogicalPoint == NULL)
        return pt;
    HWND hwnd = s_pfnWindowFromPhysicalPoint(pt);
    POINT ptLogical = pt;
    if (hwnd == NULL || !s_pfnPhysicalToLogicalPoint(hwnd, &ptLogical))
        return pt;
    return ptLogical;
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

bool WantsLowLevelHook(void)
{
    s_pfnIsWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(LookUp("kernel32.dll", "IsWow64Process")));
    s_pfnGetGUIThreadInfo = reinterpret_cast<GetGUIThreadInfoFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "GetGUIThreadInfo")));
    BOOL fWow64 = FALSE;
    bool fAsked = s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(GetCurrentProcess(), &fWow64);
    s_fWine = LookUp("ntdll.dll", "wine_get_version") != NULL;
    return ChooseLowLevelHook(s_fSelf64, fAsked, fWow64 != FALSE);
}


// *pfAsked: false where nobody could ask (it cannot be opened).
static ProcessKind KindOfProcess(DWORD dwProcessId, bool* pfAsked)
{
    *pfAsked = true;
    ProcessKind kind = LookupProcessKind(&s_kinds, dwProcessId);
    if (kind != PROCESS_UNKNOWN)
        return kind;
    // The limited right is enough from Vista on, also for elevated programs;
    // earlier 64-bit versions know only the full one. The handle is kept
    // with the answer, so that the id is not reused while it is remembered.
    HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, dwProcessId);
    if (hProcess == NULL)
        hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, dwProcessId);
    BOOL fWow64 = FALSE;
    bool fAsked = hProcess != NULL && s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(hProcess, &fWow64);
    kind = KindFromWow64Answer(s_fSelf64, fAsked, fWow64 != FALSE);
    // One that cannot be opened is asked again next time: its id alone
    // could be another process's by then.
    if (hProcess == NULL) {
        *pfAsked = false;
        return kind;
    }
    HANDLE hOld = reinterpret_cast<HANDLE>(
        RememberProcessKind(&s_kinds, dwProcessId, kind, reinterpret_cast<uintptr_t>(hProcess)));
    if (hOld != NULL)
        CloseHandle(hOld);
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
    // Our own windows (the dialogs) are the library's.
    if (dwProcessId == GetCurrentProcessId())
        return false;
    bool fAsked;
    ProcessKind kind = KindOfProcess(dwProcessId, &fAsked);
    return FallbackServes(s_fSelf64, kind, fAsked, FallbackServesOther(), ThreadHooksInUse());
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
    o.lParam = MAKELPARAM(pointer.pt.x, pointer.pt.y);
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

// A launch is ours anyway: started by the controller's window, whose wait
// for the program delays nothing here.
// The neutral pan cursor cannot be shown over another process's window.
static void ServeMiddlePress(const PointerFacts& pointer)
{
    MiddlePressOutcome o = ActOnMiddlePress(KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU), pointer);
    if (o.launchCode != LAUNCH_NONE)
        PostMessageA(hwndMain, UM_LAUNCH, static_cast<WPARAM>(o.launchCode), 0);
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
    PeekMessageA(&msg, s_hwndServe, UM_LOWLEVELMOUSE, UM_LOWLEVELMOUSE, PM_NOREMOVE | PM_NOYIELD);
    return !s_fMiddleHeld;
}

static void ArmPanTimer(UINT msWait, bool fAfresh)
{
    if (s_fPanTimer && !fAfresh)
        return;
    s_fPanTimer = SetTimer(s_hwndServe, PAN_TIMER_ID, msWait, NULL) != 0;
}

static void KillPanTimer(void)
{
    if (s_fPanTimer)
        KillTimer(s_hwndServe, PAN_TIMER_ID);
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

static bool ServeTimer(WPARAM idTimer)
{
    if (idTimer != PAN_TIMER_ID)
        return false;
    StepPan();
    return true;
}

static void ServeLowLevelMouse(WPARAM wParam, LPARAM lParam)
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
    // it from its message; a pan at the pointer's latest position.
    POINT ptEvent = {ev.x, ev.y};
    if (ev.message == WM_MOUSEMOVE) {
        LONG l = s_lPointer;
        ptEvent.x = static_cast<SHORT>(LOWORD(l));
        ptEvent.y = static_cast<SHORT>(HIWORD(l));
    }
    ptEvent = LogicalPoint(ptEvent);
    PointerFacts pointer;
    GatherPointerFacts(&pointer, &ptEvent);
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

// --- the serving thread and the hook's life ------------------------------
static LRESULT CALLBACK ServeWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case UM_LOWLEVELMOUSE:
        ServeLowLevelMouse(wParam, lParam);
        return 0;
    case WM_TIMER:
        if (ServeTimer(wParam))
            return 0;
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static DWORD WINAPI ServeThreadMain(LPVOID pReady)
{
    JoinMainThreadDesktop();
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = ServeWndProc;
    wc.hInstance = hInst;
    wc.lpszClassName = kServeClass;
    RegisterClassA(&wc);
    // A message-only window: never shown, never enumerated.
    HWND hwnd = CreateWindowExA(0, kServeClass, NULL, 0, 0, 0, 0, 0, reinterpret_cast<HWND>(-3), NULL, hInst, NULL);
    s_hwndServe = hwnd;
    SetEvent(static_cast<HANDLE>(pReady));
    if (hwnd == NULL)
        return 0;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    EndPan(&s_pan, kHost);
    DestroyWindow(hwnd);
    s_hwndServe = NULL;
    return 0;
}

static bool StartServeThread(void)
{
    if (s_hServeThread != NULL)
        return s_hwndServe != NULL;
    HANDLE hReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (hReady == NULL)
        return false;
    s_hServeThread = CreateThread(NULL, 0, ServeThreadMain, hReady, 0, &s_idServeThread);
    if (s_hServeThread != NULL) {
        HANDLE ah[2] = {hReady, s_hServeThread};
        WaitAnsweringSent(2, ah, SERVE_START_MS, NULL);
    }
    CloseHandle(hReady);
    return s_hwndServe != NULL;
}

static void StopServeThread(void)
{
    if (s_hServeThread == NULL)
        return;
    PostThreadMessageA(s_idServeThread, WM_QUIT, 0, 0);
    WaitAnsweringSent(1, &s_hServeThread, SERVE_STOP_MS, NULL);
    CloseHandle(s_hServeThread);
    s_hServeThread = NULL;
}

// --- the hook's own thread ---------------------------------------------------
// Windows 7 and later remove a low-level hook that answered late, without
// a word, and nothing tells us: it is put in again when the system has had
// input that the hook never saw (lowlevel_logic.h). A reinstall that fails
// is tried again at the next look.
static void CheckLowLevelHook(void)
{
    DWORD dwNow = GetTickCount();
    if (hhkLowLevel != NULL) {
        if (s_pfnGetLastInputInfo == NULL)
            return;
        // A call since the last reinstall: that one was needed.
        if (static_cast<int32_t>(s_dwLastCall - s_dwLastReinstall) > 0)
            s_nFruitless = 0;
        if (dwNow - s_dwLastLook < LowLevelRecheckPause(s_nFruitless))
            return;
        s_dwLastLook = dwNow;
        LastInputInfo_ lii;
        lii.cbSize = sizeof lii;
        if (!s_pfnGetLastInputInfo(&lii) || !LowLevelHookLost(dwNow, s_dwLastCall, lii.dwTime, LOWLEVEL_SILENCE_MS))
            return;
        if (static_cast<int32_t>(s_dwLastCall - s_dwLastReinstall) <= 0 && s_dwLastReinstall != 0)
            ++s_nFruitless;
        // The old handle may still be ours (a false alarm): never two hooks.
        UnhookWindowsHookEx(hhkLowLevel);
        hhkLowLevel = NULL;
    }
    hhkLowLevel = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, hInst, 0);
    s_dwLastReinstall = dwNow;
    // Input before this moment is not the new hook's to have seen.
    s_dwLastCall = dwNow;
}

static DWORD WINAPI LowLevelThreadMain(LPVOID pReady)
{
    // A low-level hook set from another desktop would see no input of ours.
    JoinMainThreadDesktop();
    MSG msg;
    // The queue exists before anyone may post to it.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    s_dwLastCall = GetTickCount();
    s_dwLastLook = s_dwLastCall;
    s_dwLastReinstall = 0;
    s_nFruitless = 0;
    hhkLowLevel = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, hInst, 0);
    UINT_PTR idTimer = SetTimer(NULL, 0, LOWLEVEL_CHECK_MS, NULL);
    SetEvent(static_cast<HANDLE>(pReady));
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.hwnd == NULL && msg.message == WM_TIMER)
            CheckLowLevelHook();
    }
    if (idTimer)
        KillTimer(NULL, idTimer);
    if (hhkLowLevel != NULL)
        UnhookWindowsHookEx(hhkLowLevel);
    hhkLowLevel = NULL;
    return 0;
}

static void StartLowLevelHook(void)
{
    if (s_hHookThread != NULL)
        return;
    s_pfnWindowFromPhysicalPoint = reinterpret_cast<WindowFromPhysicalPointFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "WindowFromPhysicalPoint")));
    s_pfnPhysicalToLogicalPoint = reinterpret_cast<PhysicalToLogicalPointFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "PhysicalToLogicalPointForPerMonitorDPI")));
    if (s_pfnPhysicalToLogicalPoint == NULL)
        s_pfnPhysicalToLogicalPoint = reinterpret_cast<PhysicalToLogicalPointFn>(
            reinterpret_cast<void*>(LookUp("user32.dll", "PhysicalToLogicalPoint")));
    s_pfnGetLastInputInfo = reinterpret_cast<GetLastInputInfoFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "GetLastInputInfo")));
    if (!StartServeThread())
        return;
    ClearProcessKinds(&s_kinds);
    HANDLE hReady = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (hReady == NULL)
        return;
    s_hHookThread = CreateThread(NULL, 0, LowLevelThreadMain, hReady, 0, &s_idHookThread);
    if (s_hHookThread != NULL) {
        HANDLE ah[2] = {hReady, s_hHookThread};
        WaitAnsweringSent(2, ah, HOOK_START_MS, NULL);
    }
    CloseHandle(hReady);
}

void StopLowLevelHook(void)
{
    if (s_hHookThread != NULL) {
        PostThreadMessageA(s_idHookThread, WM_QUIT, 0, 0);
        WaitAnsweringSent(1, &s_hHookThread, HOOK_STOP_MS, NULL);
        CloseHandle(s_hHookThread);
        s_hHookThread = NULL;
    }
    StopServeThread();
    // The answers kept with their handles go with the hook.
    for (uint32_t i = 0; i < s_kinds.used; ++i) {
        if (s_kinds.handle[i] != 0)
            CloseHandle(reinterpret_cast<HANDLE>(s_kinds.handle[i]));
    }
    ClearProcessKinds(&s_kinds);
}

bool LowLevelHookRunning(void)
{
    return s_hHookThread != NULL;
}

void SetLowLevelDuty(DWORD dwDuty, bool fOn)
{
    s_dwDuties = fOn ? (s_dwDuties | dwDuty) : (s_dwDuties & ~dwDuty);
    if (s_dwDuties != 0)
        StartLowLevelHook();
    else
        StopLowLevelHook();
}
