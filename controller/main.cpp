// Start-up, tray presence and shutdown of the controller.
#include "controller.h"

#include <delayimp.h>

#include "companion_logic.h"
#include "controller_texts.h"
#include "rolvikd.h"
#include "settings_rules.h"

HINSTANCE hInst;
DWORD idMainThread;
HWND hwndMain;
HMODULE hinstHook;
HHOOK hhkMsgHook;
HHOOK hhkCallHook;
NOTIFYICONDATAA nidTray;
Presentation presentation = PRESENT_TRAY;
UINT uMsgTaskbarCreated;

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

FARPROC LookUp(const char* module, const char* name)
{
    HMODULE h = GetModuleHandleA(module);
    return h ? GetProcAddress(h, name) : NULL;
}

bool OwnPath(char* pszPath, DWORD cbPath)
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
    wc.lpszClassName = OwnWindowClass();
    return RegisterClassA(&wc);
}

// The protocol's messages come from every application; where the system
// filters messages by integrity level (Vista on), an elevated controller
// would otherwise get none of them from ordinary programs. A launch is not
// among them: an elevated controller would start the configured program
// elevated at the request of a program that is not. Looked up at run time:
// 7 has the per-window form, Vista the per-process one, earlier systems
// neither.
typedef BOOL(WINAPI* ChangeWindowMessageFilterExFn)(HWND, UINT, DWORD, void*);
typedef BOOL(WINAPI* ChangeWindowMessageFilterFn)(UINT, DWORD);
enum { MSGFLT_ALLOW_ = 1, MSGFLT_ADD_ = 1 };

static void LetProtocolThrough(HWND hwnd)
{
    ChangeWindowMessageFilterExFn pfnEx = reinterpret_cast<ChangeWindowMessageFilterExFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "ChangeWindowMessageFilterEx")));
    ChangeWindowMessageFilterFn pfn = reinterpret_cast<ChangeWindowMessageFilterFn>(
        reinterpret_cast<void*>(LookUp("user32.dll", "ChangeWindowMessageFilter")));
    const UINT kMessages[] = {UM_TRAYNOTIFY, UM_GETHOOK, UM_ADJUSTLINK, UM_GETCURSOR, uMsgTaskbarCreated};
    for (UINT uMsg : kMessages) {
        if (uMsg == 0)
            continue;
        if (pfnEx != NULL)
            pfnEx(hwnd, uMsg, MSGFLT_ALLOW_, NULL);
        else if (pfn != NULL)
            pfn(uMsg, MSGFLT_ADD_);
    }
}

BOOL InitInstance(HINSTANCE hInstance, int /*nCmdShow*/)
{
    hInst = hInstance;
    // Registered before the window exists, so no restart of the shell is missed.
    uMsgTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");

    // The window, and with it the title the hook library looks for, exists
    // before any hook is installed.
    hwndMain = CreateWindowExA(0, OwnWindowClass(), OwnWindowTitle(), WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, NULL,
                               NULL, hInst, NULL);
    if (hwndMain == NULL)
        return FALSE;
    LetProtocolThrough(hwndMain);

    hinstHook = LoadHookLibrary();
    if (hinstHook == NULL) {
        // The controller falls back to its low-level hook for our bitness.
        if (!IsCompanion()) {
            char szText[128], szCaption[64];
            MessageBoxA(GetFocus(), LoadText(IDS_LOAD_FAILED, szText, sizeof szText),
                        LoadText(IDS_APP_CAPTION, szCaption, sizeof szCaption), MB_ICONERROR | MB_OK);
        }
        return FALSE;
    }

    // Before the hooks, so that the first notch they see finds these
    // switches; the start-up order promises nothing about the registry.
    // The companion shares the controller's settings.
    if (!IsCompanion())
        StoreFirstSettings(QueryVersion());

    if (!InstallHooksForRole())
        return FALSE;

    // The companion shows nothing: no icon, no window, no menu.
    if (IsCompanion()) {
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
    size_t count = PlanShutdown(HookThreadRunning() || LowLevelHookRunning(), hhkMsgHook != NULL, hhkCallHook != NULL,
                                hinstHook != NULL, steps);
    for (size_t i = 0; i < count; ++i) {
        switch (steps[i]) {
        case SHUTDOWN_UNHOOK_LOWLEVEL:
            StopLowLevelHook();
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
            if (!IsCompanion())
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
    idMainThread = GetCurrentThreadId();
    // Started by a controller as its companion (64-bit Windows): one per
    // bitness, and only while that controller lives.
    if (!TakeRole(lpCmdLine))
        return 0;
    if (!IsCompanion()) {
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
    MarkStarted();

    MSG msg;
    ZeroMemory(&msg, sizeof msg);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
