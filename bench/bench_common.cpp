/*
 * Supplies the measuring modes with their clock, output, windows, shared section and argument
 * lookup. Times are taken as raw counter ticks and turned into microseconds or nanoseconds only
 * when a difference is reported. A mode typically waits for its host, makes a window, collects
 * samples, and passes them through the median to the key/value output.
 */
#include "bench_common.h"

#include <stdio.h>
#include <string.h>
#include <algorithm>

static double QpcFrequency()
{
    // Zero means not queried yet; the frequency is fixed while the system runs, so one query
    // serves the whole process.
    static double s_freq;
    if (s_freq == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        s_freq = (double)f.QuadPart;
    }
    return s_freq;
}

int64_t Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double TicksToUs(int64_t ticks)
{
    return (double)ticks * 1e6 / QpcFrequency();
}

double TicksToNs(int64_t ticks)
{
    return (double)ticks * 1e9 / QpcFrequency();
}

int64_t UsToTicks(double us)
{
    return (int64_t)(us * QpcFrequency() / 1e6);
}

double Median(double* v, int n)
{
    // Sorted in place, so the caller's sample order is lost. For 4, 1, 3, 2 the middle pair is 2
    // and 3, giving 2.5.
    std::sort(v, v + n);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Emit(const char* key, double value)
{
    printf("%s %.3f\n", key, value);
    // Output to a pipe is buffered, so without the flush a reader could wait for a line already
    // printed.
    fflush(stdout);
}

void EmitText(const char* key, const char* text)
{
    printf("%s %s\n", key, text);
    fflush(stdout);
}

HWND WaitForHost(const char* title, DWORD msTimeout)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = FindWindowA(NULL, title);
        DWORD_PTR hook = 0;
        // A window may exist before its hook does: a timeout, or an answer of zero, means try
        // again.
        if (hwnd && SendMessageTimeoutA(hwnd, BENCH_UM_GETHOOK, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 250, &hook) &&
            hook)
            return hwnd;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
        if (GetTickCount() - start > msTimeout)
            return NULL;
        Sleep(20);
    }
}

void RegisterBenchClass(const char* cls, WNDPROC proc)
{
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
}

HWND MakeWindow(const char* cls, const char* title, WNDPROC proc, const RECT* rc)
{
    RegisterBenchClass(cls, proc);
    HINSTANCE hinst = GetModuleHandleA(NULL);
    if (!rc)
        return CreateWindowExA(0, cls, title, WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL, hinst, NULL);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, cls, title, WS_POPUP | WS_VISIBLE, rc->left, rc->top,
                                rc->right - rc->left, rc->bottom - rc->top, NULL, NULL, hinst, NULL);
    if (hwnd) {
        UpdateWindow(hwnd);
        SetForegroundWindow(hwnd);
    }
    return hwnd;
}

void Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG msg;
    do {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until input arrives, but 5 ms at most, so the time limit is checked even when the
        // queue stays empty.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

bool SetWheelLines(int lines)
{
    HKEY hk;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, NULL, 0, KEY_SET_VALUE, NULL, &hk, NULL) !=
        ERROR_SUCCESS)
        return false;
    char sz[16];
    wsprintfA(sz, "%d", lines);
    // The size of a REG_SZ value includes the terminating zero: "3" is stored as 2 bytes.
    LONG rc = RegSetValueExA(hk, "WheelScrollLines", 0, REG_SZ, (const BYTE*)sz, lstrlenA(sz) + 1);
    RegCloseKey(hk);
    return rc == ERROR_SUCCESS;
}

BenchStamp* OpenStamp(bool create)
{
    HANDLE h = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(BenchStamp),
                                           BENCH_STAMP_NAME)
                      : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, BENCH_STAMP_NAME);
    if (!h)
        return NULL;
    return (BenchStamp*)MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BenchStamp));
}

const char* ArgText(int argc, char** argv, const char* name, const char* def)
{
    size_t n = strlen(name);
    // Pairs start after program and mode. Requiring '=' right after the name keeps "samples" from
    // matching "samples3=50".
    for (int i = 2; i < argc; ++i)
        if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return argv[i] + n + 1;
    return def;
}

int ArgInt(int argc, char** argv, const char* name, int def)
{
    const char* v = ArgText(argc, argv, name, NULL);
    return v ? atoi(v) : def;
}

bool g_fDispatch = true;

double PostedRoundNs(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, int batch)
{
    int64_t t0 = Now();
    for (int i = 0; i < batch; ++i)
        PostMessageA(hwnd, uMsg, wParam, lParam);
    int got = 0;
    MSG msg;
    while (got < batch && GetMessageA(&msg, NULL, 0, 0) > 0) {
        bool fOurs = msg.message == uMsg && msg.hwnd == hwnd;
        if (fOurs)
            ++got;
        // Foreign messages are dispatched regardless and not counted; the flag governs just the
        // measured ones.
        if (!fOurs || g_fDispatch)
            DispatchMessageA(&msg);
    }
    return TicksToNs(Now() - t0) / batch;
}
