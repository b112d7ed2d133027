// Applications of the other bitness served by the controller itself. On
// 64-bit Windows a hook library cannot be loaded into processes of the other
// bitness (64-bit ones for the 32-bit flavor, 32-bit ones for the 64-bit
// flavor); a low-level mouse hook needs no library and sees their input too. Its callback only
// hands the event on to our window and returns: the system drops, and newer
// versions silently remove, a low-level hook that is slow to answer.
#include "controller.h"

#include "delivery.h"
#include "rolvikd.h"
#include "settings_rules.h"
#include "win64_logic.h"

HHOOK hhkLowLevel;

// Not in the headers for the versions the controller targets.
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);

// Windows 95 and NT 4.0 have no IsWow64Process: looked up at run time.
static IsWow64ProcessFn s_pfnIsWow64Process;
static ProcessKindTable s_kinds;
static const bool s_fSelf64 = sizeof(void*) == 8;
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
    if (!ChooseLowLevelHook(s_fSelf64, fAsked, fWow64 != FALSE))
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
    bool fAsked = hProcess != NULL && s_pfnIsWow64Process != NULL && s_pfnIsWow64Process(hProcess, &fWow64);
    if (hProcess != NULL)
        CloseHandle(hProcess);
    kind = KindFromWow64Answer(s_fSelf64, fAsked, fWow64 != FALSE);
    RememberProcessKind(&s_kinds, dwProcessId, kind);
    return kind;
}

static bool IsOtherBitnessWindow(HWND hwnd)
{
    if (hwnd == NULL)
        return false;
    DWORD dwProcessId = 0;
    if (GetWindowThreadProcessId(hwnd, &dwProcessId) == 0)
        return false;
    return ServedByController(s_fSelf64, KindOfProcess(dwProcessId));
}

static bool KeyHeld(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

typedef BOOL(WINAPI* GetGUIThreadInfoFn)(DWORD, GUITHREADINFO*);

// Not on Windows 95 or the first NT 4.0: looked up at run time.
static GetGUIThreadInfoFn LookUpGuiThreadInfo(void)
{
    static GetGUIThreadInfoFn s_pfn;
    static bool s_fLookedUp;
    if (!s_fLookedUp) {
        HMODULE hUser = GetModuleHandleA("user32.dll");
        if (hUser != NULL)
            s_pfn = reinterpret_cast<GetGUIThreadInfoFn>(
                reinterpret_cast<void*>(GetProcAddress(hUser, "GetGUIThreadInfo")));
        s_fLookedUp = true;
    }
    return s_pfn;
}

static void ReadText(HWND hwnd, bool fClass, char* buf)
{
    buf[0] = '\0';
    if (hwnd != NULL && (fClass ? GetClassNameA(hwnd, buf, TEXT_LIMIT) : GetWindowTextA(hwnd, buf, TEXT_LIMIT)) == 0)
        buf[0] = '\0';
    buf[TEXT_LIMIT - 1] = '\0';
}

// The wheel's remainder and the "OpusWwd" alternation of the windows served
// here, as each process keeps its own.
static WheelCarry s_wheelCarry;
static int32_t s_fSkipWordWindow;

// The library reads the focus and active windows of its own thread; here
// they are those of the thread that owns the window under the pointer.
static void ServeWheel(const LowLevelEvent& ev, const PointerFacts& pointer)
{
    if (hwndAdjustDlg != NULL) {
        SetDlgItemTextA(hwndAdjustDlg, IDC_CLASSNAME, pointer.szClass);
        RefreshAdjustChecks();
        return;
    }
    GUITHREADINFO gui;
    ZeroMemory(&gui, sizeof gui);
    gui.cbSize = sizeof gui;
    GetGUIThreadInfoFn pfnInfo = LookUpGuiThreadInfo();
    if (pfnInfo == NULL || !pfnInfo(GetWindowThreadProcessId(pointer.hwnd, NULL), &gui))
        ZeroMemory(&gui, sizeof gui);
    char szFocusClass[TEXT_LIMIT];
    char szTitle[TEXT_LIMIT];
    const char* focusClass = pointer.szClass;
    if (gui.hwndFocus != NULL && gui.hwndFocus != pointer.hwnd) {
        ReadText(gui.hwndFocus, true, szFocusClass);
        focusClass = szFocusClass;
    }
    // The caption is read from the system's copy, never by a message the
    // application might not answer.
    ReadText(gui.hwndActive, false, szTitle);

    WheelMessageFacts m;
    m.platform = QueryVersion();
    m.message = ev.message;
    m.wParam = MAKEWPARAM(0, static_cast<WORD>(ev.delta));
    m.lParam = MAKELPARAM(ev.x, ev.y);
    m.uWheelMsg = 0;
    m.focusClass = focusClass;
    m.activeTitle = szTitle;
    m.shift = KeyHeld(VK_SHIFT);
    m.ctrl = KeyHeld(VK_CONTROL);
    m.alt = KeyHeld(VK_MENU);
    ActOnWheel(m, pointer, &s_wheelCarry, &s_fSkipWordWindow);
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
// The library's pan, from here: the same classification and cadence, a
// timer of our window for the steps while the pointer rests, the release
// seen by the hook.
enum { PAN_TIMER_ID = 1 };

static bool s_fPanning;
static POINT s_ptPanAnchor;
static PanCadence s_panCadence;

static void EndPan(void)
{
    if (s_fPanning)
        KillTimer(hwndMain, PAN_TIMER_ID);
    s_fPanning = false;
}

static void BeginPan(const PointerFacts& pointer)
{
    if (!IsClassSwitchOn(SWITCH_PAN, pointer.szClass))
        return;
    s_ptPanAnchor = pointer.pt;
    StartPanCadence(&s_panCadence);
    s_fPanning = true;
}

// One step at the pointer: requests when the cadence says one is due, and
// the wake-up for the next while the pointer rests outside the dead zone.
static void PanAt(const PointerFacts& pointer)
{
    PanStep step = ClassifyPanOffset(pointer.pt.x - s_ptPanAnchor.x, pointer.pt.y - s_ptPanAnchor.y);
    bool fOutside = step.idCursor != IDCUR_PAN;
    if (PanStepDue(&s_panCadence, GetTickCount(), fOutside)) {
        // The closing move carries what a move at the pointer would.
        POINT client = pointer.pt;
        ScreenToClient(pointer.hwnd, &client);
        DeliverPanStep(pointer, step, MAKELPARAM(client.x, client.y), &s_fSkipWordWindow);
    }
    // A request may have run a loop of its own in which the pan ended.
    if (fOutside && s_fPanning)
        SetTimer(hwndMain, PAN_TIMER_ID, PanStepWait(&s_panCadence, GetTickCount()), NULL);
    else
        KillTimer(hwndMain, PAN_TIMER_ID);
}

static void StepPan(void)
{
    KillTimer(hwndMain, PAN_TIMER_ID);
    if (!s_fPanning)
        return;
    // A release the hook never reported (the system may drop or remove a
    // low-level hook) must not leave the window scrolling for good.
    if (!KeyHeld(VK_MBUTTON)) {
        EndPan();
        return;
    }
    PointerFacts pointer;
    GatherPointerFacts(&pointer, NULL);
    // Over a window of our own bitness the library in that process pans; a
    // move back here steps again.
    if (IsOtherBitnessWindow(pointer.hwnd))
        PanAt(pointer);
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
    // IsWow64Process to ask, or every process would look 64-bit to it.
    if (hhkLowLevel == NULL)
        return;
    LowLevelEvent ev = UnpackLowLevelEvent(static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    if (ev.message == WM_MOUSEMOVE)
        s_fMovePending = false;
    if (ev.message == WM_MBUTTONUP) {
        EndPan();
        return;
    }
    // A notch or a press where the system recorded it, as the library takes
    // it from its message; a pan at the pointer's position now.
    POINT ptEvent = {ev.x, ev.y};
    PointerFacts pointer;
    GatherPointerFacts(&pointer, ev.message == WM_MOUSEMOVE ? NULL : &ptEvent);
    if (!IsOtherBitnessWindow(pointer.hwnd))
        return;
    switch (ev.message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        ServeWheel(ev, pointer);
        break;
    case WM_MBUTTONDOWN:
        ServeMiddlePress(pointer);
        break;
    case WM_MOUSEMOVE:
        if (s_fPanning)
            PanAt(pointer);
        else
            BeginPan(pointer);
        break;
    }
}
