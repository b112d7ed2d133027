// Wheel notch: one WM_MOUSEWHEEL posted to and retrieved by this process,
// to the arrival of the closing WM_MOUSEMOVE at the window under the pointer
// in the target process; beside it the floor, the same requests sent with
// plain SendMessageA from here, and the floor of what a notch must do besides
// (one UM_ADJUSTLINK round trip to the controller, the two registry reads of
// the lines per notch and the class switch). With the hook also a notch made
// of four messages of 30 and a horizontal notch (WM_MOUSEHWHEEL); and a
// notch over a window of this thread, which the library may watch first.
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

// A notch over a window of this thread: one that ignores the wheel and
// scrolls on requests, one that scrolls itself on WM_MOUSEWHEEL. Over a
// class with no stored switch the library may wait for the application to
// handle the wheel message before it decides; a fresh class per sample shows
// that first notch, one window kept shows the notches decided at once.
static LONG s_nOwnRequests;
static int64_t s_qpcOwnLastRequest;

static void MoveBar(HWND hwnd, int by)
{
    SCROLLINFO si;
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    GetScrollInfo(hwnd, SB_VERT, &si);
    si.nPos += by;
    // Not redrawn: the figure is the library's cost, not the painting's.
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
}

static LRESULT CALLBACK OwnWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_VSCROLL:
        if (LOWORD(wParam) == SB_LINEDOWN)
            MoveBar(hwnd, 1);
        ++s_nOwnRequests;
        s_qpcOwnLastRequest = Now();
        return 0;
    case WM_MOUSEWHEEL:
        if (GetWindowLongPtrA(hwnd, GWLP_USERDATA)) {
            MoveBar(hwnd, -3 * (SHORT)HIWORD(wParam) / WHEEL_DELTA);
            return 0;
        }
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static HWND MakeOwnWindow(const char* cls, int x, int y, bool fScrollsItself)
{
    RegisterBenchClass(cls, OwnWndProc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cls, cls, WS_POPUP | WS_VSCROLL,
                                x, y, 200, 200, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!hwnd)
        return NULL;
    // A tool window shown without activation: Wine otherwise waits 2 s to destroy it.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, fScrollsItself);
    SCROLLINFO si;
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 10000;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    UpdateWindow(hwnd);
    return hwnd;
}

static void DropOwnWindow(HWND hwnd, const char* cls)
{
    DestroyWindow(hwnd);
    UnregisterClassA(cls, GetModuleHandleA(NULL));
}

// One notch of -120 over hwnd, timed from its retrieval: to the last request
// handled (-1 when none came), and to the thread idle again (the wheel
// message handled and whatever the library queued retrieved). False when
// the pointer is not over hwnd.
static bool OwnSample(HWND hwnd, double* pToLast, double* pToIdle, LONG* pnRequests)
{
    RECT rc;
    GetWindowRect(hwnd, &rc);
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    SetCursorPos(pt.x, pt.y);
    // Away from the end of the range: a window that cannot move is not watched.
    SetScrollPos(hwnd, SB_VERT, 0, FALSE);
    Pump(30);
    if (WindowFromPoint(pt) != hwnd)
        return false;
    s_nOwnRequests = 0;
    PostMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-WHEEL_DELTA), MAKELPARAM(pt.x, pt.y));
    int64_t t0 = Now();
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        DispatchMessageA(&msg);
        if (msg.message == WM_MOUSEWHEEL && msg.hwnd == hwnd)
            break;
    }
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    int64_t t1 = Now();
    *pnRequests = s_nOwnRequests;
    *pToLast = s_nOwnRequests ? TicksToUs(s_qpcOwnLastRequest - t0) : -1;
    *pToIdle = TicksToUs(t1 - t0);
    return true;
}

int RunWatch(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", NULL);
    int samples = ArgInt(argc, argv, "samples", 30);
    if (samples < 1 || samples > 50)
        return 2;
    if (host && !WaitForHost(host, 15000)) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    if (!SetWheelLines(3)) {
        EmitText("error", "cannot-set-wheel-lines");
        return 1;
    }
    // Past the 64 classes the library remembers a process, a fresh class is
    // still watched: its first notch stays the first.
    static int s_nFresh;
    HWND hwndIgnores = MakeOwnWindow("RolvikBenchIgnores", 20, 20, false);
    HWND hwndScrolls = MakeOwnWindow("RolvikBenchScrollsItself", 240, 20, true);
    // kind 0 ignores, 1 scrolls itself; fresh: a class of its own.
    double toLast[2][2][50], toIdle[2][2][50];
    int n[2][2] = {{0, 0}, {0, 0}}, nLost[2][2] = {{0, 0}, {0, 0}};
    LONG nRequests[2][2] = {{0, 0}, {0, 0}};
    bool fOk = hwndIgnores && hwndScrolls;
    // The first notch over each kept window is the watched one: not sampled.
    for (int i = -1; fOk && i < samples; ++i) {
        for (int kind = 0; fOk && kind < 2; ++kind) {
            for (int fresh = 0; fOk && fresh < 2; ++fresh) {
                char cls[64];
                if (fresh)
                    wsprintfA(cls, "RolvikBenchFresh%d", ++s_nFresh);
                HWND hwnd = !fresh ? (kind ? hwndScrolls : hwndIgnores) : MakeOwnWindow(cls, 20, 300, kind != 0);
                double last, idle;
                LONG req = 0;
                fOk = hwnd && OwnSample(hwnd, &last, &idle, &req);
                if (fresh && hwnd)
                    DropOwnWindow(hwnd, cls);
                if (!fOk || i < 0)
                    continue;
                nRequests[kind][fresh] = req;
                // The ignoring window must get its 3 lines and end-scrolls.
                if (kind == 0 && req != 6) {
                    ++nLost[kind][fresh];
                    continue;
                }
                toLast[kind][fresh][n[kind][fresh]] = last;
                toIdle[kind][fresh][n[kind][fresh]++] = idle;
            }
        }
    }
    if (hwndIgnores)
        DropOwnWindow(hwndIgnores, "RolvikBenchIgnores");
    if (hwndScrolls)
        DropOwnWindow(hwndScrolls, "RolvikBenchScrollsItself");
    if (!fOk) {
        EmitText("error", "own-window-not-under-pointer");
        return 1;
    }
    static const char* const kKind[] = {"ignores", "scrolls"};
    static const char* const kFresh[] = {"later", "first"};
    for (int kind = 0; kind < 2; ++kind) {
        for (int fresh = 0; fresh < 2; ++fresh) {
            char key[64];
            wsprintfA(key, "watch_%s_%s_requests", kKind[kind], kFresh[fresh]);
            Emit(key, (double)nRequests[kind][fresh]);
            wsprintfA(key, "watch_%s_%s_lost", kKind[kind], kFresh[fresh]);
            Emit(key, (double)nLost[kind][fresh]);
            int m = n[kind][fresh];
            if (!m)
                continue;
            if (kind == 0) {
                wsprintfA(key, "watch_%s_%s_last_us", kKind[kind], kFresh[fresh]);
                Emit(key, Median(toLast[kind][fresh], m));
            }
            wsprintfA(key, "watch_%s_%s_idle_us", kKind[kind], kFresh[fresh]);
            Emit(key, Median(toIdle[kind][fresh], m));
        }
    }
    return 0;
}
