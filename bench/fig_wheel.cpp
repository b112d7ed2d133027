// Wheel notch: one WM_MOUSEWHEEL posted to and retrieved by this process,
// to the arrival of the closing WM_MOUSEMOVE at the window under the pointer
// in the target process; beside it the floor, the same requests sent with
// plain SendMessageA from here.
#include "bench_common.h"

static BenchStamp* s_stamp;

static LRESULT CALLBACK TargetWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        InterlockedIncrement(&s_stamp->nScroll);
        return 0;
    case WM_MOUSEMOVE:
        if (LOWORD(lParam) == BENCH_MOVE_MAGIC) {
            s_stamp->qpcArrival = Now();
            InterlockedExchange(&s_stamp->seq, HIWORD(lParam));
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

int RunTarget(int, char**)
{
    s_stamp = OpenStamp(true);
    if (!s_stamp)
        return 1;
    RECT rc = {640, 150, 1000, 550};
    HWND hwnd = MakeWindow("RolvikBenchTarget", BENCH_TARGET_TITLE, TargetWndProc, &rc);
    if (!hwnd)
        return 1;
    EmitText("ready", "target");
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

static LRESULT CALLBACK SourceWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_MOUSEWHEEL)
        return 0;
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static WORD s_seq;

static WORD NextSeq()
{
    if (++s_seq == 0)
        s_seq = 1;
    return s_seq;
}

// Time to arrival in us, or -1 when the closing move did not arrive or the
// target saw another number of requests than expected.
static double FloorSample(HWND hwndTarget, int lines)
{
    WORD seq = NextSeq();
    s_stamp->seq = 0;
    LONG n0 = s_stamp->nScroll;
    int64_t t0 = Now();
    for (int i = 0; i < lines; ++i) {
        SendMessageA(hwndTarget, WM_VSCROLL, SB_LINEDOWN, 0);
        SendMessageA(hwndTarget, WM_VSCROLL, SB_ENDSCROLL, 0);
    }
    SendMessageA(hwndTarget, WM_MOUSEMOVE, 0, MAKELPARAM(BENCH_MOVE_MAGIC, seq));
    if (s_stamp->seq != seq || s_stamp->nScroll - n0 != 2 * lines)
        return -1;
    return TicksToUs(s_stamp->qpcArrival - t0);
}

static double NotchSample(HWND hwndSource, int lines, LONG* pnRequests)
{
    WORD seq = NextSeq();
    s_stamp->seq = 0;
    LONG n0 = s_stamp->nScroll;
    int64_t t0 = Now();
    PostMessageA(hwndSource, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-WHEEL_DELTA), MAKELPARAM(BENCH_MOVE_MAGIC, seq));
    MSG msg;
    // The hook acts inside GetMessageA, before it returns the wheel message.
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        DispatchMessageA(&msg);
        if (msg.message == WM_MOUSEWHEEL && msg.hwnd == hwndSource)
            break;
    }
    *pnRequests = s_stamp->nScroll - n0;
    if (s_stamp->seq != seq || *pnRequests != 2 * lines)
        return -1;
    return TicksToUs(s_stamp->qpcArrival - t0);
}

int RunWheel(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", NULL);
    bool notch = ArgInt(argc, argv, "notch", 0) != 0;
    // Short notches vary more; long ones take long.
    int samples3 = ArgInt(argc, argv, "samples3", 50);
    int samples100 = ArgInt(argc, argv, "samples100", 20);
    if (samples3 < 1 || samples3 > 200 || samples100 < 1 || samples100 > 200)
        return 2;
    if (host && !WaitForHost(host, 15000)) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    HWND hwndTarget = NULL;
    for (DWORD start = GetTickCount(); !hwndTarget && GetTickCount() - start < 15000; Sleep(20))
        hwndTarget = FindWindowA(NULL, BENCH_TARGET_TITLE);
    if (!s_stamp && hwndTarget)
        s_stamp = OpenStamp(false);
    if (!s_stamp) {
        EmitText("error", "no-target");
        return 1;
    }
    RECT rc;
    GetWindowRect(hwndTarget, &rc);
    SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    HWND hwndSource = MakeWindow("RolvikBenchSource", "RolvikBenchSource", SourceWndProc, NULL);
    Pump(150);
    POINT pt;
    GetCursorPos(&pt);
    if (WindowFromPoint(pt) != hwndTarget) {
        EmitText("error", "target-not-under-pointer");
        return 1;
    }

    static const int kLines[] = {3, 100};
    for (int lines : kLines) {
        int samples = lines == 3 ? samples3 : samples100;
        if (notch && !SetWheelLines(lines)) {
            EmitText("error", "cannot-set-wheel-lines");
            return 1;
        }
        LONG nRequests = 0;
        for (int i = 0; i < 3; ++i) {
            FloorSample(hwndTarget, lines);
            if (notch)
                NotchSample(hwndSource, lines, &nRequests);
        }
        double floor[200], took[200];
        int nFloor = 0, nNotch = 0, nLost = 0;
        for (int i = 0; i < samples; ++i) {
            double f = FloorSample(hwndTarget, lines);
            if (f >= 0)
                floor[nFloor++] = f;
            if (notch) {
                double t = NotchSample(hwndSource, lines, &nRequests);
                if (t >= 0)
                    took[nNotch++] = t;
                else
                    ++nLost;
            }
        }
        char key[64];
        if (nFloor) {
            wsprintfA(key, "floor_%d_us", lines);
            Emit(key, Median(floor, nFloor));
        }
        if (notch) {
            wsprintfA(key, "notch_%d_requests", lines);
            Emit(key, (double)nRequests);
            wsprintfA(key, "notch_%d_lost", lines);
            Emit(key, (double)nLost);
            if (nNotch) {
                wsprintfA(key, "notch_%d_us", lines);
                Emit(key, Median(took, nNotch));
            }
        }
    }
    if (notch)
        SetWheelLines(3);
    DestroyWindow(hwndSource);
    return 0;
}
