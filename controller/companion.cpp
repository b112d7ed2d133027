// The two processes on 64-bit Windows. A hook library is loaded only into
// processes of its own bitness, so the controller the user started hooks
// the GUI threads of its own bitness, and starts the other flavor's
// Rolvik.exe of its package as its companion, which hooks those of the
// other bitness. While the companion is away (not started yet, died, being
// started again, or not to be found at all) the controller serves the other
// bitness itself through its low-level hook: the fallback.
//
// Exactly one side serves each event, also under Wine, where the thread
// hooks of a killed companion stay and its library goes on running: the
// controller's window shows in its marker (serve_logic.h) whether it serves
// the other bitness now, and a library of that bitness leaves its events
// alone while it says so. The fallback's own rule reads the same flag.
//
// A companion that dies is started again after a growing pause; the
// fallback serves meanwhile and stops once the new one says it is ready.
#include "controller.h"

#include "companion_logic.h"
#include "rolvikd.h"
#include "serve_logic.h"

#ifndef GWLP_USERDATA
#define GWLP_USERDATA GWL_USERDATA
#endif

typedef DWORD(WINAPI* GetProcessIdFn)(HANDLE);

static const bool s_fSelf64 = sizeof(void*) == 8;

enum {
    COMPANION_START_MS = 10000,  // from its start to its ready report
    COMPANION_END_MS = 5000,     // from Close to its end
    WATCHER_STOP_MS = 1000,
    TIMER_COMPANION_RESTART = 1,
    TIMER_COMPANION_START = 2
};

// The other process: in the controller its companion, in a companion its
// controller. Its window is taken once, when it is known to be that
// process's; nothing is looked up by class afterwards.
struct OtherProcess {
    HANDLE hProcess;
    DWORD pid;
    HWND hwnd;
    // The thread that waits for the process's end, and its stop.
    HANDLE hWatcher;
    HANDLE hStop;
    // Tells a late report of an earlier companion from the current one's.
    LONG nGeneration;
};

static ProcessRole s_role = ROLE_CONTROLLER;
static bool s_fThreadHooks;
static OtherProcess s_other;
static bool s_fReady;              // the companion said its hooks are in
static DWORD s_dwReadySince;
static UINT s_nEndsInARow;
static bool s_fNoCompanion;        // none in the package: the fallback for good
static bool s_fEnding;
static volatile bool s_fServesOther;
// In the companion: what the controller last told of its dialog.
static bool s_fControllerAdjusting;
static HANDLE s_hSingleInstance;
// Start-up is over: hooks, menu and icon in place, the loop about to run.
static bool s_fStarted;

static GetProcessIdFn s_pfnGetProcessId;

bool IsCompanion(void)
{
    return s_role == ROLE_COMPANION;
}

static const char* CompanionClass(bool f64)
{
    return f64 ? ROLVIK_COMPANION_CLASS_64 : ROLVIK_COMPANION_CLASS_32;
}

const char* OwnWindowClass(void)
{
    return IsCompanion() ? CompanionClass(s_fSelf64) : ROLVIK_CONTROLLER_CLASS;
}

const char* OwnWindowTitle(void)
{
    return IsCompanion() ? ROLVIK_COMPANION_TITLE : ROLVIK_CONTROLLER_TITLE;
}

bool FallbackServesOther(void)
{
    return s_fServesOther;
}

bool ThreadHooksInUse(void)
{
    return s_fThreadHooks;
}

// What the others read of us without asking (see serve_logic.h).
static void PublishMarker(void)
{
    if (hwndMain != NULL)
        SetWindowLongPtrA(hwndMain, GWLP_USERDATA,
                          static_cast<LONG_PTR>(ServingMarker(s_fSelf64, s_fStarted, s_fServesOther)));
}

// The marker first, then the hook: for the moment between the two, a notch
// is served by nobody rather than twice.
static void SetFallback(bool fOn)
{
    if (IsCompanion())
        return;
    s_fServesOther = fOn;
    PublishMarker();
    SetLowLevelDuty(LOWLEVEL_FOR_OTHER_BITNESS, fOn);
}

// --- the watch on the other process --------------------------------------
// On a thread of its own, started before anything that can fail: a
// companion must not outlive its controller, whatever state it is in.
static DWORD WINAPI WatcherMain(LPVOID)
{
    JoinMainThreadDesktop();
    HANDLE ah[2] = {s_other.hProcess, s_other.hStop};
    LONG nGeneration = s_other.nGeneration;
    if (WaitForMultipleObjects(2, ah, FALSE, INFINITE) != WAIT_OBJECT_0)
        return 0;
    HWND hwnd = hwndMain;
    bool fPosted = hwnd != NULL &&
                   PostMessageA(hwnd, UM_WATCHEDENDED, reinterpret_cast<WPARAM>(ah[0]), nGeneration) != FALSE;
    if (IsCompanion()) {
        // Our controller has gone: we end, by our window's Close if it
        // answers, and in any case soon.
        if (!fPosted || WaitForSingleObject(ah[1], COMPANION_END_MS) != WAIT_OBJECT_0)
            ExitProcess(0);
    }
    return 0;
}

static bool StartWatcher(void)
{
    s_other.hStop = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (s_other.hStop == NULL)
        return false;
    DWORD tid;
    s_other.hWatcher = CreateThread(NULL, 0, WatcherMain, NULL, 0, &tid);
    if (s_other.hWatcher == NULL) {
        CloseHandle(s_other.hStop);
        s_other.hStop = NULL;
        return false;
    }
    return true;
}

// The link is let go of: the watcher first, so that it never waits on a
// closed handle.
static void ForgetOther(void)
{
    if (s_other.hWatcher != NULL) {
        SetEvent(s_other.hStop);
        WaitAnsweringSent(1, &s_other.hWatcher, WATCHER_STOP_MS, NULL);
        CloseHandle(s_other.hWatcher);
    }
    if (s_other.hStop != NULL)
        CloseHandle(s_other.hStop);
    if (s_other.hProcess != NULL)
        CloseHandle(s_other.hProcess);
    s_other.hProcess = NULL;
    s_other.hWatcher = NULL;
    s_other.hStop = NULL;
    s_other.pid = 0;
    s_other.hwnd = NULL;
    s_fReady = false;
}

static DWORD ProcessIdOf(HANDLE hProcess)
{
    return s_pfnGetProcessId != NULL ? s_pfnGetProcessId(hProcess) : 0;
}

static bool WindowOfOther(HWND hwnd)
{
    DWORD pid = 0;
    return hwnd != NULL && GetWindowThreadProcessId(hwnd, &pid) != 0 && pid == s_other.pid;
}

// --- the companion's side ---------------------------------------------------
static bool TakeCompanionRole(uint32_t hValue)
{
    s_role = ROLE_COMPANION;
    s_other.hProcess = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(hValue));
    // Only a live process handle, handed down by the controller, will do.
    s_other.pid = ProcessIdOf(s_other.hProcess);
    if (s_other.pid == 0 || WaitForSingleObject(s_other.hProcess, 0) != WAIT_TIMEOUT || !StartWatcher())
        return false;
    // One companion per bitness and logon. The one of a controller that has
    // just died may still be ending: it is waited for, not taken for ours.
    s_hSingleInstance = CreateMutexA(NULL, FALSE, s_fSelf64 ? "Local\\RolvikCompanion64" : "Local\\RolvikCompanion32");
    if (s_hSingleInstance == NULL)
        return false;
    DWORD r = WaitForSingleObject(s_hSingleInstance, COMPANION_START_MS);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// The controller's window: the one of its class and title that belongs to
// the process we were handed.
static HWND ControllerWindow(void)
{
    if (s_other.hwnd != NULL && IsWindow(s_other.hwnd))
        return s_other.hwnd;
    HWND hwnd = FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE);
    s_other.hwnd = WindowOfOther(hwnd) ? hwnd : NULL;
    return s_other.hwnd;
}

// Posted, not sent: neither the application nor we wait for the
// controller, and no busy moment of it loses the request.
static void PostToController(UINT uMsg, WPARAM wParam)
{
    HWND hwnd = ControllerWindow();
    if (hwnd != NULL)
        PostMessageA(hwnd, uMsg, wParam, 0);
}

bool CompanionAnswers(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* plResult)
{
    if (!IsCompanion())
        return false;
    *plResult = 0;
    switch (uMsg) {
    case UM_ADJUSTSTATE:
        s_fControllerAdjusting = wParam != 0;
        return true;
    case UM_ADJUSTLINK:
        // The dialog is the controller's: asked on every notch, answered
        // from what it told us; the refresh goes to it.
        if (wParam == ADJUSTLINK_QUERY)
            *plResult = static_cast<LRESULT>(AdjustLinkAnswer(s_fControllerAdjusting));
        else if (wParam == ADJUSTLINK_REFRESH)
            PostToController(uMsg, wParam);
        return true;
    case WM_SYSCOMMAND:
        // No menu: the dialogs would be a second set.
        *plResult = DefWindowProcA(hwnd, uMsg, wParam, lParam);
        return true;
    }
    return false;
}

// --- the controller's side ------------------------------------------------
// Started, not waited for: its ready report comes as a posted message.
static bool StartCompanionProcess(void)
{
    char szSelf[MAX_PATH + 1];
    if (!OwnPath(szSelf, sizeof szSelf))
        return false;
    char szPath[MAX_PATH + 1];
    if (!CompanionPath(szSelf, s_fSelf64, IsAnsiLeadByte, szPath, sizeof szPath) ||
        GetFileAttributesA(szPath) == INVALID_FILE_ATTRIBUTES) {
        s_fNoCompanion = true;
        return false;
    }
    // Our own process, handed down as an inherited handle: the companion
    // knows us by it, never by an id that could come to name another.
    HANDLE hSelf = NULL;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &hSelf, SYNCHRONIZE |
                         PROCESS_QUERY_INFORMATION, TRUE, 0))
        return false;
    char szCommand[MAX_PATH + 32];
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    bool fStarted =
        FormatCompanionCommand(szPath, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hSelf)), szCommand,
                               sizeof szCommand) &&
        CreateProcessA(szPath, szCommand, NULL, NULL, TRUE, NORMAL_PRIORITY_CLASS, NULL, NULL, &si, &pi);
    CloseHandle(hSelf);
    if (!fStarted)
        return false;
    CloseHandle(pi.hThread);
    s_other.hProcess = pi.hProcess;
    s_other.pid = pi.dwProcessId;
    ++s_other.nGeneration;
    if (!StartWatcher()) {
        TerminateProcess(pi.hProcess, 1);
        ForgetOther();
        return false;
    }
    // One that never gets ready is ended, and so started again.
    SetTimer(hwndMain, TIMER_COMPANION_START, COMPANION_START_MS, NULL);
    return true;
}

// fSteady: the one that ended had served long enough to start the count
// of ends in a row afresh.
static void ScheduleRestart(bool fSteady)
{
    if (s_fNoCompanion || s_fEnding)
        return;
    if (fSteady)
        s_nEndsInARow = 0;
    ++s_nEndsInARow;
    SetTimer(hwndMain, TIMER_COMPANION_RESTART, CompanionRestartPause(s_nEndsInARow), NULL);
}

static bool TakeReadyReport(HWND hwndCompanion)
{
    if (s_fReady || s_other.hProcess == NULL)
        return s_fReady;
    // Its own window, of its own class, and marked ready: any process can
    // post anything to us.
    char szClass[32];
    if (!WindowOfOther(hwndCompanion) || GetClassNameA(hwndCompanion, szClass, sizeof szClass) == 0 ||
        lstrcmpA(szClass, CompanionClass(!s_fSelf64)) != 0 ||
        !MarkerReady(static_cast<uint32_t>(GetWindowLongPtrA(hwndCompanion, GWLP_USERDATA)), !s_fSelf64))
        return false;
    s_other.hwnd = hwndCompanion;
    s_fReady = true;
    s_dwReadySince = GetTickCount();
    KillTimer(hwndMain, TIMER_COMPANION_START);
    // A companion started again while the dialog is open: its window is
    // there to be told.
    if (hwndAdjustDlg != NULL)
        TellCompanionAdjusting(true);
    return true;
}

void OnCompanionReady(HWND hwndCompanion)
{
    if (IsCompanion() || !TakeReadyReport(hwndCompanion))
        return;
    SetFallback(false);
}

// The first start is waited for, so that every thread of both bitnesses
// is hooked once the controller answers; the report is taken from the
// queue as the wait goes.
static bool ReadyReportTaken(void)
{
    MSG msg;
    while (PeekMessageA(&msg, hwndMain, UM_COMPANIONREADY, UM_COMPANIONREADY, PM_REMOVE))
        TakeReadyReport(reinterpret_cast<HWND>(msg.wParam));
    return s_fReady;
}

static void StartCompanionAtFirst(void)
{
    if (!StartCompanionProcess()) {
        SetFallback(true);
        ScheduleRestart(false);
        return;
    }
    WaitAnsweringSent(1, &s_other.hProcess, COMPANION_START_MS, ReadyReportTaken);
    // Not ready in time, or ended: the start timer or the watcher carries on.
    if (!s_fReady)
        SetFallback(true);
}

bool OnCompanionTimer(WPARAM idTimer)
{
    if (idTimer == TIMER_COMPANION_RESTART) {
        KillTimer(hwndMain, TIMER_COMPANION_RESTART);
        if (s_other.hProcess == NULL && !s_fEnding && !StartCompanionProcess())
            ScheduleRestart(false);
        return true;
    }
    if (idTimer == TIMER_COMPANION_START) {
        KillTimer(hwndMain, TIMER_COMPANION_START);
        // Its end reaches us through the watcher, and so the restart.
        if (!s_fReady && s_other.hProcess != NULL)
            TerminateProcess(s_other.hProcess, 1);
        return true;
    }
    return false;
}

void OnWatchedEnded(HANDLE hProcess, LPARAM lGeneration)
{
    if (hProcess == NULL || hProcess != s_other.hProcess || lGeneration != s_other.nGeneration || s_fEnding)
        return;
    if (IsCompanion()) {
        // Our controller has ended, however it ended: so do we.
        DestroyWindow(hwndMain);
        return;
    }
    KillTimer(hwndMain, TIMER_COMPANION_START);
    bool fSteady = s_fReady && GetTickCount() - s_dwReadySince >= COMPANION_STEADY_MS;
    ForgetOther();
    SetFallback(true);
    ScheduleRestart(fSteady);
}

// Posted, not sent: the dialog's thread waits for nobody.
void TellCompanionAdjusting(bool fOpen)
{
    if (IsCompanion() || !s_fReady || s_other.hwnd == NULL)
        return;
    PostMessageA(s_other.hwnd, UM_ADJUSTSTATE, fOpen ? 1 : 0, 0);
}

// Close ends the companion too, hooks and all; one that does not end in
// time is ended.
void EndCompanion(void)
{
    KillTimer(hwndMain, TIMER_COMPANION_RESTART);
    KillTimer(hwndMain, TIMER_COMPANION_START);
    if (IsCompanion() || s_other.hProcess == NULL)
        return;
    s_fEnding = true;
    if (s_fReady && s_other.hwnd != NULL)
        PostMessageA(s_other.hwnd, WM_CLOSE, 0, 0);
    else
        TerminateProcess(s_other.hProcess, 0);
    if (WaitAnsweringSent(1, &s_other.hProcess, COMPANION_END_MS, NULL) != WAIT_OBJECT_0)
        TerminateProcess(s_other.hProcess, 0);
    ForgetOther();
}

// A window of a process whose bitness nobody can ask: no side hooked its
// threads, so the low-level hook serves it from now on.
void OnUnaskableSeen(void)
{
    if (!IsCompanion() && s_fThreadHooks)
        SetLowLevelDuty(LOWLEVEL_FOR_UNASKABLE, true);
}

// --- start ----------------------------------------------------------------
bool TakeRole(const char* pszCommandLine)
{
    s_pfnGetProcessId = reinterpret_cast<GetProcessIdFn>(reinterpret_cast<void*>(LookUp("kernel32.dll", "GetProcessId")));
    uint32_t hController = ParseCompanionSwitch(pszCommandLine);
    if (hController != 0)
        return TakeCompanionRole(hController);
    s_role = ROLE_CONTROLLER;
    return true;
}

static HHOOK InstallHook(int idHook, LPCSTR pszProc)
{
    // Through void*: GetProcAddress gives a procedure of no particular type.
    HOOKPROC pfn = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hinstHook, pszProc)));
    return SetWindowsHookExA(idHook, pfn, hinstHook, 0);
}

static void InstallSystemWideHooks(HookChoice hooks)
{
    if (hooks.fGetMessage)
        hhkMsgHook = InstallHook(WH_GETMESSAGE, "GetMsgProc");
    if (hooks.fCallWndProc)
        hhkCallHook = InstallHook(WH_CALLWNDPROC, "CallWndProc");
}

bool InstallHooksForRole(void)
{
    HookChoice hooks = ChooseHooks(QueryVersion());
    if (ChooseHookMode(WantsLowLevelHook()) == HOOKS_SYSTEM_WIDE) {
        InstallSystemWideHooks(hooks);
        return true;
    }
    // 64-bit Windows: our thread hooks, then the companion.
    s_fThreadHooks = StartHookThread(hooks.fCallWndProc);
    if (!s_fThreadHooks) {
        // No thread hooks here: hooks of our bitness system-wide, and the
        // controller serves the other bitness itself.
        if (IsCompanion())
            return false;
        InstallSystemWideHooks(hooks);
        s_fNoCompanion = true;
        SetFallback(true);
        return true;
    }
    if (!IsCompanion())
        StartCompanionAtFirst();
    return true;
}

void MarkStarted(void)
{
    s_fStarted = true;
    PublishMarker();
    if (IsCompanion())
        PostToController(UM_COMPANIONREADY, reinterpret_cast<WPARAM>(hwndMain));
}
