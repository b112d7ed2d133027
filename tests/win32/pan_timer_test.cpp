// The pan's pace and its wake-up timer against the real user32: GetMsgProc
// hooked into this thread only, a window of this thread under the pointer,
// the middle button held by real (injected) input. Steps follow a fixed
// cadence while the pointer rests, the thread sleeps between them, the
// application never retrieves the pan's WM_TIMER, and no timer is left
// behind by the button-up, a move without the button, or the library going.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "controller_fixture.h"
#include "protocol.h"

namespace {

const char kClass[] = "RolvikPanTimerTarget";

struct Seen {
    int steps = 0;          // SB_LINERIGHT requests
    int strayTimers = 0;    // WM_TIMER without a window retrieved by the loop
    int nulls = 0;          // WM_NULL without a window
};
Seen g_seen;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_HSCROLL) {
        if (wParam == SB_LINERIGHT)
            ++g_seen.steps;
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

double Ms(const FILETIME& ft)
{
    return (double)(((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime) / 10000.0;
}

double ThreadCpuMs()
{
    FILETIME created, exited, kernel, user;
    return GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user) ? Ms(kernel) + Ms(user) : -1;
}

class PanTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = ctl::BinDir() + "RolvikD.dll";
        hmod_ = LoadLibraryA(path.c_str());
        ASSERT_NE(nullptr, hmod_) << path;

        hwnd_ = ctl::ShowTestWindow(kClass, TargetProc, "pan timer", 100, 100, 400, 300);
        ASSERT_NE(nullptr, hwnd_);
        SetForegroundWindow(hwnd_);
        Hook();
        anchor_.x = 300;
        anchor_.y = 250;
        SetCursorPos(anchor_.x, anchor_.y);
        Pump(100);
    }
    void TearDown() override
    {
        if (fHeld_)
            mouse_event(MOUSEEVENTF_MIDDLEUP, 0, 0, 0, 0);
        Pump(50);
        Unhook();
        if (hwnd_)
            DestroyWindow(hwnd_);
        if (hmod_)
            FreeLibrary(hmod_);
    }

    void Hook()
    {
        auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "GetMsgProc"));
        hhk_ = SetWindowsHookExA(WH_GETMESSAGE, proc, hmod_, GetCurrentThreadId());
        ASSERT_NE(nullptr, hhk_);
    }
    void Unhook()
    {
        if (hhk_)
            UnhookWindowsHookEx(hhk_);
        hhk_ = nullptr;
    }

    // The application's loop: everything it retrieves is looked at.
    void Pump(DWORD ms)
    {
        DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < ms) {
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (!msg.hwnd && msg.message == WM_TIMER)
                    ++g_seen.strayTimers;
                if (!msg.hwnd && msg.message == WM_NULL)
                    ++g_seen.nulls;
                DispatchMessageA(&msg);
            }
            MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
        }
    }

    // Pump until the middle button shows as held in this thread.
    bool PressMiddle()
    {
        mouse_event(MOUSEEVENTF_MIDDLEDOWN, 0, 0, 0, 0);
        fHeld_ = true;
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 2000) {
            Pump(10);
            if (GetKeyState(VK_MBUTTON) < 0)
                return true;
        }
        return false;
    }
    void ReleaseMiddle()
    {
        mouse_event(MOUSEEVENTF_MIDDLEUP, 0, 0, 0, 0);
        fHeld_ = false;
    }

    // The pan started at the anchor, then the pointer put 30 px to the
    // right (one request a step) and left there.
    void RestOutside()
    {
        ASSERT_TRUE(PressMiddle()) << "the injected middle press never arrived";
        PostMessageA(hwnd_, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(200, 150));
        Pump(30);
        g_seen = Seen();
        SetCursorPos(anchor_.x + 30, anchor_.y);
        PostMessageA(hwnd_, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(230, 150));
        Pump(30);
        ASSERT_EQ(1, g_seen.steps) << "the first step goes at once";
    }

    HMODULE hmod_ = nullptr;
    HHOOK hhk_ = nullptr;
    HWND hwnd_ = nullptr;
    POINT anchor_ = {0, 0};
    bool fHeld_ = false;
};

TEST_F(PanTimer, RestingStepsAtItsPaceWhileTheThreadSleeps)
{
    RestOutside();
    DWORD t0 = GetTickCount();
    double cpu0 = ThreadCpuMs();
    Pump(2000);
    double cpuMs = ThreadCpuMs() - cpu0;
    double wallMs = GetTickCount() - t0;
    int steps = g_seen.steps - 1;
    // 20 a second; the bounds only tell a pace from none and from the
    // loop's pace (thousands a second). The figure itself is benchmarked.
    EXPECT_GE(steps, 20) << "steps in 2 s resting 30 px out";
    EXPECT_LE(steps, 60) << "steps in 2 s resting 30 px out";
    EXPECT_EQ(0, g_seen.strayTimers) << "the application retrieved the pan's WM_TIMER";
    EXPECT_GE(g_seen.nulls, steps / 2) << "the wake-ups reach the application as WM_NULL";
    if (cpu0 >= 0)
        EXPECT_LT(cpuMs, wallMs / 2) << "thread CPU over a 2 s rest: " << cpuMs << " ms of " << wallMs;
    std::printf("    note: %d steps in %.0f ms at rest, thread CPU %.0f ms\n", steps, wallMs, cpuMs);
}

TEST_F(PanTimer, EveryEndOfThePanKillsItsTimer)
{
    struct Case { const char* what; int how; };
    const Case cases[] = {{"button-up", 0}, {"move without the button", 1}, {"back in the dead zone", 2},
                          {"button released while the hook was out", 3}, {"the controller's window gone", 4},
                          {"the pointer over no window of this thread", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND hwndController = NULL;
        if (c.how == 4) {
            // Found by its class and title, as the library finds the controller.
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(NULL);
            wc.lpszClassName = ROLVIK_CONTROLLER_CLASS;
            RegisterClassA(&wc);
            hwndController = CreateWindowExA(0, ROLVIK_CONTROLLER_CLASS, ROLVIK_CONTROLLER_TITLE, WS_POPUP, 0, 0,
                                             10, 10, NULL, NULL, wc.hInstance, NULL);
            ASSERT_NE(nullptr, hwndController);
        }
        RestOutside();
        if (HasFatalFailure())
            return;
        Pump(c.how == 4 ? 400 : 120);
        ASSERT_GE(g_seen.steps, 2) << "the pan did not repeat";
        switch (c.how) {
        case 0:
            ReleaseMiddle();
            PostMessageA(hwnd_, WM_MBUTTONUP, 0, MAKELPARAM(230, 150));
            break;
        case 1:
            PostMessageA(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(230, 150));
            break;
        case 2:
            SetCursorPos(anchor_.x + 5, anchor_.y);
            PostMessageA(hwnd_, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(205, 150));
            break;
        case 3:
            Unhook();
            ReleaseMiddle();
            Pump(30);
            Hook();
            break;
        case 4:
            DestroyWindow(hwndController);
            // Unpumped past the link's retry: the retry, which comes first
            // in the hook, notices the loss before the wake-up does.
            Sleep(400);
            break;
        case 5:
            SetCursorPos(20, 20);  // beyond the window, over no window of this program
            break;
        }
        // Ends seen at the next wake-up (cases 3 to 5) come within a period.
        Pump(100);
        int steps = g_seen.steps;
        g_seen.strayTimers = 0;
        Unhook();
        Pump(300);
        EXPECT_EQ(steps, g_seen.steps) << "steps after the end";
        EXPECT_EQ(0, g_seen.strayTimers) << "a timer outlived the pan";
        Hook();
        if (fHeld_)
            ReleaseMiddle();
        PostMessageA(hwnd_, WM_MBUTTONUP, 0, MAKELPARAM(230, 150));
        SetCursorPos(anchor_.x, anchor_.y);
        Pump(300);  // a failed controller link is retried after 250 ms
    }
}

TEST_F(PanTimer, UnloadedLibraryLeavesNoTimer)
{
    RestOutside();
    Unhook();
    // Hook gone, library still loaded (this test holds it): the armed
    // wake-up is left, and the application sees it.
    Pump(300);
    std::printf("    note: %d WM_TIMER retrieved in 300 ms with the hook out and the library loaded\n",
                g_seen.strayTimers);
    FreeLibrary(hmod_);
    hmod_ = nullptr;
    Pump(50);
    g_seen.strayTimers = 0;
    Pump(300);
    EXPECT_EQ(0, g_seen.strayTimers) << "the timer outlived the library";
}

TEST_F(PanTimer, ALeftTimerIsTakenBackWhenTheHookReturns)
{
    RestOutside();
    Unhook();
    Pump(200);
    int left = g_seen.strayTimers;
    Hook();
    Pump(100);
    g_seen.strayTimers = 0;
    ReleaseMiddle();
    PostMessageA(hwnd_, WM_MBUTTONUP, 0, MAKELPARAM(230, 150));
    Pump(300);
    EXPECT_EQ(0, g_seen.strayTimers) << "after the hook came back (" << left << " seen while it was out)";
}

}  // namespace
