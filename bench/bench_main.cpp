// RolvikBench.exe MODE [name=value ...] runs one measurement and prints
// "key value" lines. RolvikBench.exe serve reads such commands from its
// standard input, one a line, and ends each answer with "end RC": one
// process then measures every configuration of a round, so that what differs
// from one process to the next (under Wine on this machine a process's
// message costs sit at one of two levels) cancels out of the ratios.
#include "bench_common.h"

#include <stdio.h>
#include <string.h>

struct Mode {
    const char* name;
    int (*run)(int, char**);
};

static const Mode kModes[] = {
    {"messages", RunMessages}, {"target", RunTarget},   {"wheel", RunWheel}, {"watch", RunWatch}, {"pan", RunPan},
    {"getcursor", RunGetCursor}, {"load", RunLoad}, {"close", RunClose}, {"idle", RunIdle},
    {"clock", RunClock},
};

static int RunMode(int argc, char** argv)
{
    if (argc >= 2)
        for (const Mode& m : kModes)
            if (strcmp(argv[1], m.name) == 0)
                return m.run(argc, argv);
    fprintf(stderr, "usage: RolvikBench.exe serve|messages|target|wheel|watch|pan|getcursor|load|close|idle|clock [name=value ...]\n");
    return 2;
}

static int Serve(char* self)
{
    char line[512];
    while (fgets(line, sizeof line, stdin)) {
        char* argv[16];
        int argc = 0;
        argv[argc++] = self;
        for (char* tok = strtok(line, " \t\r\n"); tok && argc < 16; tok = strtok(NULL, " \t\r\n"))
            argv[argc++] = tok;
        if (argc < 2)
            continue;
        if (strcmp(argv[1], "quit") == 0)
            break;
        int rc = RunMode(argc, argv);
        printf("end %d\n", rc);
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "serve") == 0)
        return Serve(argv[0]);
    return RunMode(argc, argv);
}

int RunClose(int argc, char** argv)
{
    // Ends a host by its window title and waits (bounded) for the window to go.
    const char* title = ArgText(argc, argv, "title", NULL);
    if (!title)
        return 2;
    HWND hwnd = FindWindowA(NULL, title);
    if (!hwnd)
        return 0;
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (IsWindow(hwnd)) {
        if (GetTickCount() - start > 5000)
            return 1;
        Sleep(10);
    }
    return 0;
}

static LRESULT CALLBACK IdleWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

int RunIdle(int argc, char** argv)
{
    // Holds the desktop open for the whole run: Wine ends its desktop process
    // a moment after the last window goes, and starting it again costs
    // seconds, which would land inside the next process's figures.
    const char* title = ArgText(argc, argv, "title", "RolvikBenchKeeper");
    if (!MakeWindow("RolvikBenchKeeper", title, IdleWndProc, NULL))
        return 1;
    EmitText("ready", "idle");
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
