// RolvikRun: how scripts/run starts and ends the Windows programs it runs.
// Wine gives a program a process id of its own, unrelated to the host's, and
// a close request needs that id; so every program is started through here.
//
//   RolvikRun.exe start COMMAND LINE...
//       starts the command line as it is, with this program's standard
//       handles; its process id is written to the file named by
//       ROLVIK_RUN_PIDFILE, and ROLVIK_RUN_AT ("X Y") places the first window
//       of a program that lets the system choose. Waits for it and exits with
//       its exit code (127 when it could not be started). ROLVIK_RUN_DESKTOP
//       names the desktop to start it on (a Wine virtual desktop of that
//       name when the prefix gives it a size).
//   RolvikRun.exe stop MILLISECONDS CONTROLLER PID...
//       asks each program PID to close, as the close box of each of its
//       windows does, and the controller (its process id, or 0) to close as
//       its command menu's Close does; then waits for them, at most that
//       long (longer for one whose windows are gone already), and prints
//       one line for each: "PID ended"; "PID runs TITLE" with the title of
//       its foremost window and, after a tab, the text of a message box
//       there (a question such as "save?"); "PID ending" when its windows
//       are gone but not the process; "PID nowindow" when it showed none to
//       close; or "PID gone". The programs are looked for on the desktop
//       that ROLVIK_RUN_DESKTOP names. A program whose windows cannot be
//       seen yet is looked for again, up to 5 s more; one that has closed
//       its windows is waited for up to 8 s more.
//   RolvikRun.exe end PID...
//       ends each process by TerminateProcess, for one that did not end
//       when asked; prints "PID ended", "PID runs" or "PID gone".
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kControllerClass[] = "RolvikClass";
static const int kMaxPrograms = 32;
static const DWORD kEndingMs = 8000;   // more for one whose windows are gone
static const DWORD kFindMs = 5000;     // more to find the windows to close
static const DWORD kEndMs = 3000;      // for a process ended by force

// The command line after its first `skip` arguments, parsed as the C
// runtime does for quotes (enough to step over the arguments given here).
static const char* SkipArguments(const char* p, int skip)
{
    for (int i = 0; i < skip; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\' && p[1] == '"')
                ++p;
            else if (*p == '"')
                quoted = !quoted;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

static HANDLE InheritableStdHandle(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    if (h != NULL && h != INVALID_HANDLE_VALUE)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

static int Start(const char* cmdline)
{
    char pidfile[MAX_PATH] = "", at[64] = "", desktop[64] = "";
    GetEnvironmentVariableA("ROLVIK_RUN_PIDFILE", pidfile, sizeof pidfile);
    GetEnvironmentVariableA("ROLVIK_RUN_AT", at, sizeof at);
    GetEnvironmentVariableA("ROLVIK_RUN_DESKTOP", desktop, sizeof desktop);
    // The program's environment is the caller's, without these.
    SetEnvironmentVariableA("ROLVIK_RUN_PIDFILE", NULL);
    SetEnvironmentVariableA("ROLVIK_RUN_AT", NULL);
    SetEnvironmentVariableA("ROLVIK_RUN_DESKTOP", NULL);

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = InheritableStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = InheritableStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = InheritableStdHandle(STD_ERROR_HANDLE);
    if (desktop[0])
        si.lpDesktop = desktop;
    int x, y;
    if (sscanf(at, "%d %d", &x, &y) == 2) {
        si.dwFlags |= STARTF_USEPOSITION;
        si.dwX = x;
        si.dwY = y;
    }
    static char line[32768];
    lstrcpynA(line, cmdline, sizeof line);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "RolvikRun: cannot start %s (error %lu)\n", cmdline, GetLastError());
        return 127;
    }
    CloseHandle(pi.hThread);
    if (pidfile[0]) {
        FILE* f = fopen(pidfile, "wb");
        if (f) {
            fprintf(f, "%lu\n", pi.dwProcessId);
            fclose(f);
        }
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return (int)code;
}

struct Search {
    DWORD pid;
    bool controller;   // the controller's window rather than the visible ones
    int found;
    HWND foremost;     // the first in Z order of the visible windows
};

static BOOL CALLBACK CloseWindowsOf(HWND hwnd, LPARAM lParam)
{
    Search* s = (Search*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid)
        return TRUE;
    if (s->controller) {
        char cls[64];
        if (GetClassNameA(hwnd, cls, sizeof cls) && lstrcmpA(cls, kControllerClass) == 0) {
            // What a choice of Close in the command menu delivers.
            PostMessageA(hwnd, WM_COMMAND, SC_CLOSE, 0);
            ++s->found;
        }
    } else if (IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == NULL) {
        // What a click on the window's close box delivers.
        PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        ++s->found;
    }
    return TRUE;
}

static BOOL CALLBACK FindForemost(HWND hwnd, LPARAM lParam)
{
    Search* s = (Search*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid && IsWindowVisible(hwnd)) {
        s->foremost = hwnd;
        return FALSE;
    }
    return TRUE;
}

static int Stop(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    DWORD limit = strtoul(argv[2], NULL, 10);
    char desktop[64] = "";
    if (GetEnvironmentVariableA("ROLVIK_RUN_DESKTOP", desktop, sizeof desktop) && desktop[0]) {
        // EnumWindows sees the windows of the thread's own desktop only.
        HDESK h = OpenDesktopA(desktop, 0, FALSE, DESKTOP_ENUMERATE | DESKTOP_READOBJECTS);
        if (h == NULL || !SetThreadDesktop(h)) {
            fprintf(stderr, "RolvikRun: no desktop %s (error %lu)\n", desktop, GetLastError());
            return 2;
        }
    }
    int n = 0, running = 0;
    DWORD pids[kMaxPrograms + 1];
    HANDLE procs[kMaxPrograms + 1];
    bool controller[kMaxPrograms + 1];
    for (int i = 3; i < argc && n <= kMaxPrograms; ++i) {
        DWORD pid = strtoul(argv[i], NULL, 10);
        if (pid == 0)
            continue;
        HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
        if (h == NULL || WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
            printf("%lu gone\n", pid);
            if (h)
                CloseHandle(h);
            continue;
        }
        // A program still starting has not shown the windows to close yet.
        WaitForInputIdle(h, limit);
        pids[n] = pid;
        procs[n] = h;
        controller[n] = i == 3;
        ++n;
    }
    // Each program is asked once its windows are seen, and looked for again
    // until then: in a Wine virtual desktop made moments ago, a new
    // process's first enumeration took 2.5 s and saw only the desktop's own
    // windows; one a second later saw them all. A program that has closed
    // its windows is on its way out, however long its end takes (Wine's tray
    // on a display without a window manager holds the controller's last
    // call for 2 s); one that still shows a window a while after it was
    // asked asks something, or will not close.
    DWORD start = GetTickCount();
    DWORD asked[kMaxPrograms + 1];
    bool shown[kMaxPrograms + 1] = {};
    bool decided[kMaxPrograms + 1] = {};
    int left = n;
    while (left > 0) {
        for (int i = 0; i < n; ++i) {
            if (decided[i])
                continue;
            Search s = {pids[i], controller[i], 0, NULL};
            if (WaitForSingleObject(procs[i], 0) == WAIT_OBJECT_0) {
                printf("%lu ended\n", pids[i]);
            } else if (!shown[i]) {
                EnumWindows(CloseWindowsOf, (LPARAM)&s);
                if (s.found > 0) {
                    shown[i] = true;
                    asked[i] = GetTickCount();
                    continue;
                }
                if (GetTickCount() - start < limit + kFindMs)
                    continue;
                printf("%lu nowindow\n", pids[i]);
                ++running;
            } else if (GetTickCount() - asked[i] < limit) {
                continue;
            } else if (EnumWindows(FindForemost, (LPARAM)&s), s.foremost) {
                char title[256] = "", text[512] = "";
                GetWindowTextA(s.foremost, title, sizeof title);
                // A message box's text is its static control without an id.
                GetDlgItemTextA(s.foremost, 0xFFFF, text, sizeof text);
                for (char* p = text; *p; ++p)
                    if (*p == '\r' || *p == '\n' || *p == '\t')
                        *p = ' ';
                printf("%lu runs %s%s%s\n", pids[i], title, text[0] ? "\t" : "", text);
                ++running;
            } else if (GetTickCount() - asked[i] < limit + kEndingMs) {
                continue;
            } else {
                printf("%lu ending\n", pids[i]);
                ++running;
            }
            decided[i] = true;
            --left;
        }
        if (left > 0)
            Sleep(50);
    }
    for (int i = 0; i < n; ++i)
        CloseHandle(procs[i]);
    fflush(stdout);
    return running ? 1 : 0;
}

// Ends each process as Task Manager's End Process does, and prints "PID
// ended" once it has, "PID runs" when it has not within the time, "PID
// gone" when there was none.
static int End(int argc, char** argv)
{
    int running = 0;
    for (int i = 2; i < argc; ++i) {
        DWORD pid = strtoul(argv[i], NULL, 10);
        if (pid == 0)
            continue;
        HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
        if (h == NULL) {
            printf("%lu gone\n", pid);
            continue;
        }
        TerminateProcess(h, 1);
        if (WaitForSingleObject(h, kEndMs) == WAIT_OBJECT_0) {
            printf("%lu ended\n", pid);
        } else {
            printf("%lu runs\n", pid);
            ++running;
        }
        CloseHandle(h);
    }
    fflush(stdout);
    return running ? 1 : 0;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "start") == 0)
        return Start(SkipArguments(GetCommandLineA(), 2));
    if (argc >= 2 && strcmp(argv[1], "stop") == 0)
        return Stop(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "end") == 0)
        return End(argc, argv);
    fprintf(stderr, "usage: RolvikRun.exe start COMMAND LINE... | stop MILLISECONDS CONTROLLER PID... | end PID...\n");
    return 2;
}
