// RolvikBench64.exe: a 64-bit application for scripts/bench64. It reads one
// command a line and answers with "key value" lines and "end":
//   move N    N pointer moves of one pixel (mouse_event, through the
//             system's input stream and its low-level hooks), each timed
//             from the call until its WM_MOUSEMOVE is retrieved here
//   notch N   N wheel notches over its window, each timed until the
//             WM_MOUSEWHEEL is retrieved, and until the first and the last
//             scroll request (the closing WM_MOUSEMOVE) someone sends it:
//             the controller from its process, or a 64-bit hook library
//             from inside this one's retrieval of the notch
// Times are in microseconds; every wait is bounded. Two numbers on the
// command line place its window there (two of them side by side, one of
// each bitness, must not overlap: the notch goes to the window under the
// pointer).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum { WAIT_MS = 2000, SETTLE_MS = 300 };

HWND g_hwnd;
LARGE_INTEGER g_freq;
// Set by the window procedure for the notch being timed.
LONGLONG g_tFirstRequest, g_tClosingMove;
int g_nRequests;
// Whether a retrieved message is being dispatched: a message that reaches
// the window procedure otherwise was sent.
bool g_fDispatching;

LONGLONG Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Micro(LONGLONG ticks)
{
    return ticks * 1e6 / (double)g_freq.QuadPart;
}

// A hook library loaded here sends from this very thread, which
// InSendMessageEx does not report; it does so inside the retrieval, not
// inside DispatchMessageA.
bool WasSent()
{
    return (InSendMessageEx(NULL) & ISMEX_SEND) != 0 || !g_fDispatching;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_VSCROLL:
        if (g_nRequests++ == 0)
            g_tFirstRequest = Now();
        return 0;
    case WM_MOUSEMOVE:
        if (WasSent() && wp == 0 && g_nRequests > 0)
            g_tClosingMove = Now();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Retrieves and dispatches messages until one of msg is retrieved (true) or
// the time is up.
bool PumpUntil(UINT msg, DWORD ms, LONGLONG* tAt)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
            bool hit = m.message == msg;
            if (hit && tAt)
                *tAt = Now();
            g_fDispatching = true;
            DispatchMessageA(&m);
            g_fDispatching = false;
            if (hit)
                return true;
        }
        DWORD took = GetTickCount() - start;
        if (took >= ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, ms - took, QS_ALLINPUT);
    }
}

void Drain(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms)
        PumpUntil(WM_NULL + 0xFFFF, 10, NULL);
}

void Report(const char* key, std::vector<double> v)
{
    if (v.empty()) {
        printf("%s_n 0\n", key);
        return;
    }
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    printf("%s_median %.1f\n%s_mean %.1f\n%s_n %u\n", key, v[v.size() / 2], key, sum / v.size(), key,
           (unsigned)v.size());
}

void Centre()
{
    RECT r;
    GetWindowRect(g_hwnd, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Drain(SETTLE_MS);
}

void Move(int n)
{
    Centre();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        LONGLONG t0 = Now(), t1 = 0;
        mouse_event(MOUSEEVENTF_MOVE, (i & 1) ? -1 : 1, 0, 0, 0);
        if (PumpUntil(WM_MOUSEMOVE, WAIT_MS, &t1))
            t.push_back(Micro(t1 - t0));
    }
    Report("move_us", t);
}

void Notch(int n)
{
    Centre();
    std::vector<double> arrive, first, last, sends;
    for (int i = 0; i < n; ++i) {
        g_nRequests = 0;
        g_tFirstRequest = g_tClosingMove = 0;
        LONGLONG t0 = Now(), t1 = 0;
        mouse_event(MOUSEEVENTF_WHEEL, 0, 0, (DWORD)-WHEEL_DELTA, 0);
        if (!PumpUntil(WM_MOUSEWHEEL, WAIT_MS, &t1))
            continue;
        arrive.push_back(Micro(t1 - t0));
        // The requests come from elsewhere, after the notch: wait for the
        // closing move, or a quiet spell when nobody sends any.
        DWORD start = GetTickCount();
        while (!g_tClosingMove && GetTickCount() - start < SETTLE_MS)
            PumpUntil(WM_NULL + 0xFFFF, 5, NULL);
        if (g_tClosingMove) {
            first.push_back(Micro(g_tFirstRequest - t0));
            last.push_back(Micro(g_tClosingMove - t0));
            sends.push_back(Micro(g_tClosingMove - g_tFirstRequest));
        }
        Drain(50);
    }
    Report("notch_arrive_us", arrive);
    Report("notch_first_request_us", first);
    Report("notch_last_request_us", last);
    Report("notch_sends_us", sends);
    printf("notch_requests %d\n", g_nRequests);
}

}  // namespace

int main(int argc, char** argv)
{
    int x = argc >= 3 ? atoi(argv[1]) : 300;
    int y = argc >= 3 ? atoi(argv[2]) : 200;
    QueryPerformanceFrequency(&g_freq);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "RolvikBench64";
    RegisterClassA(&wc);
    g_hwnd = CreateWindowExA(WS_EX_TOPMOST, "RolvikBench64", "bench64", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y,
                             400, 300, NULL, NULL, wc.hInstance, NULL);
    SetForegroundWindow(g_hwnd);
    Drain(SETTLE_MS);
    printf("ready\n");
    fflush(stdout);
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        char cmd[32] = "";
        int n = 0;
        if (sscanf(line, "%31s %d", cmd, &n) < 1)
            continue;
        if (!strcmp(cmd, "move"))
            Move(n);
        else if (!strcmp(cmd, "notch"))
            Notch(n);
        else if (!strcmp(cmd, "quit"))
            break;
        printf("end\n");
        fflush(stdout);
    }
    return 0;
}
