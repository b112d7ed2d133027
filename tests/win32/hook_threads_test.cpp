// Two threads of one process under the real user32: each thread's pan is its
// own. While one thread pans, the other's WM_SETCURSOR and WM_NCHITTEST pass
// unchanged; each panning thread's wake-up timer is recognised in that
// thread only, so no WM_TIMER reaches either application loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "controller_fixture.h"
#include "protocol.h"

namespace {

LRESULT CALLBACK QuietProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_HSCROLL || uMsg == WM_VSCROLL)
        return 0;
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

// One thread of the application: its own window, its own hooks, and the
// work it is handed, run in that thread.
class AppThread {
public:
    AppThread(HMODULE hmod, const char* cls, int x) : hmod_(hmod), cls_(cls), x_(x)
    {
        ready_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        done_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_, 5000);
    }
    ~AppThread()
    {
        Do([this] { stop_ = true; });
        thread_.join();
        CloseHandle(ready_);
        CloseHandle(done_);
    }
    // Runs fn in the thread and waits for it.
    void Do(std::function<void()> fn)
    {
        work_ = fn;
        PostThreadMessageA(id_, WM_APP, 0, 0);
        WaitForSingleObject(done_, 10000);
    }
    int strayTimers = 0;  // WM_TIMER without a window reaching the loop
    int nulls = 0;        // WM_NULL without a window

    // A message to this thread's window, retrieved by this thread.
    void Retrieve(UINT uMsg, WPARAM wParam)
    {
        MSG msg = {};
        msg.hwnd = hwnd_;
        msg.message = uMsg;
        msg.wParam = wParam;
        getMsg_(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    }
    // A move with the middle button held.
    void PanMove() { Retrieve(WM_MOUSEMOVE, MK_MBUTTON); }
    // What CallWndProc leaves of a message sent to this thread's window.
    UINT SentThrough(UINT uMsg)
    {
        CWPSTRUCT cwp = {};
        cwp.hwnd = hwnd_;
        cwp.message = uMsg;
        callWnd_(HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        return cwp.message;
    }
    // Pumps for ms, or until woken (a WM_NULL) when untilWoken.
    void Pump(DWORD ms, bool untilWoken = false)
    {
        DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < ms && !(untilWoken && nulls > 0)) {
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                Retrieved(msg);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
        }
    }

private:
    // Everything the loop retrieves is looked at.
    void Retrieved(const MSG& msg)
    {
        if (!msg.hwnd && msg.message == WM_TIMER)
            ++strayTimers;
        if (!msg.hwnd && msg.message == WM_NULL)
            ++nulls;
        DispatchMessageA(&msg);
    }

    void Run()
    {
        id_ = GetCurrentThreadId();
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the thread's queue
        hwnd_ = ctl::ShowTestWindow(cls_.c_str(), QuietProc, cls_.c_str(), x_, 100, 200, 200);
        getMsg_ = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "GetMsgProc"));
        callWnd_ = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "CallWndProc"));
        hhk_ = SetWindowsHookExA(WH_GETMESSAGE, getMsg_, hmod_, id_);
        SetEvent(ready_);
        while (!stop_ && GetMessageA(&msg, NULL, 0, 0) > 0) {
            if (msg.message == WM_APP && !msg.hwnd) {
                work_();
                SetEvent(done_);
                continue;
            }
            Retrieved(msg);
        }
        UnhookWindowsHookEx(hhk_);
        DestroyWindow(hwnd_);
        SetEvent(done_);
    }

    HMODULE hmod_;
    std::string cls_;
    int x_;
    std::thread thread_;
    DWORD id_ = 0;
    HWND hwnd_ = nullptr;
    HHOOK hhk_ = nullptr;
    HOOKPROC getMsg_ = nullptr;
    HOOKPROC callWnd_ = nullptr;
    HANDLE ready_, done_;
    std::function<void()> work_;
    bool stop_ = false;
};

class HookThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        hmod_ = LoadLibraryA((ctl::BinDir() + "RolvikD.dll").c_str());
        ASSERT_NE(nullptr, hmod_);
        auto version = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(hmod_, "QueryVersion"));
        ASSERT_NE(nullptr, version);
        if (version() != PLATFORM_400)
            GTEST_SKIP() << "CallWndProc acts on generation 400 only";
        GetCursorPos(&saved_);
    }
    void TearDown() override
    {
        SetCursorPos(saved_.x, saved_.y);
        if (hmod_)
            FreeLibrary(hmod_);
    }
    HMODULE hmod_ = nullptr;
    POINT saved_ = {};
};

// The two threads of a case, and the pointer resting over a third thread's
// window: its real moves, which carry no button, reach neither of the two.
struct TwoThreads {
    explicit TwoThreads(HMODULE hmod)
        : under(hmod, "RolvikThreadsUnder", 150), a(hmod, "RolvikThreadsA", 500), b(hmod, "RolvikThreadsB", 750)
    {
        MovePointer(200, 200);
        a.Do([] { WaitForPointer(200, 200); });
        b.Do([] { WaitForPointer(200, 200); });
    }
    // Under Wine the position read back follows the X server's answer,
    // which comes late on a loaded machine.
    static void MovePointer(int x, int y)
    {
        SetCursorPos(x, y);
        WaitForPointer(x, y);
    }
    // Each thread reads the position for itself, and under Wine a thread's
    // reading may follow a late pointer event for a moment rather than the
    // X server: wait, in the thread that will read it, until the reading
    // holds for a while.
    static void WaitForPointer(int x, int y)
    {
        POINT pt = {};
        DWORD held = 0;
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < 3000; Sleep(10)) {
            if (!GetCursorPos(&pt) || pt.x != x || pt.y != y)
                held = 0;
            else if (!held)
                held = GetTickCount();
            else if (GetTickCount() - held >= 150)
                break;
        }
    }
    AppThread under, a, b;
};

TEST_F(HookThreads, OnePansWhileTheOtherIsLeftAlone)
{
    TwoThreads t(hmod_);
    AppThread& a = t.a;
    AppThread& b = t.b;
    a.Do([&] { a.PanMove(); });

    UINT aCursor = 0, bCursor = 0, bHit = 0;
    a.Do([&] { aCursor = a.SentThrough(WM_SETCURSOR); });
    b.Do([&] {
        bCursor = b.SentThrough(WM_SETCURSOR);
        bHit = b.SentThrough(WM_NCHITTEST);
    });
    EXPECT_EQ((UINT)WM_NULL, aCursor) << "the panning thread holds its pan cursor";
    EXPECT_EQ((UINT)WM_SETCURSOR, bCursor) << "the other thread's WM_SETCURSOR was taken by the pan";
    EXPECT_EQ((UINT)WM_NCHITTEST, bHit) << "the other thread's WM_NCHITTEST was taken by the pan";

    // The button-up ends the pan of that thread.
    a.Do([&] {
        a.Retrieve(WM_MBUTTONUP, 0);
        aCursor = a.SentThrough(WM_SETCURSOR);
    });
    EXPECT_EQ((UINT)WM_SETCURSOR, aCursor) << "after the release";
}

TEST_F(HookThreads, EachPanningThreadHasItsOwnWakeUp)
{
    TwoThreads t(hmod_);
    AppThread& a = t.a;
    AppThread& b = t.b;
    a.Do([&] { a.PanMove(); });
    b.Do([&] { b.PanMove(); });
    // Both far to the right of their anchor: each steps and arms its wake-up.
    TwoThreads::MovePointer(260, 200);
    a.Do([&] {
        TwoThreads::WaitForPointer(260, 200);
        a.PanMove();
    });
    b.Do([&] {
        TwoThreads::WaitForPointer(260, 200);
        b.PanMove();
    });
    // A wake-up is due 50 ms after the step; a loaded machine may run the
    // threads much later (none came in 400 ms once, on 2 busy cores).
    // Then a while longer, for a stray timer.
    std::thread pumpB([&] { b.Do([&] { b.Pump(3000, true); b.Pump(300); }); });
    a.Do([&] { a.Pump(3000, true); a.Pump(300); });
    pumpB.join();
    // Each wake-up came as WM_NULL in its own thread; the button is not
    // held, so each pan ended at its first wake-up.
    EXPECT_EQ(0, a.strayTimers);
    EXPECT_EQ(0, b.strayTimers);
    EXPECT_GE(a.nulls, 1) << "the first thread's wake-up never came";
    EXPECT_GE(b.nulls, 1) << "the second thread's wake-up never came";
    UINT aCursor = 0, bCursor = 0;
    a.Do([&] { aCursor = a.SentThrough(WM_SETCURSOR); });
    b.Do([&] { bCursor = b.SentThrough(WM_SETCURSOR); });
    EXPECT_EQ((UINT)WM_SETCURSOR, aCursor) << "the first pan did not end";
    EXPECT_EQ((UINT)WM_SETCURSOR, bCursor) << "the second pan did not end";
}

}  // namespace
