// Unrouted private messages and button-less pointer moves, posted by a
// process to its own window and retrieved with GetMessageA, the way every
// application's loop meets the hook; and a private message sent to the
// process's own window, the way every sent message meets WH_CALLWNDPROC.
#include "bench_common.h"

enum { UM_BENCH_PRIVATE = WM_APP + 7 };

static LRESULT CALLBACK QuietWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == UM_BENCH_PRIVATE || uMsg == WM_MOUSEMOVE)
        return 0;
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static double SentRoundNs(HWND hwnd, UINT uMsg, int batch)
{
    int64_t t0 = Now();
    for (int i = 0; i < batch; ++i)
        SendMessageA(hwnd, uMsg, 1, 2);
    return TicksToNs(Now() - t0) / batch;
}

int RunMessages(int argc, char** argv)
{
    const char* host = ArgText(argc, argv, "host", NULL);
    int rounds = ArgInt(argc, argv, "rounds", 15);
    int batch = ArgInt(argc, argv, "batch", 400);
    g_fDispatch = ArgInt(argc, argv, "dispatch", 1) != 0;
    if (rounds < 1 || rounds > 200 || batch < 1 || batch > 5000)
        return 2;
    if (host && !WaitForHost(host, 15000)) {
        EmitText("error", "host-not-ready");
        return 1;
    }
    HWND hwnd = MakeWindow("RolvikBenchQuiet", "RolvikBenchQuiet", QuietWndProc, NULL);
    if (!hwnd)
        return 1;

    // The first retrieval loads the hook library into this process; keep
    // that out of the figures.
    LPARAM lpMove = MAKELPARAM(10, 10);
    PostedRoundNs(hwnd, UM_BENCH_PRIVATE, 1, 2, batch);
    PostedRoundNs(hwnd, WM_MOUSEMOVE, 0, lpMove, batch);

    SentRoundNs(hwnd, UM_BENCH_PRIVATE, batch);

    double priv[200], move[200], sent[200];
    for (int r = 0; r < rounds; ++r) {
        priv[r] = PostedRoundNs(hwnd, UM_BENCH_PRIVATE, 1, 2, batch);
        move[r] = PostedRoundNs(hwnd, WM_MOUSEMOVE, 0, lpMove, batch);
        sent[r] = SentRoundNs(hwnd, UM_BENCH_PRIVATE, batch);
    }
    Emit("private_ns", Median(priv, rounds));
    Emit("mousemove_ns", Median(move, rounds));
    Emit("sent_ns", Median(sent, rounds));
    DestroyWindow(hwnd);
    return 0;
}
