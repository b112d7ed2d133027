// churn.exe: many small GUI programs started and ended, for the table of
// hooked threads on 64-bit Windows.
//
//   churn.exe window
//       makes and shows a window, takes messages until the hook library is
//       loaded here (a thread hook put into this thread loads it at the
//       first hooked retrieval) or WAIT_HOOK_MS pass, and ends: exit code
//       0 when it was hooked, 3 when not
//   churn.exe run N PARALLEL EXE...
//       starts "EXE window" N times, the EXEs in turn (one of each bitness),
//       at most PARALLEL at once, each waited for on its process handle, and
//       prints one line: started=N hookedK=H for each EXE K, unhooked=U,
//       the programs that could not be started, that neither ended nor were
//       hooked in time, that ended otherwise (a crash), ms=T, and the first
//       few of those failures (start:ERROR, timeout:K, exit:CODE)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { WAIT_HOOK_MS = 10000, WAIT_CHILD_MS = 30000, MAX_EXES = 4, MAX_TOLD = 8 };

static char g_szFailures[MAX_TOLD * 24];
static int g_nTold;

static void Failure(const char* what, unsigned long value)
{
    if (g_nTold++ >= MAX_TOLD)
        return;
    size_t len = strlen(g_szFailures);
    _snprintf(g_szFailures + len, sizeof g_szFailures - len, "%s%s:%lx", len ? "," : "", what, value);
    g_szFailures[sizeof g_szFailures - 1] = 0;
}

static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

static int Window(void)
{
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "RolvikChurn";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_NOACTIVATE, wc.lpszClassName, "churn", WS_POPUP, 0, 700, 40, 40, NULL, NULL,
                                wc.hInstance, NULL);
    if (!hwnd)
        return 2;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    DWORD start = GetTickCount();
    bool hooked = false;
    // Nothing tells a thread that a hook was put into it: a message of its
    // own retrieved now and then lets the hook be called, and load the
    // library, as soon as it is there.
    while (!(hooked = GetModuleHandleA("RolvikD.dll") != NULL) && GetTickCount() - start < WAIT_HOOK_MS) {
        PostMessageA(hwnd, WM_NULL, 0, 0);
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    }
    DestroyWindow(hwnd);
    return hooked ? 0 : 3;
}

static bool Start(const char* exe, HANDLE* ph)
{
    char cmd[MAX_PATH + 32];
    _snprintf(cmd, sizeof cmd, "\"%s\" window", exe);
    cmd[sizeof cmd - 1] = 0;
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    *ph = pi.hProcess;
    return true;
}

static int Run(int n, int parallel, int nExes, char** exes)
{
    if (parallel < 1 || parallel > MAXIMUM_WAIT_OBJECTS)
        parallel = 1;
    HANDLE running[MAXIMUM_WAIT_OBJECTS];
    int which[MAXIMUM_WAIT_OBJECTS];
    int nRunning = 0, started = 0, unhooked = 0, notStarted = 0, timedOut = 0, crashed = 0, hooked[MAX_EXES] = {0};
    DWORD t0 = GetTickCount();
    while (started < n || nRunning > 0) {
        while (started < n && nRunning < parallel) {
            int k = started % nExes;
            ++started;
            if (Start(exes[k], &running[nRunning])) {
                which[nRunning++] = k;
            } else {
                Failure("start", GetLastError());
                ++notStarted;
            }
        }
        if (nRunning == 0)
            continue;
        DWORD r = WaitForMultipleObjects(nRunning, running, FALSE, WAIT_CHILD_MS);
        if (r >= WAIT_OBJECT_0 + (DWORD)nRunning) {
            // A child that neither ends nor is hooked: ended by its handle.
            for (int i = 0; i < nRunning; ++i) {
                Failure("timeout", which[i]);
                TerminateProcess(running[i], 9);
                CloseHandle(running[i]);
            }
            timedOut += nRunning;
            nRunning = 0;
            continue;
        }
        int i = r - WAIT_OBJECT_0;
        DWORD code = 9;
        GetExitCodeProcess(running[i], &code);
        CloseHandle(running[i]);
        if (code == 0)
            ++hooked[which[i]];
        else if (code == 3)
            ++unhooked;
        else {
            Failure("exit", code);
            ++crashed;
        }
        running[i] = running[nRunning - 1];
        which[i] = which[nRunning - 1];
        --nRunning;
    }
    printf("started=%d", started);
    for (int k = 0; k < nExes; ++k)
        printf(" hooked%d=%d", k, hooked[k]);
    printf(" unhooked=%d notstarted=%d timedout=%d crashed=%d ms=%lu failures=%s\n", unhooked, notStarted, timedOut,
           crashed, (unsigned long)(GetTickCount() - t0), g_szFailures[0] ? g_szFailures : "-");
    fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && !strcmp(argv[1], "window"))
        return Window();
    if (argc >= 5 && !strcmp(argv[1], "run") && argc - 4 <= MAX_EXES)
        return Run(atoi(argv[2]), atoi(argv[3]), argc - 4, argv + 4);
    fprintf(stderr, "usage: churn window | churn run N PARALLEL EXE...\n");
    return 2;
}
