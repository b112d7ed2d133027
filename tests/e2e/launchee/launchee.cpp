// A program for the launcher's tests to start. It appends what it was given
// (command line bytes, working directory, start-up record) and what happens
// to its windows to a log, one line per event, texts in hex so that any byte
// survives. The log is the file named by LAUNCHEE_LOG (inherited from the
// controller), or launchee.log beside the program.
//
// Words anywhere in the command line choose the behaviour:
//   /none           no window, no message queue; stays alive (see /stay)
//   /exit           ends at once, before any window
//   /hang=MS        sleeps MS before its first window, without taking messages
//   /disabledfirst  an enabled window, then a disabled one above it
//   /otherthread    a second thread shows an enabled window above the others
//   /stay=MS        ends by itself after MS (default 30000)
// Windows are shown without activating themselves, so that only the launcher
// can bring them to the foreground.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

static char g_szLog[MAX_PATH];
static DWORD g_dwPid;

static void HexAppend(char* out, const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    char* p = out + lstrlenA(out);
    for (const unsigned char* s = (const unsigned char*)text; *s; ++s) {
        *p++ = kHex[*s >> 4];
        *p++ = kHex[*s & 15];
    }
    *p = 0;
}

static void LogLine(const char* line)
{
    HANDLE h = CreateFileA(g_szLog, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(h, 0, NULL, FILE_END);
    DWORD written;
    WriteFile(h, line, lstrlenA(line), &written, NULL);
    WriteFile(h, "\r\n", 2, &written, NULL);
    CloseHandle(h);
}

static void LogWindow(const char* event, HWND hwnd)
{
    char line[256];
    wsprintfA(line, "%s pid=%lu hwnd=%lx tid=%lu enabled=%d", event, g_dwPid, (unsigned long)(ULONG_PTR)hwnd,
              GetCurrentThreadId(), IsWindowEnabled(hwnd) ? 1 : 0);
    LogLine(line);
}

static LRESULT CALLBACK LauncheeWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            LogWindow("activate", hwnd);
        break;
    case WM_SETFOCUS:
        LogWindow("focus", hwnd);
        break;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

static HWND MakeWindow(const char* title, int x, bool fEnabled)
{
    HWND hwnd = CreateWindowExA(0, "LauncheeWindow", title, WS_OVERLAPPEDWINDOW | (fEnabled ? 0 : WS_DISABLED), x,
                                200, 240, 120, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        // Above every other top-level window, without activation.
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        LogWindow("window", hwnd);
    }
    return hwnd;
}

static HANDLE g_hOtherReady;

static DWORD WINAPI OtherThread(LPVOID)
{
    MakeWindow("launchee other thread", 560, true);
    SetEvent(g_hOtherReady);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

static const char* FindWord(const char* cmd, const char* word)
{
    return strstr(cmd, word);
}

static DWORD NumberAfter(const char* cmd, const char* word, DWORD dflt)
{
    const char* p = FindWord(cmd, word);
    return p ? (DWORD)strtoul(p + lstrlenA(word), NULL, 10) : dflt;
}

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE, LPSTR, int)
{
    g_dwPid = GetCurrentProcessId();
    if (!GetEnvironmentVariableA("LAUNCHEE_LOG", g_szLog, sizeof(g_szLog)) || !g_szLog[0]) {
        GetModuleFileNameA(NULL, g_szLog, sizeof(g_szLog));
        char* slash = strrchr(g_szLog, '\\');
        lstrcpyA(slash ? slash + 1 : g_szLog, "launchee.log");
    }

    const char* cmd = GetCommandLineA();
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    STARTUPINFOA si;
    si.cb = sizeof(si);
    GetStartupInfoA(&si);
    static char line[8192];
    wsprintfA(line, "start pid=%lu tid=%lu flags=%lu show=%u cmd=", g_dwPid, GetCurrentThreadId(), si.dwFlags,
              (unsigned)si.wShowWindow);
    HexAppend(line, cmd);
    lstrcatA(line, " cwd=");
    HexAppend(line, cwd);
    LogLine(line);

    DWORD dwStay = NumberAfter(cmd, "/stay=", 30000);
    if (FindWord(cmd, "/exit")) {
        LogLine("exit");
        return 0;
    }
    if (FindWord(cmd, "/none")) {
        Sleep(dwStay);
        return 0;
    }
    DWORD dwHang = NumberAfter(cmd, "/hang=", 0);
    if (dwHang)
        Sleep(dwHang);

    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = LauncheeWndProc;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "LauncheeWindow";
    RegisterClassA(&wc);

    MakeWindow("launchee", 40, true);
    if (FindWord(cmd, "/disabledfirst"))
        MakeWindow("launchee disabled", 300, false);
    if (FindWord(cmd, "/otherthread")) {
        g_hOtherReady = CreateEventA(NULL, TRUE, FALSE, NULL);
        HANDLE hThread = CreateThread(NULL, 0, OtherThread, NULL, 0, NULL);
        if (hThread) {
            WaitForSingleObject(g_hOtherReady, 5000);
            CloseHandle(hThread);
        }
    }

    SetTimer(NULL, 0, dwStay, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == NULL)
            break;
        DispatchMessageA(&msg);
    }
    LogLine("exit");
    return 0;
}
