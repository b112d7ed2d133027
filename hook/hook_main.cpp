// Entry point, exports and dispatch of the hook library.
#include "hook_internal.h"
#include "rolvikd.h"
#include "route_logic.h"
#include "send.h"
#include "serve_logic.h"

HookState g_state;

static bool s_fPlatformKnown;

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID lpReserved)
{
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        InitThreadStates();
        break;
    case DLL_PROCESS_DETACH:
        // A pan's wake-up timer must not outlive the library: unloaded (the
        // hooks removed) in the middle of a pan, it would go on firing into
        // the application. Only the calling thread's timer can be killed
        // here. At process end nothing is left to tidy.
        if (!lpReserved) {
            ForgetThreadPan(true);
            ForgetWatch();
            FreeThreadStates();
        }
        break;
    case DLL_THREAD_DETACH:
        ForgetThreadPan(false);
        ForgetWatch();
        break;
    }
    return TRUE;
}

extern "C" int WINAPI QueryVersion(void)
{
    OSVERSIONINFOA vi;
    ZeroMemory(&vi, sizeof(vi));
    vi.dwOSVersionInfoSize = sizeof(vi);  // 148
    GetVersionExA(&vi);
    return MapPlatformCode(vi.dwPlatformId, vi.dwMajorVersion);
}

// The code cannot change while the system runs; asking GetVersionExA on every
// message would put a system call on the hot path.
LONG CachedPlatform()
{
    if (!s_fPlatformKnown) {
        g_state.nPlatform = QueryVersion();
        s_fPlatformKnown = true;
    }
    return g_state.nPlatform;
}

bool KeyDown(const BYTE* keys, int vk)
{
    return (keys[vk] & 0x80) != 0;
}

// The controller by its class and its title: any other program may have a
// window titled "Rolvik" (an Explorer window on the install folder has). On
// 64-bit Windows the process of this library's bitness may be the
// controller's companion: its window, when there is one, comes first.
static HWND FindController()
{
    HWND hwnd = FindWindowA(sizeof(void*) == 8 ? ROLVIK_COMPANION_CLASS_64 : ROLVIK_COMPANION_CLASS_32,
                            ROLVIK_COMPANION_TITLE);
    return hwnd ? hwnd : FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE);
}

// A controller that did not answer in time is left alone for a while: with
// every request bounded but repeated, a stopped controller would still cost
// each application a time-out on every pan step and every notch.
static DWORD s_dwQuietSince;
static bool s_fQuiet;

static bool ControllerQuiet()
{
    if (!s_fQuiet)
        return false;
    if (GetTickCount() - s_dwQuietSince < CONTROLLER_QUIET_MS)
        return true;
    s_fQuiet = false;
    return false;
}

LRESULT AskController(UINT uMsg, WPARAM wParam)
{
    HWND hwnd = g_state.hwndController;
    if (!hwnd || ControllerQuiet())
        return 0;
    DWORD_PTR result;
    if (SendBounded(hwnd, uMsg, wParam, 0, CONTROLLER_TIMEOUT_MS, &result))
        return (LRESULT)result;
    if (IsWindow(hwnd)) {
        // A launch legitimately outlasts the bound; anything else means the
        // controller is not answering.
        if (uMsg != UM_LAUNCH) {
            s_dwQuietSince = GetTickCount();
            s_fQuiet = true;
        }
        return 0;
    }
    // One that has gone (and maybe been started again) is looked up afresh:
    // the library outlives it in this process, and its hook handles and
    // cursors went with it.
    ForgetController();
    NoteControllerLost();
    g_state.hwndController = hwnd = FindController();
    if (hwnd && SendBounded(hwnd, uMsg, wParam, 0, CONTROLLER_TIMEOUT_MS, &result))
        return (LRESULT)result;
    return 0;
}

void ForgetController()
{
    g_state.hwndController = NULL;
    g_state.hhkGetMessage = NULL;
    g_state.hhkCallWndProc = NULL;
    ForgetPanCursors();
}

// FindWindowA walks every top-level window. While no controller can be
// reached (Wine keeps the hooks of one that died) a lookup on every message
// would put that walk on every message of every application, so a failed
// link is retried only after a pause.
static DWORD s_dwLinkFailedAt;
static bool s_fLinkFailed;

void LinkController(bool callWndProc)
{
    HHOOK* phhk = callWndProc ? &g_state.hhkCallWndProc : &g_state.hhkGetMessage;
    if (g_state.hwndController && *phhk)
        return;
    if (s_fLinkFailed && GetTickCount() - s_dwLinkFailedAt < CONTROLLER_RETRY_MS)
        return;
    if (!g_state.hwndController)
        g_state.hwndController = FindController();
    if (!*phhk)
        *phhk = (HHOOK)AskController(UM_GETHOOK, callWndProc ? GETHOOK_CALLWNDPROC : GETHOOK_GETMESSAGE);
    s_fLinkFailed = !g_state.hwndController || !*phhk;
    if (s_fLinkFailed)
        s_dwLinkFailedAt = GetTickCount();
}

// The message this thread is routing while it passes it down the chain
// (RoutingMessage, per thread). Wine keeps the hook of a controller that
// was killed; once a new controller has hooked too, the chain calls
// GetMsgProc twice for the same message, and routing it twice would scroll
// twice and launch twice.

// On 64-bit Windows the system runs a hook for the threads of processes of
// the other bitness inside the thread that installed it (the controller's):
// there the message belongs to another thread, of a process this library
// cannot be loaded into. Its event is the controller's to serve; such
// messages pass untouched.
static const bool s_fSelf64 = sizeof(void*) == 8;

static bool IsOwnThreadWindow(HWND hwnd)
{
    return !hwnd || GetWindowThreadProcessId(hwnd, NULL) == GetCurrentThreadId();
}

static bool ServedHere(HWND hwndReceiver)
{
    ProcessKind own = s_fSelf64 ? PROCESS_64 : PROCESS_32;
    ProcessKind other = s_fSelf64 ? PROCESS_32 : PROCESS_64;
    return WhoServes(s_fSelf64, IsOwnThreadWindow(hwndReceiver) ? own : other) == SERVED_BY_LIBRARY;
}

// On 64-bit Windows the controller of the other bitness serves this one
// itself while its companion (the process of our bitness) is away or not
// ready yet; under Wine the hooks of a killed companion stay and bring us
// here regardless. Its window's marker says when: read without asking it
// anything, and only at what starts an action (a notch, a press, the first
// move of a pan), never on every message. Elsewhere no controller of the
// other bitness exists, and our own never says so.
static HWND s_hwndMarked;

static bool OtherBitnessServes()
{
    uint32_t marker = s_hwndMarked ? (uint32_t)GetWindowLongPtrA(s_hwndMarked, GWLP_USERDATA) : 0;
    if (!IsServingMarker(marker)) {
        // Gone, or started again: the controller's window afresh.
        s_hwndMarked = FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE);
        marker = s_hwndMarked ? (uint32_t)GetWindowLongPtrA(s_hwndMarked, GWLP_USERDATA) : 0;
    }
    return OtherBitnessServesUs(s_fSelf64, marker);
}

static bool StartsAction(Route route, const MSG* msg)
{
    if (route == ROUTE_WHEEL || route == ROUTE_HWHEEL || route == ROUTE_MBUTTONDOWN)
        return true;
    if (route != ROUTE_MOUSEMOVE || !(msg->wParam & MK_MBUTTON))
        return false;
    PanSlot* t = ThisThreadPan(false);
    return !t || !t->pan.fActive;
}

extern "C" LRESULT CALLBACK GetMsgProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = (const MSG*)lParam;
    uintptr_t nStackMark = (uintptr_t)__builtin_frame_address(0);
    if (nCode >= 0 && !g_state.uWheelMsg)
        g_state.uWheelMsg = RegisterWindowMessageA(MSWHEEL_ROLLMSG_NAME);
    bool fRemoved = ShouldRoute(nCode, wParam) && msg;
    // A notch's look: the marker, or any message retrieved before it (a
    // loop that takes one window's messages only never takes the marker).
    if (fRemoved && (g_nHeldNotches || IsWatchMarker(msg))) {
        LookAgain((MSG*)lParam, nStackMark);
        if (IsWatchMarker(msg))
            return CallNextHookEx(g_state.hhkGetMessage, nCode, wParam, lParam);
    }
    Route route = fRemoved ? ClassifyMessage(CachedPlatform(), msg->message, g_state.uWheelMsg) : ROUTE_NONE;
    // The guard is this thread's own; only a routed message needs it. A
    // message retrieved inside the routing of another (a handler that pumps
    // while the requests are sent) is routed, and the other's is kept.
    const MSG* outer = route != ROUTE_NONE ? RoutingMessage() : NULL;
    if (route != ROUTE_NONE && (msg == outer || !ServedHere(msg->hwnd) ||
                                (StartsAction(route, msg) && OtherBitnessServes())))
        return CallNextHookEx(g_state.hhkGetMessage, nCode, wParam, lParam);
    LinkController(false);
    if (nCode >= 0 && msg && msg->message == WM_TIMER)
        FilterPanTimer((MSG*)lParam, fRemoved);
    if (route != ROUTE_NONE) {
        // Set first: the watch reads which window the wheel message is for.
        SetRoutingMessage(msg);
        switch (route) {
        case ROUTE_MBUTTONDOWN:
            HandleMiddleDown(msg);
            break;
        case ROUTE_MOUSEMOVE:
            HandlePanMove(msg);
            break;
        case ROUTE_MBUTTONUP:
            HandleMiddleUp(msg);
            break;
        case ROUTE_WHEEL:
        case ROUTE_HWHEEL:
            TranslateWheel(msg, nStackMark, outer != NULL);
            break;
        case ROUTE_NONE:
            break;
        }
        LRESULT lResult = CallNextHookEx(g_state.hhkGetMessage, nCode, wParam, lParam);
        SetRoutingMessage(outer);
        return lResult;
    }
    return CallNextHookEx(g_state.hhkGetMessage, nCode, wParam, lParam);
}

extern "C" LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    CWPSTRUCT* cwp = (CWPSTRUCT*)lParam;
    // The body acts only during this thread's pan; only then is the window's
    // thread asked.
    if (nCode >= 0 && cwp && ThisThreadPan(false) && !IsOwnThreadWindow(cwp->hwnd))
        return CallNextHookEx(g_state.hhkCallWndProc, nCode, wParam, lParam);
    LinkController(true);
    if (nCode >= 0 && cwp) {
        CachedPlatform();
        PanCallWndProc(cwp);
    }
    return CallNextHookEx(g_state.hhkCallWndProc, nCode, wParam, lParam);
}
