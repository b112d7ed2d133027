// Wheel notch: one WM_MOUSEWHEEL posted to and retrieved by this process,
// to the arrival of the closing WM_MOUSEMOVE at the window under the pointer
// in the target process; beside it the floor, the same requests sent with
// plain SendMessageA from here, and the floor of what a notch must do besides
// (one UM_ADJUSTLINK round trip to the controller, the two registry reads of
// the lines per notch and the class switch). With the hook also a notch made
// of four messages of 30 and a horizontal notch (WM_MOUSEHWHEEL).
#include "bench_common.h"

#include "protocol.h"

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
    if (uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL)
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

// The same as the hook: the bounded round trip, and a registry value read
// the way it reads one.
static void AskAdjustLink(HWND hwndController)
{
    DWORD_PTR r = 0;
    SendMessageTimeoutA(hwndController, UM_ADJUSTLINK, ADJUSTLINK_QUERY, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 250,
                        &r);
}

static void ReadValue(const char* key, const char* name)
{
    HKEY hk;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return;
    char buf[1024];
    DWORD cb = 128, type = 0;
    RegQueryValueExA(hk, name, NULL, &type, (BYTE*)buf, &cb);
    RegCloseKey(hk);
}

// Time to arrival in us, or -1 when the closing move did not arrive or the
// target saw another number of requests than expected. With a controller
// also what a notch must do besides its sends: the round trip and the two
// registry reads.
static double FloorSample(HWND hwndTarget, int lines, HWND hwndController = NULL)
{
    WORD seq = NextSeq();
    s_stamp->seq = 0;
    LONG n0 = s_stamp->nScroll;
    int64_t t0 = Now();
    if (hwndController) {
        AskAdjustLink(hwndController);
        ReadValue("Control Panel\\Desktop", "WheelScrollLines");
        ReadValue(ROLVIK_KEY_SCROLL_PREFIX "RolvikBenchTarget", "");
    }
    for (int i = 0; i < lines; ++i) {
        SendMessageA(hwndTarget, WM_VSCROLL, SB_LINEDOWN, 0);
        SendMessageA(hwndTarget, WM_VSCROLL, SB_ENDSCROLL, 0);
    }
    SendMessageA(hwndTarget, WM_MOUSEMOVE, 0, MAKELPARAM(BENCH_MOVE_MAGIC, seq));
    if (s_stamp->seq != seq || s_stamp->nScroll - n0 != 2 * lines)
        return -1;
    return TicksToUs(s_stamp->qpcArrival - t0);
}

// nMessages wheel messages of delta each, posted at once; time to the
// closing move of the last, which must come after `requests` requests.
static double NotchSample(HWND hwndSource, UINT uMsg, int delta, int nMessages, int requests, LONG* pnRequests)
{
    WORD seq = NextSeq();
    s_stamp->seq = 0;
    LONG n0 = s_stamp->nScroll;
    int64_t t0 = Now();
    for (int i = 0; i < nMessages; ++i)
        PostMessageA(hwndSource, uMsg, MAKEWPARAM(0, (WORD)(SHORT)delta), MAKELPARAM(BENCH_MOVE_MAGIC, seq));
    MSG msg;
    // The hook acts inside GetMessageA, before it returns the wheel message.
    int got = 0;
    while (got < nMessages && GetMessageA(&msg, NULL, 0, 0) > 0) {
        DispatchMessageA(&msg);
        if (msg.message == uMsg && msg.hwnd == hwndSource)
            ++got;
    }
    *pnRequests = s_stamp->nScroll - n0;
    if (s_stamp->seq != seq || *pnRequests != 2 * requests)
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

    HWND hwndController = notch && host ? FindWindowA(NULL, host) : NULL;
    static const int kLines[] = {3, 100};
    for (int lines : kLines) {
        int samples = lines == 3 ? samples3 : samples100;
        if (notch && !SetWheelLines(lines)) {
            EmitText("error", "cannot-set-wheel-lines");
            return 1;
        }
        // With 3 lines also four messages of 30 (one notch of a fine wheel)
        // and a horizontal notch (the default 3 characters).
        bool fine = notch && lines == 3;
        LONG nRequests = 0;
        for (int i = 0; i < 3; ++i) {
            FloorSample(hwndTarget, lines);
            if (notch) {
                FloorSample(hwndTarget, lines, hwndController);
                NotchSample(hwndSource, WM_MOUSEWHEEL, -WHEEL_DELTA, 1, lines, &nRequests);
            }
            if (fine) {
                NotchSample(hwndSource, WM_MOUSEWHEEL, -30, 4, 3, &nRequests);
                NotchSample(hwndSource, WM_MOUSEHWHEEL, WHEEL_DELTA, 1, 3, &nRequests);
            }
        }
        double floor[200], took[200], demanded[200], took30[200], tookH[200];
        int nFloor = 0, nNotch = 0, nLost = 0, nDemanded = 0, n30 = 0, nH = 0, nLost30 = 0, nLostH = 0;
        LONG nRequests30 = 0, nRequestsH = 0;
        for (int i = 0; i < samples; ++i) {
            double f = FloorSample(hwndTarget, lines);
            if (f >= 0)
                floor[nFloor++] = f;
            if (notch) {
                double d = FloorSample(hwndTarget, lines, hwndController);
                if (d >= 0)
                    demanded[nDemanded++] = d;
                double t = NotchSample(hwndSource, WM_MOUSEWHEEL, -WHEEL_DELTA, 1, lines, &nRequests);
                if (t >= 0)
                    took[nNotch++] = t;
                else
                    ++nLost;
            }
            if (fine) {
                double t = NotchSample(hwndSource, WM_MOUSEWHEEL, -30, 4, 3, &nRequests30);
                if (t >= 0)
                    took30[n30++] = t;
                else
                    ++nLost30;
                t = NotchSample(hwndSource, WM_MOUSEHWHEEL, WHEEL_DELTA, 1, 3, &nRequestsH);
                if (t >= 0)
                    tookH[nH++] = t;
                else
                    ++nLostH;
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
            if (nDemanded) {
                wsprintfA(key, "demanded_%d_us", lines);
                Emit(key, Median(demanded, nDemanded));
            }
        }
        if (fine) {
            Emit("notch30_requests", (double)nRequests30);
            Emit("hnotch_requests", (double)nRequestsH);
            Emit("notch30_lost", (double)nLost30);
            Emit("hnotch_lost", (double)nLostH);
            if (n30)
                Emit("notch30_us", Median(took30, n30));
            if (nH)
                Emit("hnotch_us", Median(tookH, nH));
        }
    }
    if (notch)
        SetWheelLines(3);
    DestroyWindow(hwndSource);
    return 0;
}
