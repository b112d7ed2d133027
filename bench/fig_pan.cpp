// Pan: how many steps per second a pan makes while the pointer rests outside
// the dead zone (middle button held by real X input from scripts/bench),
// beside the rates at which the same application retrieves messages; and
// the round trip of one UM_GETCURSOR request to the controller.
//
// mode=hook: the hook library pans; this process only counts.
// mode=raw:  no hook; the process re-sets the pointer on every move with the
//            button held itself, the platform's own ceiling for that loop.
#include "bench_common.h"

#include <stdio.h>
#include <stdlib.h>

#include "protocol.h"

enum { UM_BENCH_PRIVATE = WM_APP + 7 };

static LONG s_nHScroll;

static LRESULT CALLBACK PanWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_HSCROLL:
        if (LOWORD(wParam) == SB_LINERIGHT)
            ++s_nHScroll;
        return 0;
    case UM_BENCH_PRIVATE:
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static int PanLoop(bool raw, int measureMs);

int RunPan(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", NULL);
    bool raw = lstrcmpA(ArgText(argc, argv, "mode", "hook"), "raw") == 0;
    int measureMs = ArgInt(argc, argv, "ms", 1000);
    if (measureMs < 100 || measureMs > 10000)
        return 2;
    if (host && !WaitForHost(host, 15000)) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    RECT rc = {100, 150, 600, 550};
    HWND hwnd = MakeWindow("RolvikBenchPan", BENCH_PAN_TITLE, PanWndProc, &rc);
    if (!hwnd)
        return 1;
    Pump(200);

    double v[15];
    PostedRoundNs(hwnd, UM_BENCH_PRIVATE, 0, 0, 400);
    for (int i = 0; i < 15; ++i)
        v[i] = PostedRoundNs(hwnd, UM_BENCH_PRIVATE, 0, 0, 400);
    Emit("retrieve_per_s", 1e9 / Median(v, 15));

    printf("ready %ld %ld\n", (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    fflush(stdout);
    int rcLoop = PanLoop(raw, measureMs);
    DestroyWindow(hwnd);
    return rcLoop;
}

// Counts the moves retrieved with the middle button held, over measureMs
// once the pointer is 40 px or more from the press point; ends at the
// button's release.
static int PanLoop(bool raw, int measureMs)
{
    const int64_t measureTicks = UsToTicks(measureMs * 1000.0);
    POINT ptPress = {0, 0};
    bool fPress = false, fStarted = false, fMeasuring = false, fDone = false;
    int64_t t0 = 0;
    LONG nSteps = 0, nHScroll0 = 0;
    DWORD start = GetTickCount();
    const DWORD kDeadlineMs = 20000;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed > kDeadlineMs) {
            EmitText("error", fStarted ? "no-release" : "no-input");
            return 1;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, kDeadlineMs - elapsed, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_MBUTTONDOWN) {
                GetCursorPos(&ptPress);
                fPress = true;
            } else if (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_MBUTTON)) {
                if (!fStarted) {
                    fStarted = true;
                    EmitText("started", "1");
                }
                POINT pt;
                GetCursorPos(&pt);
                if (raw)
                    SetCursorPos(pt.x, pt.y);
                if (fMeasuring) {
                    ++nSteps;
                    int64_t dt = Now() - t0;
                    if (dt >= measureTicks) {
                        double secs = TicksToUs(dt) / 1e6;
                        Emit("steps_per_s", nSteps / secs);
                        Emit("hscroll_per_s", (s_nHScroll - nHScroll0) / secs);
                        fMeasuring = false;
                        fDone = true;
                        EmitText("done", "1");
                    }
                } else if (!fDone && fPress && labs(pt.x - ptPress.x) >= 40) {
                    fMeasuring = true;
                    t0 = Now();
                    nSteps = 0;
                    nHScroll0 = s_nHScroll;
                }
            } else if (msg.message == WM_MBUTTONUP) {
                if (!fDone) {
                    EmitText("error", "released-early");
                    return 1;
                }
                DispatchMessageA(&msg);
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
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
