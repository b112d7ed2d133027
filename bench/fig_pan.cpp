// Pan: over a window that takes a scroll request at once, over one that
// takes 70 ms to repaint once the requests of a step are done (longer than
// a step's period, the same on every machine) and over a multi-line Edit of
// 20000 lines (each line request repaints, at the machine's cost), with the
// middle button held by real X input from scripts/bench and the pointer
// left at one offset below the anchor: lines requested per second while it
// rests, the process's CPU share meanwhile and, once scripts/bench lets go,
// when the button-up is retrieved and when the last request arrived (in ms
// of QueryPerformanceCounter, the clock that "clock" reads); and the round
// trip of one UM_GETCURSOR request to the controller.
#include "bench_common.h"

#include <stdio.h>
#include <stdlib.h>

#include "protocol.h"

enum { PAN_EDIT_LINES = 20000 };

static LONG s_nRequests;
static int64_t s_tLastRequest;
static WNDPROC s_pfnEdit;

static void CountRequest(UINT uMsg, WPARAM wParam)
{
    if (uMsg == WM_VSCROLL && LOWORD(wParam) == SB_LINEDOWN) {
        ++s_nRequests;
        s_tLastRequest = Now();
    }
}

static LRESULT CALLBACK QuickWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CountRequest(uMsg, wParam);
    if (uMsg == WM_VSCROLL)
        return 0;
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

enum { PAN_PAINT_MS = 70 };

static LRESULT CALLBACK CostWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CountRequest(uMsg, wParam);
    if (uMsg == WM_VSCROLL) {
        if (LOWORD(wParam) != SB_ENDSCROLL)
            InvalidateRect(hwnd, NULL, FALSE);
        return 0;
    }
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        Sleep(PAN_PAINT_MS);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static LRESULT CALLBACK EditWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CountRequest(uMsg, wParam);
    return CallWindowProcA(s_pfnEdit, hwnd, uMsg, wParam, lParam);
}

static double ProcessCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) / 10000.0;
}

static double QpcMs(int64_t t)
{
    return TicksToUs(t) / 1000.0;
}

int RunClock(int, char**)
{
    Emit("qpc_ms", QpcMs(Now()));
    return 0;
}

static HWND MakeEdit(HWND parent, const RECT& rc)
{
    HWND hwnd = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE,
                                rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent, NULL,
                                GetModuleHandleA(NULL), NULL);
    if (!hwnd)
        return NULL;
    char* text = (char*)HeapAlloc(GetProcessHeap(), 0, PAN_EDIT_LINES * 16 + 1);
    if (text) {
        char* p = text;
        for (int i = 0; i < PAN_EDIT_LINES; ++i)
            p += wsprintfA(p, i + 1 < PAN_EDIT_LINES ? "line %d\r\n" : "line %d", i);
        SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)text);
        HeapFree(GetProcessHeap(), 0, text);
    }
    s_pfnEdit = (WNDPROC)SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)EditWndProc);
    return hwnd;
}

struct PanRun {
    int restMs, settleMs;
    bool fStarted, fMeasuring, fMeasured, fUp;
    int64_t tFirst, t0, tUp;
    LONG n0;
    double cpu0;
};

// What is due after each message and each wait; true when the run is over.
static bool PanCheck(PanRun& r)
{
    int64_t now = Now();
    if (r.fStarted && !r.tFirst && s_nRequests > 0)
        r.tFirst = now;
    if (r.tFirst && !r.fMeasuring && !r.fMeasured && QpcMs(now - r.tFirst) >= r.settleMs) {
        r.fMeasuring = true;
        r.t0 = now;
        r.n0 = s_nRequests;
        r.cpu0 = ProcessCpuMs();
    }
    if (r.fMeasuring && QpcMs(now - r.t0) >= r.restMs) {
        double ms = QpcMs(now - r.t0);
        Emit("lines_per_s", (s_nRequests - r.n0) * 1000.0 / ms);
        Emit("cpu_share", (ProcessCpuMs() - r.cpu0) / ms);
        r.fMeasuring = false;
        r.fMeasured = true;
        EmitText("measured", "1");
    }
    // Requests that come after the button-up are waited for a while.
    return r.fUp && QpcMs(now - r.tUp) >= 500;
}

int RunPan(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", NULL);
    const char* win = ArgText(argc, argv, "win", "quick");
    bool edit = lstrcmpA(win, "edit") == 0;
    bool cost = lstrcmpA(win, "cost") == 0;
    PanRun r;
    ZeroMemory(&r, sizeof(r));
    r.restMs = ArgInt(argc, argv, "ms", 1500);
    r.settleMs = ArgInt(argc, argv, "settle", 300);
    if (r.restMs < 100 || r.restMs > 10000 || r.settleMs < 0 || r.settleMs > 5000)
        return 2;
    if (host && !WaitForHost(host, 15000)) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    RECT rc = {100, 60, 900, 700};
    HWND hwnd = MakeWindow("RolvikBenchPan", BENCH_PAN_TITLE, DefWindowProcA, &rc);
    if (!hwnd)
        return 1;
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = QuickWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "RolvikBenchQuick";
    RegisterClassA(&wc);
    wc.lpfnWndProc = CostWndProc;
    wc.lpszClassName = "RolvikBenchCost";
    RegisterClassA(&wc);
    RECT rcEdit = {0, 0, 260, 640}, rcQuick = {265, 0, 525, 640}, rcCost = {530, 0, 790, 640};
    HWND hwndEdit = MakeEdit(hwnd, rcEdit);
    HWND hwndQuick = CreateWindowExA(0, "RolvikBenchQuick", "", WS_CHILD | WS_VISIBLE, rcQuick.left, rcQuick.top,
                                     rcQuick.right - rcQuick.left, rcQuick.bottom - rcQuick.top, hwnd, NULL,
                                     GetModuleHandleA(NULL), NULL);
    HWND hwndCost = CreateWindowExA(0, "RolvikBenchCost", "", WS_CHILD | WS_VISIBLE, rcCost.left, rcCost.top,
                                    rcCost.right - rcCost.left, rcCost.bottom - rcCost.top, hwnd, NULL,
                                    GetModuleHandleA(NULL), NULL);
    if (!hwndEdit || !hwndQuick || !hwndCost) {
        DestroyWindow(hwnd);
        return 1;
    }
    Pump(200);
    s_nRequests = 0;
    const RECT& rcWin = edit ? rcEdit : cost ? rcCost : rcQuick;
    printf("ready %ld %ld\n", rc.left + (rcWin.left + rcWin.right) / 2, rc.top + rcWin.top + 80);
    fflush(stdout);

    // A GetMessageA loop, as applications have: under Wine a thread reads
    // its X input only when its queue runs empty, and a loop that polls with
    // PeekMessageA empties it more often than real programs do. The window
    // timer only bounds the run (and times the wait after the button-up).
    enum { TIMER_CHECK = 1, CHECK_MS = 1000, AFTER_UP_CHECK_MS = 20, DEADLINE_MS = 30000 };
    SetTimer(hwnd, TIMER_CHECK, CHECK_MS, NULL);
    int rcLoop = 1;
    DWORD start = GetTickCount();
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (GetTickCount() - start > DEADLINE_MS) {
            EmitText("error", !r.fStarted ? "no-input" : r.fMeasured ? "no-release" : "no-steps");
            break;
        }
        if (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_MBUTTON) && !r.fStarted) {
            r.fStarted = true;
            EmitText("started", "1");
        } else if (msg.message == WM_MBUTTONUP && !r.fUp) {
            if (!r.fMeasured) {
                EmitText("error", "released-early");
                break;
            }
            r.fUp = true;
            r.tUp = Now();
            SetTimer(hwnd, TIMER_CHECK, AFTER_UP_CHECK_MS, NULL);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (PanCheck(r)) {
            Emit("up_ms", QpcMs(r.tUp));
            Emit("last_request_ms", QpcMs(s_tLastRequest));
            rcLoop = 0;
            break;
        }
    }
    KillTimer(hwnd, TIMER_CHECK);
    DestroyWindow(hwnd);
    return rcLoop;
}

int RunGetCursor(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", "Rolvik");
    int rounds = ArgInt(argc, argv, "rounds", 15);
    int batch = ArgInt(argc, argv, "batch", 200);
    if (rounds < 1 || rounds > 200 || batch < 1 || batch > 5000)
        return 2;
    HWND hwnd = WaitForHost(host, 15000);
    if (!hwnd) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    double cur[200], null_[200];
    DWORD_PTR r = 0;
    // The hook library's own requests are bounded in the same way.
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_NORMAL;
    SendMessageTimeoutA(hwnd, UM_GETCURSOR, IDCUR_PAN, 0, flags, 250, &r);
    Emit("getcursor_handle_nonzero", r != 0);
    for (int k = 0; k < rounds; ++k) {
        for (int pass = 0; pass < 2; ++pass) {
            bool fCursor = (pass == 0) == (k % 2 == 0);
            int64_t t0 = Now();
            for (int i = 0; i < batch; ++i)
                SendMessageTimeoutA(hwnd, fCursor ? UM_GETCURSOR : WM_NULL, fCursor ? IDCUR_PAN_E : 0, 0, flags,
                                    250, &r);
            double us = TicksToUs(Now() - t0) / batch;
            (fCursor ? cur : null_)[k] = us;
        }
    }
    Emit("getcursor_us", Median(cur, rounds));
    Emit("null_send_us", Median(null_, rounds));
    return 0;
}
