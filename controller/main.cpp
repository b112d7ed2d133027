// Start-up, tray presence and shutdown of the controller.
#include "controller.h"

#include <delayimp.h>

#include "companion_logic.h"
#include "controller_texts.h"
#include "rolvikd.h"
#include "settings_rules.h"

HINSTANCE hInst;
HWND hwndMain;
HMODULE hinstHook;
HHOOK hhkMsgHook;
HHOOK hhkCallHook;
NOTIFYICONDATAA nidTray;
Presentation presentation = PRESENT_TRAY;
UINT uMsgTaskbarCreated;
bool fCompanion;
bool fLowLevelFallback;

// The other process on 64-bit Windows: in the controller its companion, in
// a companion its controller. Watched by the hook thread.
static HANDLE s_hOther;
static int s_nRestarts;
static bool s_fEnding;
enum { COMPANION_START_MS = 10000, COMPANION_POLL_MS = 20, COMPANION_END_MS = 5000 };
static const bool s_fSelf64 = sizeof(void*) == 8;

static const char kHookLibraryFile[] = "RolvikD.dll";
static const char kInstanceMutexName[] = "RolvikControllerStarting";

// The tray record is the first form of NOTIFYICONDATAA, which every shell
// since Windows 95 accepts (88 bytes in 32-bit code).
static_assert(sizeof(void*) != 4 || NOTIFYICONDATAA_V1_SIZE == 88, "tray record of 88 bytes");
static_assert(SC_RESTORE == SYSCMD_RESTORE && SC_MOVE == SYSCMD_MOVE && SC_SIZE == SYSCMD_SIZE &&
                  SC_MINIMIZE == SYSCMD_MINIMIZE && SC_MAXIMIZE == SYSCMD_MAXIMIZE &&
                  SC_CLOSE == SYSCMD_CLOSE,
              "window-menu commands");
static_assert(SW_HIDE == SHOWSTATE_HIDE && SW_MINIMIZE == SHOWSTATE_MINIMIZE, "show states");

// QueryVersion and QueryRegVakue are bound by ordinal through a delay-load
// import library, so that a missing library reaches our own message instead
// of the loader's refusal. When the first call resolves them, the helper is
// handed the module already loaded from our own folder; it never searches the
// current directory or the path for a library of that name.
static FARPROC WINAPI DelayLoadNotify(unsigned dliNotify, PDelayLoadInfo pdli)
{
    if (dliNotify == dliNotePreLoadLibrary && hinstHook != NULL &&
        lstrcmpiA(pdli->szDll, kHookLibraryFile) == 0)
        return reinterpret_cast<FARPROC>(hinstHook);
    return NULL;
}

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = DelayLoadNotify;
}

// This program's full path; false where it does not fit (a cut path would
// name some other file).
static bool OwnPath(char* pszPath, DWORD cbPath)
{
    DWORD cch = GetModuleFileNameA(NULL, pszPath, cbPath);
    if (cch == 0 || cch >= cbPath - 1)
        return false;
    pszPath[cch] = '\0';
    return true;
}

// The hook library beside the program, by its full path.
static HMODULE LoadHookLibrary(void)
{
    char szPath[MAX_PATH + 1];
    if (!OwnPath(szPath, sizeof szPath))
        return NULL;

    // Walk by characters: a trail byte of a double-byte character may be a
    // backslash on code page 932.
    char* pszName = szPath;
    for (char* p = szPath; *p != '\0'; p = CharNextA(p)) {
        if (*p == '\\')
            pszName = p + 1;
    }
    if ((pszName - szPath) + sizeof kHookLibraryFile > sizeof szPath)
        return NULL;
    lstrcpyA(pszName, kHookLibraryFile);
    return LoadLibraryA(szPath);
}

// A profile without any scroll switch gets the off switches of the
// platform's wheel-aware controls. Only a key known to be absent counts:
// one that cannot be opened for another reason may hold the user's choices.
// A failed store is silent; that class then scrolls by Rolvik as well.
static void StoreFirstSettings(int32_t platform)
{
    HKEY hk;
    LONG rc = RegOpenKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_SCROLL_BASE, &hk);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(hk);
    ClassList classes = PlanFirstSettings(platform, rc == ERROR_FILE_NOT_FOUND);
    char szKey[TEXT_LIMIT];
    for (size_t i = 0; i < classes.count; ++i) {
        FormatClassKey(SWITCH_SCROLL, classes.names[i], szKey, sizeof szKey);
        StoreSwitchOff(szKey);
    }
}

static HHOOK InstallHook(int idHook, LPCSTR pszProc)
{
    // Through void*: GetProcAddress gives a procedure of no particular type.
    HOOKPROC pfn = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hinstHook, pszProc)));
    return SetWindowsHookExA(idHook, pfn, hinstHook, 0);
}

static void ApplyMenuEdits(HMENU hMenu, MenuEditList list)
{
    char szText[128];
    for (size_t i = 0; i < list.count; ++i) {
        const MenuEdit& edit = list.edits[i];
        if (edit.kind == MENU_EDIT_DELETE)
            DeleteMenu(hMenu, edit.id, MF_BYCOMMAND);
        else
            InsertMenuA(hMenu, 0, MF_BYPOSITION | MF_STRING, edit.id, LoadText(edit.idText, szText, sizeof szText));
    }
}

static HICON LoadTrayImage(void)
{
    return static_cast<HICON>(
        LoadImageA(hInst, MAKEINTRESOURCEA(IDI_TRAY), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}

static void FillTrayRecord(HICON hIcon)
{
    ZeroMemory(&nidTray, sizeof nidTray);
    nidTray.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nidTray.hWnd = hwndMain;
    nidTray.uID = TRAY_ICON_ID;
    nidTray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nidTray.uCallbackMessage = UM_TRAYNOTIFY;
    nidTray.hIcon = hIcon;
    LoadText(IDS_TRAY_TIP, nidTray.szTip, sizeof nidTray.szTip);
}

static const char* OwnCompanionClass(void)
{
    return s_fSelf64 ? ROLVIK_COMPANION_CLASS_64 : ROLVIK_COMPANION_CLASS_32;
}

static const char* OtherCompanionClass(void)
{
    return s_fSelf64 ? ROLVIK_COMPANION_CLASS_32 : ROLVIK_COMPANION_CLASS_64;
}

ATOM RegisterControllerClass(HINSTANCE hInstance)
{
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.style = 0;
    wc.lpfnWndProc = ControllerWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 4;
    wc.hInstance = hInstance;
    wc.hIcon = static_cast<HICON>(
        LoadImageA(hInstance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = NULL;
    wc.lpszClassName = fCompanion ? OwnCompanionClass() : ROLVIK_CONTROLLER_CLASS;
    return RegisterClassA(&wc);
}

static bool IsAnsiLead(unsigned char b)
{
    return IsDBCSLeadByte(b) != FALSE;
}

// The other flavor's Rolvik.exe of our package, started as our companion
// and waited for until its message loop runs: by then every thread of its
// bitness has its hooks.
static bool StartCompanion(void)
{
    char szSelf[MAX_PATH + 1];
    if (!OwnPath(szSelf, sizeof szSelf))
        return false;
    char szPath[MAX_PATH + 1];
    char szCommand[MAX_PATH + 32];
    if (!CompanionPath(szSelf, s_fSelf64, IsAnsiLead, szPath, sizeof szPath) ||
        GetFileAttributesA(szPath) == INVALID_FILE_ATTRIBUTES ||
        !FormatCompanionCommand(szPath, GetCurrentProcessId(), szCommand, sizeof szCommand))
        return false;
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    if (!CreateProcessA(szPath, szCommand, NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // Its window answers once its message loop runs, after its start-up has
    // hooked every thread of its bitness. Not WaitForInputIdle: any thread
    // of the process that waits for messages makes it "idle", and its hook
    // thread does so before its walk of the windows.
    DWORD dwStart = GetTickCount();
    DWORD dwWaited;
    while ((dwWaited = GetTickCount() - dwStart) < COMPANION_START_MS &&
           WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        HWND hwnd = FindWindowA(OtherCompanionClass(), ROLVIK_COMPANION_TITLE);
        DWORD pid = 0;
        if (hwnd != NULL && GetWindowThreadProcessId(hwnd, &pid) && pid == pi.dwProcessId) {
            DWORD_PTR result;
            SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, COMPANION_START_MS - dwWaited, &result);
            break;
        }
        WaitForSingleObject(pi.hProcess, COMPANION_POLL_MS);
    }
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
        CloseHandle(pi.hProcess);
        return false;
    }
    s_hOther = pi.hProcess;
    // A companion started again while the dialog is open: idle, its window
    // is there to be told.
    if (hwndAdjustDlg != NULL)
        TellCompanionAdjusting(true);
    return true;
}

bool fControllerAdjusting;

// Posted, not sent: the dialog's thread waits for nobody.
void TellCompanionAdjusting(bool fOpen)
{
    if (fCompanion || s_hOther == NULL)
        return;
    HWND hwnd = FindWindowA(OtherCompanionClass(), ROLVIK_COMPANION_TITLE);
    if (hwnd != NULL)
        PostMessageA(hwnd, UM_ADJUSTSTATE, fOpen ? 1 : 0, 0);
}

// Close ends the companion too, hooks and all; one that does not end in
// time is ended.
static void EndCompanion(void)
{
    if (fCompanion || s_hOther == NULL)
        return;
    s_fEnding = true;
    WatchProcess(NULL);
    HWND hwnd = FindWindowA(OtherCompanionClass(), ROLVIK_COMPANION_TITLE);
    if (hwnd != NULL)
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(s_hOther, COMPANION_END_MS) != WAIT_OBJECT_0)
        TerminateProcess(s_hOther, 0);
    CloseHandle(s_hOther);
    s_hOther = NULL;
}

void OnWatchedEnded(HANDLE hProcess)
{
    if (hProcess == NULL || hProcess != s_hOther || s_fEnding)
        return;
    if (fCompanion) {
        // Our controller has ended, however it ended: so do we.
        DestroyWindow(hwndMain);
        return;
    }
    CloseHandle(s_hOther);
    s_hOther = NULL;
    if (OnCompanionEnded(s_nRestarts) == COMPANION_RESTART) {
        ++s_nRestarts;
        if (StartCompanion()) {
            WatchProcess(s_hOther);
            return;
        }
    }
    // The other bitness is served from here from now on.
    fLowLevelFallback = true;
    HookThreadLowLevel();
}

// A companion's request that is the controller's to carry out (the
// adjustment dialog is the controller's): posted, so that neither the
// application nor we wait for it, and no busy moment of the controller's
// loses it.
void PostToController(UINT uMsg, WPARAM wParam)
{
    HWND hwnd = FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE);
    if (hwnd != NULL)
        PostMessageA(hwnd, uMsg, wParam, 0);
}

static void InstallSystemWideHooks(HookChoice hooks)
{
    if (hooks.fGetMessage)
        hhkMsgHook = InstallHook(WH_GETMESSAGE, "GetMsgProc");
    if (hooks.fCallWndProc)
        hhkCallHook = InstallHook(WH_CALLWNDPROC, "CallWndProc");
}

// 64-bit Windows: our thread hooks, then the companion; where it cannot be
// started, the low-level hook serves the other bitness from here.
static void InstallHooks64(HookChoice hooks)
{
    if (!StartHookThread(true, hooks.fCallWndProc, false, UM_WATCHEDENDED)) {
        InstallSystemWideHooks(hooks);
        fLowLevelFallback = !fCompanion;
        StartHookThread(false, false, fLowLevelFallback, UM_WATCHEDENDED);
        return;
    }
    if (fCompanion) {
        WatchProcess(s_hOther);
        return;
    }
    if (StartCompanion()) {
        WatchProcess(s_hOther);
    } else {
        fLowLevelFallback = true;
        HookThreadLowLevel();
    }
}

BOOL InitInstance(HINSTANCE hInstance, int /*nCmdShow*/)
{
    hInst = hInstance;
    // Registered before the window exists, so no restart of the shell is missed.
    uMsgTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");

    // The window, and with it the title the hook library looks for, exists
    // before any hook is installed.
    hwndMain = CreateWindowExA(0, fCompanion ? OwnCompanionClass() : ROLVIK_CONTROLLER_CLASS,
                               fCompanion ? ROLVIK_COMPANION_TITLE : ROLVIK_CONTROLLER_TITLE,
                               WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, NULL, NULL, hInst, NULL);
    if (hwndMain == NULL)
        return FALSE;

    hinstHook = LoadHookLibrary();
    if (hinstHook == NULL) {
        // The controller falls back to its low-level hook for our bitness.
        if (!fCompanion) {
            char szText[128], szCaption[64];
            MessageBoxA(GetFocus(), LoadText(IDS_LOAD_FAILED, szText, sizeof szText),
                        LoadText(IDS_APP_CAPTION, szCaption, sizeof szCaption), MB_ICONERROR | MB_OK);
        }
        return FALSE;
    }

    // Before the hooks, so that the first notch they see finds these
    // switches; the start-up order promises nothing about the registry.
    // The companion shares the controller's settings.
    if (!fCompanion)
        StoreFirstSettings(QueryVersion());

    HookChoice hooks = ChooseHooks(QueryVersion());
    if (ChooseHookMode(WantsLowLevelHook()) == HOOKS_PER_THREAD)
        InstallHooks64(hooks);
    else
        InstallSystemWideHooks(hooks);

    // The companion shows nothing: no icon, no window, no menu.
    if (fCompanion) {
        presentation = PRESENT_MINIMIZED;
        return TRUE;
    }

    HMENU hMenu = GetSystemMenu(hwndMain, FALSE);
    ApplyMenuEdits(hMenu, StandardMenuDeletions());

    HICON hIconTray = LoadTrayImage();
    FillTrayRecord(hIconTray);

    ApplyMenuEdits(hMenu, CommandMenuInsertions());

    presentation = ChoosePresentation(Shell_NotifyIconA(NIM_ADD, &nidTray) != FALSE);
    ApplyMenuEdits(hMenu, PresentationMenuDeletions(presentation));
    ShowWindow(hwndMain, PresentationShowState(presentation));

    // The shell keeps its own copy; the removal needs only hWnd and uID.
    if (hIconTray != NULL)
        DestroyIcon(hIconTray);
    return TRUE;
}

// A restarted shell has forgotten every icon: add ours again, with a fresh
// image since the first one was destroyed once handed over.
void RestoreTrayIcon(void)
{
    if (presentation != PRESENT_TRAY)
        return;
    HICON hIconTray = LoadTrayImage();
    nidTray.hIcon = hIconTray;
    Shell_NotifyIconA(NIM_ADD, &nidTray);
    if (hIconTray != NULL)
        DestroyIcon(hIconTray);
}

void ShutdownController(void)
{
    EndCompanion();
    ShutdownStep steps[SHUTDOWN_MAX_STEPS];
    // The hook thread takes the low-level hook and every thread hook with it.
    size_t count = PlanShutdown(HookThreadRunning(), hhkMsgHook != NULL, hhkCallHook != NULL, hinstHook != NULL, steps);
    for (size_t i = 0; i < count; ++i) {
        switch (steps[i]) {
        case SHUTDOWN_UNHOOK_LOWLEVEL:
            StopHookThread();
            break;
        case SHUTDOWN_UNHOOK_GETMESSAGE:
            UnhookWindowsHookEx(hhkMsgHook);
            hhkMsgHook = NULL;
            break;
        case SHUTDOWN_UNHOOK_CALLWNDPROC:
            UnhookWindowsHookEx(hhkCallHook);
            hhkCallHook = NULL;
            break;
        case SHUTDOWN_FREE_LIBRARY:
            FreeLibrary(hinstHook);
            hinstHook = NULL;
            break;
        case SHUTDOWN_DELETE_TRAY_ICON:
            if (!fCompanion)
                Shell_NotifyIconA(NIM_DELETE, &nidTray);
            break;
        case SHUTDOWN_POST_QUIT:
            PostQuitMessage(0);
            break;
        }
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR lpCmdLine, int nCmdShow)
{
    // Started by a controller as its companion (64-bit Windows): one per
    // bitness, and only while that controller lives.
    DWORD pidController = ParseCompanionSwitch(lpCmdLine);
    if (pidController != 0) {
        fCompanion = true;
        if (FindWindowA(OwnCompanionClass(), ROLVIK_COMPANION_TITLE) != NULL)
            return 0;
        s_hOther = OpenProcess(SYNCHRONIZE, FALSE, pidController);
        if (s_hOther == NULL)
            return 0;
    } else {
        // A second start leaves the running controller alone and shows
        // nothing. The controller is known by its class as well as its
        // title: any other window may be titled "Rolvik" (an Explorer
        // window on the install folder is).
        if (FindWindowA(ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE) != NULL)
            return 0;
        // Two started at the same moment both find no window yet: the first
        // to create the mutex runs, the other ends like a second start. The
        // handle is held until the process ends, however it ends.
        HANDLE hInstanceMutex = CreateMutexA(NULL, FALSE, kInstanceMutexName);
        if (hInstanceMutex != NULL && GetLastError() == ERROR_ALREADY_EXISTS)
            return 0;
    }
    if (RegisterControllerClass(hInstance) == 0)
        return 0;
    hInst = hInstance;
    if (!InitInstance(hInstance, nCmdShow))
        return 0;

    MSG msg;
    ZeroMemory(&msg, sizeof msg);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
