// Test agent for the launcher and dialog tests: reads one command per line
// from standard input and answers one line on standard output. Texts travel
// in hex (Shift-JIS bytes), numbers in decimal, window handles in hex.
//
//   find HEXTITLE                 top-level window with that exact title, or 0
//   findclass CLASS HEXTITLE      the same with a class name ("-" for any)
//   owner HWND                    owner window
//   foreground                    foreground window, its process and thread
//   item HWND ID                  the control's handle
//   gettext HWND ID               control text (ID -1: the window's own)
//   settext HWND ID HEX           WM_SETTEXT, sent with a bound
//   getcheck HWND ID / setcheck HWND ID 0|1
//   enabled HWND ID               1 when the control is enabled
//   command HWND ID               posts WM_COMMAND (button click) to the dialog
//   post HWND MSG WPARAM LPARAM   PostMessageA
//   send HWND MSG WPARAM LPARAM   SendMessageTimeoutA with 1000 ms; prints
//                                 ok/timeout, the result and the ms taken
//   statics HWND                  texts of all Static children, in order
//   children HWND                 id, class and text of every child
//   windows PID                   top-level windows of that process
//   handles PID TARGETPID         the handles that process PID holds on
//                                 process or threads of TARGETPID, and its
//                                 handle count where the system tells it
//   kill PID                      TerminateProcess
//   alive PID                     1 while the process runs
//   regvolatile PATH              creates HKCU\PATH as a volatile key, which
//                                 refuses non-volatile subkeys
//   classname HWND                class name (hex)
//   pid HWND                      process and thread that made the window
//   rect HWND ID                  the control's screen rectangle
//   focus                         the window with the keyboard focus in the
//                                 foreground thread
//   exists HWND                   IsWindow
//   quit
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND ParseHwnd(const char* s)
{
    return (HWND)(ULONG_PTR)strtoul(s, NULL, 16);
}

static void Unhex(const char* hex, char* out, size_t size)
{
    size_t n = 0;
    while (hex[0] && hex[1] && n + 1 < size) {
        char b[3] = {hex[0], hex[1], 0};
        out[n++] = (char)strtoul(b, NULL, 16);
        hex += 2;
    }
    out[n] = 0;
}

static void PutHex(const char* text)
{
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        printf("%02x", *p);
}

static HWND Control(HWND hwnd, int id)
{
    return id == -1 ? hwnd : GetDlgItem(hwnd, id);
}

struct WindowsOf {
    DWORD pid;
};

static BOOL CALLBACK ListTop(HWND hwnd, LPARAM lp)
{
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    if (pid == ((WindowsOf*)lp)->pid) {
        char title[512] = "", cls[256] = "";
        GetWindowTextA(hwnd, title, sizeof(title));
        GetClassNameA(hwnd, cls, sizeof(cls));
        printf(" %lx:%lu:%d:%d:%s:", (unsigned long)(ULONG_PTR)hwnd, tid, IsWindowVisible(hwnd) ? 1 : 0,
               IsWindowEnabled(hwnd) ? 1 : 0, cls);
        PutHex(title);
    }
    return TRUE;
}

static BOOL CALLBACK ListChild(HWND hwnd, LPARAM statics)
{
    char cls[256] = "", text[1024] = "";
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (statics && lstrcmpiA(cls, "Static") != 0)
        return TRUE;
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG, 1000, NULL);
    if (statics) {
        printf(" ");
        PutHex(text);
    } else {
        printf(" %d:%s:%d:", GetDlgCtrlID(hwnd), cls, IsWindowEnabled(hwnd) ? 1 : 0);
        PutHex(text);
    }
    return TRUE;
}

typedef DWORD(WINAPI* IdOfHandle)(HANDLE);
typedef BOOL(WINAPI* HandleCount)(HANDLE, PDWORD);

static void Handles(DWORD pid, DWORD target)
{
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    IdOfHandle pGetProcessId = (IdOfHandle)GetProcAddress(k32, "GetProcessId");
    IdOfHandle pGetProcessIdOfThread = (IdOfHandle)GetProcAddress(k32, "GetProcessIdOfThread");
    HandleCount pGetProcessHandleCount = (HandleCount)GetProcAddress(k32, "GetProcessHandleCount");
    HANDLE hProc = OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!hProc || !pGetProcessId || !pGetProcessIdOfThread) {
        printf("error %lu\n", GetLastError());
        return;
    }
    DWORD count = 0;
    if (pGetProcessHandleCount && pGetProcessHandleCount(hProc, &count))
        printf("count=%lu", count);
    else
        printf("count=-");
    int scanned = 0;
    // Handle values are multiples of four; the table of a small program
    // stays far below this limit.
    for (ULONG_PTR v = 4; v < 0x4000; v += 4) {
        HANDLE dup = NULL;
        if (!DuplicateHandle(hProc, (HANDLE)v, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        ++scanned;
        if (pGetProcessId(dup) == target)
            printf(" process:%lx", (unsigned long)v);
        else if (pGetProcessIdOfThread(dup) == target)
            printf(" thread:%lx", (unsigned long)v);
        CloseHandle(dup);
    }
    printf(" scanned=%d\n", scanned);
    CloseHandle(hProc);
}

int main()
{
    setvbuf(stdout, NULL, _IONBF, 0);
    static char line[16384];
    static char arg[8192];
    while (fgets(line, sizeof(line), stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        char* argv[8] = {0};
        int argc = 0;
        for (char* t = strtok(line, " "); t && argc < 8; t = strtok(NULL, " "))
            argv[argc++] = t;
        if (argc == 0)
            continue;
        const char* c = argv[0];
        if (!strcmp(c, "quit")) {
            printf("bye\n");
            break;
        } else if (!strcmp(c, "find") && argc >= 2) {
            Unhex(argv[1], arg, sizeof(arg));
            printf("%lx\n", (unsigned long)(ULONG_PTR)FindWindowA(NULL, arg));
        } else if (!strcmp(c, "findclass") && argc >= 3) {
            Unhex(argv[2], arg, sizeof(arg));
            printf("%lx\n", (unsigned long)(ULONG_PTR)FindWindowA(strcmp(argv[1], "-") ? argv[1] : NULL,
                                                                   argv[2][0] == '-' ? NULL : arg));
        } else if (!strcmp(c, "owner") && argc >= 2) {
            printf("%lx\n", (unsigned long)(ULONG_PTR)GetWindow(ParseHwnd(argv[1]), GW_OWNER));
        } else if (!strcmp(c, "foreground")) {
            HWND h = GetForegroundWindow();
            DWORD pid = 0;
            DWORD tid = h ? GetWindowThreadProcessId(h, &pid) : 0;
            printf("%lx %lu %lu\n", (unsigned long)(ULONG_PTR)h, pid, tid);
        } else if (!strcmp(c, "item") && argc >= 3) {
            printf("%lx\n", (unsigned long)(ULONG_PTR)GetDlgItem(ParseHwnd(argv[1]), atoi(argv[2])));
        } else if (!strcmp(c, "gettext") && argc >= 3) {
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            arg[0] = 0;
            DWORD_PTR r = 0;
            if (!h || !SendMessageTimeoutA(h, WM_GETTEXT, sizeof(arg), (LPARAM)arg, SMTO_ABORTIFHUNG, 1000, &r)) {
                printf("error\n");
                continue;
            }
            printf("ok ");
            PutHex(arg);
            printf("\n");
        } else if (!strcmp(c, "settext") && argc >= 3) {
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            Unhex(argc >= 4 ? argv[3] : "", arg, sizeof(arg));
            DWORD_PTR r = 0;
            BOOL ok = h && SendMessageTimeoutA(h, WM_SETTEXT, 0, (LPARAM)arg, SMTO_ABORTIFHUNG, 1000, &r);
            printf(ok ? "ok %lu\n" : "error %lu\n", (unsigned long)r);
        } else if (!strcmp(c, "getcheck") && argc >= 3) {
            DWORD_PTR r = 0;
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            BOOL ok = h && SendMessageTimeoutA(h, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 1000, &r);
            printf(ok ? "%lu\n" : "error\n", (unsigned long)r);
        } else if (!strcmp(c, "setcheck") && argc >= 4) {
            DWORD_PTR r = 0;
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            BOOL ok = h && SendMessageTimeoutA(h, BM_SETCHECK, atoi(argv[3]), 0, SMTO_ABORTIFHUNG, 1000, &r);
            printf(ok ? "ok\n" : "error\n");
        } else if (!strcmp(c, "enabled") && argc >= 3) {
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            printf("%d\n", h ? (IsWindowEnabled(h) ? 1 : 0) : -1);
        } else if (!strcmp(c, "command") && argc >= 3) {
            HWND hDlg = ParseHwnd(argv[1]);
            int id = atoi(argv[2]);
            BOOL ok = PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(hDlg, id));
            printf(ok ? "ok\n" : "error\n");
        } else if (!strcmp(c, "post") && argc >= 5) {
            BOOL ok = PostMessageA(ParseHwnd(argv[1]), strtoul(argv[2], NULL, 0), strtoul(argv[3], NULL, 0),
                                   strtoul(argv[4], NULL, 0));
            printf(ok ? "ok\n" : "error\n");
        } else if (!strcmp(c, "send") && argc >= 5) {
            DWORD_PTR r = 0;
            DWORD t0 = GetTickCount();
            BOOL ok = SendMessageTimeoutA(ParseHwnd(argv[1]), strtoul(argv[2], NULL, 0), strtoul(argv[3], NULL, 0),
                                          strtoul(argv[4], NULL, 0), SMTO_NORMAL, 1000, &r);
            printf("%s %lu %lu\n", ok ? "ok" : "timeout", (unsigned long)r, GetTickCount() - t0);
        } else if (!strcmp(c, "statics") && argc >= 2) {
            printf("ok");
            EnumChildWindows(ParseHwnd(argv[1]), ListChild, 1);
            printf("\n");
        } else if (!strcmp(c, "children") && argc >= 2) {
            printf("ok");
            EnumChildWindows(ParseHwnd(argv[1]), ListChild, 0);
            printf("\n");
        } else if (!strcmp(c, "windows") && argc >= 2) {
            WindowsOf w = {strtoul(argv[1], NULL, 10)};
            printf("ok");
            EnumWindows(ListTop, (LPARAM)&w);
            printf("\n");
        } else if (!strcmp(c, "handles") && argc >= 3) {
            Handles(strtoul(argv[1], NULL, 10), strtoul(argv[2], NULL, 10));
        } else if (!strcmp(c, "kill") && argc >= 2) {
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, strtoul(argv[1], NULL, 10));
            BOOL ok = h && TerminateProcess(h, 1);
            if (h)
                CloseHandle(h);
            printf(ok ? "ok\n" : "error\n");
        } else if (!strcmp(c, "regvolatile") && argc >= 2) {
            HKEY hk;
            DWORD disp = 0;
            LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, argv[1], 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL,
                                      &hk, &disp);
            if (rc == ERROR_SUCCESS)
                RegCloseKey(hk);
            printf(rc == ERROR_SUCCESS ? "ok %lu\n" : "error %lu\n", rc == ERROR_SUCCESS ? disp : (DWORD)rc);
        } else if (!strcmp(c, "classname") && argc >= 2) {
            char cls[1024] = "";
            GetClassNameA(ParseHwnd(argv[1]), cls, sizeof(cls));
            printf("ok ");
            PutHex(cls);
            printf("\n");
        } else if (!strcmp(c, "pid") && argc >= 2) {
            DWORD pid = 0;
            DWORD tid = GetWindowThreadProcessId(ParseHwnd(argv[1]), &pid);
            printf("%lu %lu\n", pid, tid);
        } else if (!strcmp(c, "rect") && argc >= 3) {
            RECT rc = {0, 0, 0, 0};
            HWND h = Control(ParseHwnd(argv[1]), atoi(argv[2]));
            if (!h || !GetWindowRect(h, &rc)) {
                printf("error\n");
                continue;
            }
            printf("ok %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
        } else if (!strcmp(c, "focus")) {
            GUITHREADINFO gti;
            ZeroMemory(&gti, sizeof(gti));
            gti.cbSize = sizeof(gti);
            GetGUIThreadInfo(0, &gti);
            printf("%lx %lx\n", (unsigned long)(ULONG_PTR)gti.hwndFocus, (unsigned long)(ULONG_PTR)gti.hwndActive);
        } else if (!strcmp(c, "alive") && argc >= 2) {
            HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, strtoul(argv[1], NULL, 10));
            printf("%d\n", h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT ? 1 : 0);
            if (h)
                CloseHandle(h);
        } else if (!strcmp(c, "exists") && argc >= 2) {
            printf("%d\n", IsWindow(ParseHwnd(argv[1])) ? 1 : 0);
        } else {
            printf("unknown\n");
        }
    }
    return 0;
}
