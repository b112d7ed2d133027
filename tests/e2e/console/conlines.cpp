// A console program in a console window of its own: the wheel tests scroll
// that window and read where it stands. Driven over the pipes it was
// started with (standard input and output), one command a line:
//
//   top      ok TOP BOTTOM ROWS: srWindow of GetConsoleScreenBufferInfo
//            (the window's first and last visible rows) and the buffer's rows
//   window   ok HWND: GetConsoleWindow
//   exit     ok bye, and the process ends (also at end of input or after
//            --lifetime seconds)
//
// At the start it leaves the console it may have inherited, makes a new one
// (AllocConsole: Wine's conhost shows a window for it), writes --lines=N
// numbered lines into it, row N holding "line N", puts the view back at row
// 0 and answers "ok ready HWND PID".
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HANDLE s_out = INVALID_HANDLE_VALUE;

static DWORD WINAPI Watchdog(LPVOID ms)
{
    Sleep((DWORD)(UINT_PTR)ms);
    ExitProcess(3);
    return 0;
}

static void Answer(const char* fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof(line) - 1, fmt, ap);
    va_end(ap);
    if (n < 0 || n > (int)sizeof(line) - 2)
        n = (int)sizeof(line) - 2;
    line[n++] = '\n';
    DWORD done;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)n, &done, NULL);
}

int main(int argc, char** argv)
{
    int lines = 300;
    DWORD lifetimeMs = 300 * 1000;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "--lines=", 8))
            lines = atoi(argv[i] + 8);
        else if (!strncmp(argv[i], "--lifetime=", 11))
            lifetimeMs = (DWORD)strtoul(argv[i] + 11, NULL, 10) * 1000;
    }
    CreateThread(NULL, 0, Watchdog, (LPVOID)(UINT_PTR)lifetimeMs, 0, NULL);
    // The test's pipes stay the standard handles; AllocConsole may replace them.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AllocConsole()) {
        Answer("err allocconsole %lu", GetLastError());
        return 1;
    }
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    s_out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_EXISTING, 0, NULL);
    if (s_out == INVALID_HANDLE_VALUE) {
        Answer("err conout %lu", GetLastError());
        return 1;
    }
    // One buffer row a line, so that a row's number is its line's.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(s_out, &info) && info.dwSize.Y < lines + 1) {
        COORD size = {info.dwSize.X, (SHORT)(lines + 1)};
        SetConsoleScreenBufferSize(s_out, size);
    }
    for (int i = 0; i < lines; ++i) {
        char text[32];
        int n = snprintf(text, sizeof(text), "line %d\r\n", i);
        DWORD done;
        WriteConsoleA(s_out, text, (DWORD)n, &done, NULL);
    }
    // The view back at the first line, with room to scroll down.
    if (GetConsoleScreenBufferInfo(s_out, &info)) {
        SMALL_RECT view = {0, 0, (SHORT)(info.srWindow.Right - info.srWindow.Left),
                           (SHORT)(info.srWindow.Bottom - info.srWindow.Top)};
        SetConsoleWindowInfo(s_out, TRUE, &view);
    }
    Answer("ok ready %lx %lu", (unsigned long)(ULONG_PTR)GetConsoleWindow(), GetCurrentProcessId());
    char cmd[256];
    DWORD got = 0;
    size_t used = 0;
    for (;;) {
        char* nl = (char*)memchr(cmd, '\n', used);
        if (!nl) {
            if (used >= sizeof(cmd) - 1)
                used = 0;
            if (!ReadFile(in, cmd + used, (DWORD)(sizeof(cmd) - 1 - used), &got, NULL) || !got)
                return 0;
            used += got;
            continue;
        }
        *nl = 0;
        if (nl > cmd && nl[-1] == '\r')
            nl[-1] = 0;
        if (!strcmp(cmd, "top")) {
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(s_out, &info))
                Answer("ok %d %d %d", info.srWindow.Top, info.srWindow.Bottom, info.dwSize.Y);
            else
                Answer("err info %lu", GetLastError());
        } else if (!strcmp(cmd, "window")) {
            Answer("ok %lx", (unsigned long)(ULONG_PTR)GetConsoleWindow());
        } else if (!strcmp(cmd, "exit")) {
            Answer("ok bye");
            return 0;
        } else {
            Answer("err unknown");
        }
        size_t rest = used - (size_t)(nl + 1 - cmd);
        memmove(cmd, nl + 1, rest);
        used = rest;
    }
}
