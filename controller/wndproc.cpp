// The controller window's side of the private message protocol, the tray
// icon's menu and the menu commands.
#include "controller.h"

#include "rolvikd.h"
#include "settings_rules.h"

HWND hwndAdjustDlg;

static void RunMenuDialog(HWND hwnd, int idDialog, DLGPROC pfnDialog)
{
    DialogBoxParamA(hInst, MAKEINTRESOURCEA(idDialog), hwnd, pfnDialog, 0);
}

static void SetCheckFromSwitch(int kind, int idCheck)
{
    char szValue[TEXT_LIMIT];
    char szKey[TEXT_LIMIT];
    GetDlgItemTextA(hwndAdjustDlg, IDC_CLASSNAME, szValue, sizeof szValue);
    FormatClassKey(kind, szValue, szKey, sizeof szKey);
    QueryRegVakue(HKEY_CURRENT_USER, szKey, szValue, sizeof szValue);
    CheckDlgButton(hwndAdjustDlg, idCheck, IsSwitchOffText(szValue) ? BST_UNCHECKED : BST_CHECKED);
}

// The hook library has just written a class name into the dialog's field;
// show that class's two switches.
void RefreshAdjustChecks(void)
{
    if (hwndAdjustDlg == NULL)
        return;
    SetCheckFromSwitch(SWITCH_SCROLL, IDC_SCROLL);
    SetCheckFromSwitch(SWITCH_PAN, IDC_PAN);
}

void ShowCommandMenu(HWND hwnd)
{
    POINT pt;
    GetCursorPos(&pt);
    HMENU hMenu = GetSystemMenu(hwnd, FALSE);
    // The window must be foreground before TrackPopupMenu, or the menu will
    // not close when the user clicks elsewhere.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(hMenu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, pt.x, pt.y, 0, hwnd, NULL);
    // Without a message after the menu, the next one may close at once.
    PostMessageA(hwnd, WM_NULL, 0, 0);
}

LRESULT CALLBACK ControllerWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The companion answers for the controller's dialog, and has no menu.
    LRESULT lResult;
    if (CompanionAnswers(hwnd, uMsg, wParam, lParam, &lResult))
        return lResult;
    switch (uMsg) {
    case WM_DESTROY:
        ShutdownController();
        return 0;

    case WM_QUERYOPEN:
        // The minimized presentation stays minimized.
        return 0;

    case WM_COMMAND:
        // A choice in the pop-up takes the window menu's path, Close included.
        SendMessageA(hwnd, WM_SYSCOMMAND, wParam, lParam);
        return 0;

    case WM_SYSCOMMAND:
        switch (wParam) {
        case IDD_ABOUT:
            RunMenuDialog(hwnd, IDD_ABOUT, AboutDlgProc);
            break;
        case IDD_LAUNCHSETTINGS:
            RunMenuDialog(hwnd, IDD_LAUNCHSETTINGS, LaunchSettingsDlgProc);
            break;
        case IDD_ADJUST:
            RunMenuDialog(hwnd, IDD_ADJUST, AdjustDlgProc);
            break;
        }
        break;

    case UM_TRAYNOTIFY:
        // Posted, so the shell's notification returns before the menu loop runs.
        if (lParam == WM_RBUTTONDOWN)
            PostMessageA(hwnd, UM_SHOWMENU, 0, 0);
        break;

    case UM_SHOWMENU:
        ShowCommandMenu(hwnd);
        break;

    case UM_LAUNCH:
        LaunchConfigured(hwnd, wParam);
        break;

    case UM_ACTIVATELAUNCHED:
        ActivateLaunched(hwnd, wParam, lParam);
        break;

    case UM_GETHOOK:
        if (wParam == GETHOOK_GETMESSAGE)
            return reinterpret_cast<LRESULT>(hhkMsgHook ? hhkMsgHook : AnyThreadHook(wParam));
        if (wParam == GETHOOK_CALLWNDPROC)
            return reinterpret_cast<LRESULT>(hhkCallHook ? hhkCallHook : AnyThreadHook(wParam));
        break;

    case UM_WATCHEDENDED:
        OnWatchedEnded(reinterpret_cast<HANDLE>(wParam), lParam);
        return 0;

    case UM_COMPANIONREADY:
        OnCompanionReady(reinterpret_cast<HWND>(wParam));
        return 0;

    case UM_UNASKABLESEEN:
        OnUnaskableSeen();
        return 0;

    case WM_TIMER:
        if (OnCompanionTimer(wParam))
            return 0;
        break;

    case UM_HOOKEDTHREADS:
        return HookedThreadCount(wParam);

    case UM_ADJUSTLINK:
        if (wParam == ADJUSTLINK_QUERY)
            return static_cast<LRESULT>(AdjustLinkAnswer(hwndAdjustDlg != NULL));
        if (wParam == ADJUSTLINK_REFRESH)
            RefreshAdjustChecks();
        break;

    case UM_LOWLEVELMOUSE:
        // Served on the low-level hook's own serving window only.
        return 0;

    case UM_GETCURSOR:
        return reinterpret_cast<LRESULT>(
            LoadCursorA(hInst, MAKEINTRESOURCEA(CursorIdFromWParam(wParam))));

    default:
        if (uMsg == uMsgTaskbarCreated && uMsgTaskbarCreated != 0)
            RestoreTrayIcon();
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}
