// The program launcher behind UM_LAUNCH and UM_ACTIVATELAUNCHED: starts the
// command stored for a Shift, Ctrl or Shift+Ctrl middle click and brings the
// started program's first window forward.
#include "controller.h"

#include "controller_texts.h"
#include "launch_logic.h"
#include "rolvikd.h"

// The launch that is handing its bound over to ActivateLaunched, its wait
// for input idle already made: the send to our own window is a direct call,
// so nothing runs between the two.
static bool s_fHandOver;
static DWORD s_dwLaunchStart;

bool IsAnsiLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != FALSE;
}

// Waits, within what is left of the bound, until the started program is
// ready for input; messages sent to us meanwhile are delivered by the wait
// itself. Made once per launch: a process becomes idle once for good, after
// which every wait returns at once, and Wine leaves an event handle open on
// every call.
static void WaitUntilIdle(HANDLE hProcess, DWORD dwStart)
{
    DWORD dwLeft = LaunchTimeLeft(dwStart, GetTickCount());
    if (dwLeft != 0)
        WaitForInputIdle(hProcess, dwLeft);
}

// A pause between two searches; ends early when the process ends. Requests
// sent to the controller meanwhile must still be answered: the started
// program's own hook asks for its hook handles, and every other
// application would wait too.
static void PauseBetweenAttempts(HANDLE hProcess, DWORD dwStart)
{
    DWORD dwLeft = LaunchTimeLeft(dwStart, GetTickCount());
    DWORD dwSlice = dwLeft < LAUNCH_SLICE_MS ? dwLeft : LAUNCH_SLICE_MS;
    if (dwSlice == 0)
        return;
    WaitAnsweringSent(1, &hProcess, dwSlice, NULL);
}

// The first enabled top-level window, in Z order from the top, created by
// the given thread.
static HWND FindLaunchedWindow(DWORD dwThreadId)
{
    HWND hwnd = GetWindow(GetDesktopWindow(), GW_CHILD);
    for (int n = 0; hwnd != NULL && n < LAUNCH_MAX_WINDOWS; ++n) {
        if (GetWindowThreadProcessId(hwnd, NULL) == dwThreadId &&
            (GetWindowLongA(hwnd, GWL_STYLE) & WS_DISABLED) == 0)
            return hwnd;
        hwnd = GetWindow(hwnd, GW_HWNDNEXT);
    }
    return NULL;
}

void ActivateLaunched(HWND /*hwnd*/, WPARAM wParam, LPARAM lParam)
{
    HANDLE hProcess = reinterpret_cast<HANDLE>(wParam);
    DWORD dwThreadId = static_cast<DWORD>(lParam);
    // A request that does not come from LaunchConfigured gets a bound and a
    // wait of its own.
    bool fWaited = s_fHandOver;
    DWORD dwStart = s_fHandOver ? s_dwLaunchStart : GetTickCount();
    s_fHandOver = false;
    if (!fWaited)
        WaitUntilIdle(hProcess, dwStart);

    for (;;) {
        HWND hwndFound = FindLaunchedWindow(dwThreadId);
        if (hwndFound != NULL) {
            SetForegroundWindow(hwndFound);
            SetActiveWindow(hwndFound);
            SetFocus(hwndFound);
            return;
        }
        DWORD dwExit = 0;
        if (!GetExitCodeProcess(hProcess, &dwExit) || dwExit != STILL_ACTIVE)
            return;  // ended without a window
        if (LaunchTimeLeft(dwStart, GetTickCount()) == 0)
            return;  // alive without an enabled window: give up
        PauseBetweenAttempts(hProcess, dwStart);
    }
}

void LaunchConfigured(HWND hwnd, WPARAM nModifier)
{
    char szCommand[TEXT_LIMIT];
    char szDirectory[TEXT_LIMIT];
    szCommand[0] = '\0';
    const char* pszKey = GetLaunchKey(static_cast<intptr_t>(nModifier));
    if (pszKey == NULL)
        return;

    // A value that does not fit with its terminator is not a command.
    QueryRegVakue(HKEY_CURRENT_USER, pszKey, szCommand, sizeof szCommand);
    if (szCommand[0] == '\0')
        return;

    SplitLaunchCommand(szCommand, szDirectory, sizeof szDirectory, IsAnsiLeadByte);

    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    // An empty directory is refused (ERROR_DIRECTORY): a command without a
    // path starts in our own directory instead.
    if (!CreateProcessA(NULL, szCommand, NULL, NULL, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, NULL,
                        szDirectory[0] != '\0' ? szDirectory : NULL, &si, &pi)) {
        char szText[128], szCaption[64];
        MessageBoxA(GetFocus(), LoadText(IDS_LAUNCH_FAILED, szText, sizeof szText),
                    LoadText(IDS_APP_CAPTION, szCaption, sizeof szCaption), MB_ICONERROR);
        return;
    }

    DWORD dwStart = GetTickCount();
    WaitUntilIdle(pi.hProcess, dwStart);
    s_fHandOver = true;
    s_dwLaunchStart = dwStart;
    SendMessageA(hwnd, UM_ACTIVATELAUNCHED, reinterpret_cast<WPARAM>(pi.hProcess),
                 static_cast<LPARAM>(pi.dwThreadId));
    s_fHandOver = false;

    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}
