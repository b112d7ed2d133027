// The controller's waits answer the messages sent to its thread meanwhile:
// the hook library sends to that thread, and every application that sends
// waits until it is answered.
#include <gtest/gtest.h>
#include <windows.h>

#include "controller.h"

namespace {

// Each case creates a hidden window on the test's own thread and calls WaitAnsweringSent there. In
// the first, a second thread sends kAsk to that window while the wait runs, and both threads share
// one Asker on the test's stack. The second case needs no other thread: it checks the return value
// for a timeout, a condition that holds and a signalled handle.
const UINT kAsk = WM_APP + 7;

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kAsk)
        return 0x5A5A;
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

struct Asker {
    HWND hwnd;
    HANDLE hDone;
    DWORD_PTR result;
    BOOL fAnswered;
    DWORD msTaken;
};

DWORD WINAPI AskFromAnotherThread(LPVOID p)
{
    Asker* a = static_cast<Asker*>(p);
    // Gives the test's thread time to enter its wait, so the send arrives during it.
    Sleep(100);
    DWORD t0 = GetTickCount();
    a->fAnswered = SendMessageTimeoutA(a->hwnd, kAsk, 0, 0, SMTO_NORMAL, 2000, &a->result) != 0;
    // Unsigned subtraction stays right when the tick count wraps to zero.
    a->msTaken = GetTickCount() - t0;
    SetEvent(a->hDone);
    return 0;
}

class WaitAnsweringSentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = AnswerProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "RolvikWaitTest";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, "RolvikWaitTest", "", 0, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
        ASSERT_TRUE(hwnd_ != NULL);
    }
    void TearDown() override
    {
        DestroyWindow(hwnd_);
        UnregisterClassA("RolvikWaitTest", GetModuleHandleA(NULL));
    }
    HWND hwnd_ = NULL;
};

TEST_F(WaitAnsweringSentTest, AnswersASendAndLeavesPostedMessagesQueued)
{
    PostMessageA(hwnd_, WM_APP + 8, 1, 2);
    Asker a = {hwnd_, CreateEventA(NULL, TRUE, FALSE, NULL), 0, FALSE, 0};
    HANDLE hThread = CreateThread(NULL, 0, AskFromAnotherThread, &a, 0, NULL);
    ASSERT_TRUE(hThread != NULL);
    // Waits for the asker's own end of the round trip: a wait that answered
    // nothing would let the send run out first.
    DWORD r = WaitAnsweringSent(1, &a.hDone, 5000, NULL);
    // The thread still uses the Asker until it returns, so it must end before that leaves scope.
    WaitForSingleObject(hThread, 5000);
    CloseHandle(hThread);
    CloseHandle(a.hDone);
    EXPECT_EQ(WAIT_OBJECT_0, r);
    EXPECT_TRUE(a.fAnswered) << "the send ran out after " << a.msTaken << " ms";
    EXPECT_EQ(0x5A5Au, a.result);
    EXPECT_LT(a.msTaken, 1000u);
    MSG msg;
    // Finds the message only if the wait left it in the queue.
    EXPECT_TRUE(PeekMessageA(&msg, hwnd_, WM_APP + 8, WM_APP + 8, PM_REMOVE)) << "a posted message was taken";
}

bool s_fDone;
bool Done()
{
    return s_fDone;
}

TEST_F(WaitAnsweringSentTest, EndsWhenTheConditionHoldsOrTheTimeRunsOut)
{
    HANDLE hNever = CreateEventA(NULL, TRUE, FALSE, NULL);
    s_fDone = false;
    DWORD t0 = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitAnsweringSent(1, &hNever, 200, Done));
    // The tick count advances in coarse steps, so a 200 ms wait can measure slightly less.
    EXPECT_GE(GetTickCount() - t0, 190u);
    s_fDone = true;
    // One past the last handle index means the condition ended the wait; hNever is still
    // unsignalled here.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitAnsweringSent(1, &hNever, 5000, Done));
    SetEvent(hNever);
    EXPECT_EQ(WAIT_OBJECT_0, WaitAnsweringSent(1, &hNever, 5000, NULL));
    CloseHandle(hNever);
}

}  // namespace
