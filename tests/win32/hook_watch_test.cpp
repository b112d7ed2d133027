// Watching a notch under the real user32: over a class with no stored switch
// the library holds a notch's scroll requests back until the application
// has handled the wheel message, then sends them only if the window did not
// move by itself. Each case runs in threads of its own (a thread keeps its
// watch slot while it lives, the test's main thread takes none), each thread
// with a scrollable window of a class of its own under the notch's point and
// GetMsgProc hooked into it. A thread's loop retrieves only the work it is
// handed (as a loop that takes some messages only); the look comes with the
// next message retrieved after the wheel message, the marker or another.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller_fixture.h"
#include "protocol.h"

namespace {

enum { SLOTS = 16 };  // watch slots of a process

// What one window got, read by the case after each step.
struct Target {
    bool scrollsItself = false;
    bool alternates = false;  // scrolls itself on every other notch, the first included
    DWORD loopMs = 0;         // the handler first runs a loop of its own
    bool tracks = false;      // its bar follows the line requests, as a real window's does
    // Run once, inside the first WM_GETTEXT (the hook reads the active
    // window's title) or the first line request (a handler that pumps).
    std::function<void()> onTitle, onLine;
    int wheels = 0;
    int nestedNulls = 0;      // WM_NULLs without a window that the handler's loop took
    LPARAM moveAt = 0;  // the notch's lParam: the closing move carries it
    int lineDowns = 0, ends = 0, moves = 0;
};

LRESULT CALLBACK TargetProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                          (LONG_PTR)reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    Target* t = reinterpret_cast<Target*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!t)
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_GETTEXT:
        if (t->onTitle) {
            std::function<void()> fn;
            fn.swap(t->onTitle);
            fn();
        }
        break;
    case WM_VSCROLL:
        if (LOWORD(wParam) == SB_LINEDOWN) {
            ++t->lineDowns;
            if (t->tracks)
                SetScrollPos(hwnd, SB_VERT, GetScrollPos(hwnd, SB_VERT) + 1, TRUE);
            if (t->onLine) {
                std::function<void()> fn;
                fn.swap(t->onLine);
                fn();
            }
        } else if (LOWORD(wParam) == SB_ENDSCROLL) {
            ++t->ends;
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (t->loopMs) {
            DWORD start = GetTickCount();
            while (GetTickCount() - start < t->loopMs) {
                MSG m;
                while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
                    if (m.message == WM_NULL && !m.hwnd)
                        ++t->nestedNulls;
                    DispatchMessageA(&m);
                }
                Sleep(5);
            }
        }
        if (t->alternates ? t->wheels % 2 == 0 : t->scrollsItself)
            SetScrollPos(hwnd, SB_VERT, GetScrollPos(hwnd, SB_VERT) + 3, TRUE);
        ++t->wheels;
        return 0;
    case WM_MOUSEMOVE:
        if (wParam == 0 && lParam == t->moveAt)
            ++t->moves;
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

// One application thread: a topmost window with a vertical bar 0..100 at
// its place in a grid, the hook, and the work handed to it.
class AppThread {
public:
    AppThread(HMODULE hmod, HOOKPROC getMsg, const std::string& cls, Target* target, int place)
        : hmod_(hmod), getMsg_(getMsg), cls_(cls), target_(target), place_(place)
    {
        ready_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        done_ = CreateEventA(NULL, FALSE, FALSE, NULL);
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_, 10000);
    }
    ~AppThread()
    {
        End();
        CloseHandle(ready_);
        CloseHandle(done_);
    }
    // Runs fn in the thread and waits for it.
    void Do(const std::function<void()>& fn)
    {
        work_ = fn;
        PostThreadMessageA(id_, WM_APP, 0, 0);
        WaitForSingleObject(done_, 10000);
    }
    // The thread returns, its window going with it, whatever its queue holds.
    void End()
    {
        if (!thread_.joinable())
            return;
        Do([this] { stop_ = true; });
        thread_.join();
    }
    bool Placed() const { return placed_; }

    // One notch down, retrieved with PM_REMOVE and handled by the window.
    void Notch()
    {
        Do([this] { NotchNow(); });
    }
    // Two notches with nothing else retrieved in between (an application
    // that peeks for wheel messages only).
    void TwoNotches()
    {
        Do([this] {
            NotchNow();
            NotchNow();
        });
    }
    // The notch, then the thread's end, with nothing retrieved in between.
    void NotchThenEnd()
    {
        Do([this] {
            NotchNow();
            stop_ = true;
        });
        thread_.join();
    }
    // The application's loop over everything queued, through the real hook.
    void Pump()
    {
        Do([this] {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_NULL && !msg.hwnd)
                    ++nulls;
                DispatchMessageA(&msg);
            }
        });
    }
    // The same for ms, waking for what comes (the library's wake-ups).
    void PumpFor(DWORD ms)
    {
        Do([this, ms] { PumpHere(ms); });
    }
    // One notch, then the loop for ms from further down the stack than the
    // wheel's retrieval, with nothing retrieved in between: a program whose
    // every loop but the wheel's runs deeper.
    void NotchThenPumpDeeper(DWORD ms)
    {
        Do([this, ms] {
            NotchNow();
            PumpDeeper(ms);
        });
    }
    int nulls = 0;  // WM_NULL without a window retrieved by the loop

    // Posted with the pointer at the window's centre and retrieved through
    // the hook, as a loop that peeks for wheel messages only does. Also
    // from inside a handler of this thread.
    void NotchNow()
    {
        SetCursorPos(centre_.x, centre_.y);
        PostMessageA(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-WHEEL_DELTA), target_->moveAt);
        MSG msg;
        if (PeekMessageA(&msg, hwnd_, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
            DispatchMessageA(&msg);
    }

    HWND Window() const { return hwnd_; }

private:
    void PumpHere(DWORD ms)
    {
        MSG msg;
        for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_NULL && !msg.hwnd)
                    ++nulls;
                DispatchMessageA(&msg);
            }
            MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_ALLINPUT);
        }
    }
    __attribute__((noinline)) void PumpDeeper(DWORD ms)
    {
        volatile char frames[4096];
        frames[0] = 0;
        PumpHere(ms + frames[0]);
    }

    void Run()
    {
        id_ = GetCurrentThreadId();
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);  // the thread's queue
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.lpszClassName = cls_.c_str();
        RegisterClassA(&wc);
        int x = 20 + (place_ % 9) * 110, y = 20 + (place_ / 9) * 110;
        hwnd_ = CreateWindowExA(WS_EX_TOPMOST, cls_.c_str(), cls_.c_str(), WS_POPUP | WS_VISIBLE | WS_VSCROLL, x, y,
                                100, 100, NULL, NULL, wc.hInstance, target_);
        SetScrollRange(hwnd_, SB_VERT, 0, 100, TRUE);
        SetScrollPos(hwnd_, SB_VERT, 0, TRUE);
        centre_.x = x + 50;
        centre_.y = y + 50;
        target_->moveAt = MAKELPARAM(centre_.x, centre_.y);
        placed_ = hwnd_ && WindowFromPoint(centre_) == hwnd_;
        hhk_ = SetWindowsHookExA(WH_GETMESSAGE, getMsg_, hmod_, id_);
        SetEvent(ready_);
        // Only the work: the marker and everything else wait for Pump.
        while (!stop_ && GetMessageA(&msg, NULL, WM_APP, WM_APP) > 0) {
            if (msg.hwnd)
                continue;
            work_();
            SetEvent(done_);
        }
        UnhookWindowsHookEx(hhk_);
    }

    HMODULE hmod_;
    HOOKPROC getMsg_;
    std::string cls_;
    Target* target_;
    int place_;
    std::thread thread_;
    DWORD id_ = 0;
    HWND hwnd_ = nullptr;
    HHOOK hhk_ = nullptr;
    POINT centre_ = {0, 0};
    bool placed_ = false;
    HANDLE ready_, done_;
    std::function<void()> work_;
    bool stop_ = false;
};

class HookWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        hmod_ = LoadLibraryA((ctl::BinDir() + "RolvikD.dll").c_str());
        ASSERT_NE(nullptr, hmod_);
        auto version = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(hmod_, "QueryVersion"));
        getMsg_ = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "GetMsgProc"));
        ASSERT_NE(nullptr, version);
        ASSERT_NE(nullptr, getMsg_);
        if (version() != PLATFORM_400)
            GTEST_SKIP() << "WM_MOUSEWHEEL is routed on generation 400 only";
        UINT lines = 0;
        SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        lines_ = (int)lines;
        if (lines_ < 1 || lines_ > 100)
            GTEST_SKIP() << "wheel set to " << lines << " lines a notch";
    }
    void TearDown() override
    {
        if (hmod_)
            FreeLibrary(hmod_);
    }

    std::unique_ptr<AppThread> Start(const std::string& cls, Target* target, int place)
    {
        std::unique_ptr<AppThread> t(new AppThread(hmod_, getMsg_, cls, target, place));
        EXPECT_TRUE(t->Placed()) << cls << ": not the window at its centre";
        return t;
    }

    // n live threads, each with one notch watched over its own window: held
    // at the wheel's retrieval, sent when the marker is retrieved.
    void WatchInThreads(const char* prefix, int n, std::vector<std::unique_ptr<Target>>* targets,
                        std::vector<std::unique_ptr<AppThread>>* threads)
    {
        for (int i = 0; i < n; ++i) {
            targets->emplace_back(new Target);
            Target& t = *targets->back();
            threads->push_back(Start(prefix + std::to_string(i), &t, (int)threads->size()));
            AppThread& a = *threads->back();
            SCOPED_TRACE("thread " + std::to_string(i));
            a.Notch();
            EXPECT_EQ(0, t.lineDowns) << "requests at the wheel's retrieval: the notch was not watched";
            a.Pump();
            EXPECT_EQ(lines_, t.lineDowns) << "requests after the marker";
            EXPECT_EQ(1, a.nulls) << "markers retrieved";
        }
    }

    HMODULE hmod_ = nullptr;
    HOOKPROC getMsg_ = nullptr;
    int lines_ = 0;
};

// The held notch is decided by the next message the thread retrieves: the
// loop's own next message (the marker waiting behind a filter), or a second
// wheel message retrieved straight after the first. The markers that come
// later send nothing more, and the loop sees them as WM_NULLs only.
TEST_F(HookWatch, TheNextRetrievalDecidesTheHeldNotch)
{
    struct Case {
        const char* cls;
        bool scrollsItself;
        bool backToBack;  // the second notch's retrieval comes next
        int perNotch;     // in lines: 1 when it needs the requests, 0 when it scrolls itself
    };
    const Case cases[] = {
        {"RolvikWatchIgnoresWheel", false, false, 1},
        {"RolvikWatchScrollsItself", true, false, 0},
        {"RolvikWatchIgnoresWheel2", false, true, 1},
        {"RolvikWatchScrollsItself2", true, true, 0},
    };
    int place = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Target t;
        t.scrollsItself = c.scrollsItself;
        std::unique_ptr<AppThread> a = Start(c.cls, &t, place++);
        if (c.backToBack) {
            a->TwoNotches();
        } else {
            a->Notch();
            EXPECT_EQ(0, t.lineDowns) << "the first notch was not held back";
            a->Do([] {});
            EXPECT_EQ(c.perNotch * lines_, t.lineDowns) << "at the loop's next retrieval";
            a->Notch();
        }
        EXPECT_EQ(2 * c.perNotch * lines_, t.lineDowns) << "after the second notch's retrieval";
        EXPECT_EQ(2 * c.perNotch, t.moves) << "closing moves after the second notch's retrieval";
        a->Pump();
        EXPECT_EQ(2 * c.perNotch * lines_, t.lineDowns) << "after the marker";
        EXPECT_EQ(t.lineDowns, t.ends) << "each request with its end";
        EXPECT_EQ(2 * c.perNotch, t.moves) << "closing moves after the marker";
        // The second notch looks as well: it checks what the first showed.
        EXPECT_EQ(2, a->nulls) << "the loop's WM_NULLs without a window";
    }
}

// A handler that runs a loop of its own before it scrolls itself: the loop
// retrieves the marker (and the library's wake-ups), yet the look waits
// until the handler has returned, and then sees the window moved.
TEST_F(HookWatch, ALoopInsideTheHandlerDoesNotDecide)
{
    Target t;
    t.scrollsItself = true;
    t.loopMs = 200;
    std::unique_ptr<AppThread> a = Start("RolvikWatchOwnLoop", &t, 0);
    a->Notch();
    EXPECT_GE(t.nestedNulls, 1) << "the handler's loop took no marker";
    EXPECT_EQ(0, t.lineDowns) << "requests sent from inside the handler";
    a->Do([] {});
    a->Pump();
    EXPECT_EQ(0, t.lineDowns) << "requests to a window that scrolled itself";
    EXPECT_EQ(0, t.moves) << "closing move to a window that scrolled itself";
}

// The bound on a look's wait, with room for a loaded machine.
enum { SETTLED_MS = 600 };

// A class whose window scrolls itself on one notch and not on the next keeps
// no answer: from then on every notch is watched and served by what it shows.
// The notch that contradicts the first one's answer gets the requests once
// the window has not moved within the look's bound: it is served, not dropped.
TEST_F(HookWatch, DisagreeingNotchesLeaveTheClassWatched)
{
    Target t;
    t.alternates = true;
    std::unique_ptr<AppThread> a = Start("RolvikWatchAlternates", &t, 0);
    a->Notch();  // scrolls itself
    a->Pump();
    EXPECT_EQ(0, t.lineDowns) << "first notch";
    a->Notch();  // does not, against the first notch's answer
    a->Pump();
    EXPECT_EQ(0, t.lineDowns) << "second notch right after the handler: it may still start to move";
    a->PumpFor(SETTLED_MS);
    EXPECT_EQ(lines_, t.lineDowns) << "second notch, once it did not move";
    EXPECT_EQ(1, t.moves) << "closing moves";
    a->Notch();  // scrolls itself: watched, nothing
    a->Pump();
    EXPECT_EQ(lines_, t.lineDowns) << "third notch";
    a->Notch();  // does not: watched, the requests after the handler
    EXPECT_EQ(lines_, t.lineDowns) << "fourth notch at its retrieval: not watched";
    a->Pump();
    EXPECT_EQ(2 * lines_, t.lineDowns) << "fourth notch after the handler";
    EXPECT_EQ(t.lineDowns, t.ends) << "each request with its end";
    EXPECT_EQ(2, t.moves) << "closing moves";
}

// Two threads of one process serve notches at the same time: one thread's
// notch is retrieved while the other's is being served (here while the hook
// reads the first thread's active window's title). Each look keeps its own
// thread's facts: the first thread's handler, which runs a loop before it
// scrolls itself, is waited for, and the second thread's window gets its
// requests; neither look stays open (no wake-ups after).
TEST_F(HookWatch, ANotchOfAnotherThreadInTheMiddleChangesNothing)
{
    Target loops, ignores;
    loops.scrollsItself = true;
    loops.loopMs = 100;
    std::unique_ptr<AppThread> a = Start("RolvikWatchThreadLoops", &loops, 0);
    std::unique_ptr<AppThread> b = Start("RolvikWatchThreadIgnores", &ignores, 1);
    HWND hwndA = a->Window();
    a->Do([hwndA] { SetActiveWindow(hwndA); });
    AppThread* other = b.get();
    loops.onTitle = [other] { other->Notch(); };
    a->Notch();
    EXPECT_FALSE(loops.onTitle) << "the hook read no title of the first thread's window";
    b->PumpFor(SETTLED_MS);
    a->PumpFor(SETTLED_MS);
    EXPECT_EQ(0, loops.lineDowns) << "requests to the window that scrolled itself after its loop";
    EXPECT_EQ(0, loops.moves) << "closing move to it";
    EXPECT_EQ(lines_, ignores.lineDowns) << "requests to the other thread's window";
    EXPECT_EQ(1, ignores.moves) << "closing move to it";
    a->nulls = b->nulls = 0;
    a->PumpFor(300);
    b->PumpFor(300);
    EXPECT_EQ(0, a->nulls) << "wake-ups of the first thread after its look";
    EXPECT_EQ(0, b->nulls) << "wake-ups of the second thread after its look";
}

// A line request's handler that pumps takes the next notch inside the
// library's sends of the first one: each notch is served once, the first
// one's requests all going to its window.
TEST_F(HookWatch, ANotchRetrievedInsideTheRequestsIsServedOnItsOwn)
{
    Target t;
    t.tracks = true;
    std::unique_ptr<AppThread> a = Start("RolvikWatchPumpsOnLines", &t, 0);
    AppThread* self = a.get();
    t.onLine = [self] { self->NotchNow(); };
    a->Notch();
    EXPECT_EQ(0, t.lineDowns) << "the first notch was not held back";
    a->PumpFor(SETTLED_MS);
    EXPECT_FALSE(t.onLine) << "no request came to pump in";
    EXPECT_EQ(2, t.wheels) << "wheel messages handled";
    EXPECT_EQ(2 * lines_, t.lineDowns) << "requests of the two notches";
    EXPECT_EQ(t.lineDowns, t.ends) << "each request with its end";
    EXPECT_EQ(2, t.moves) << "closing moves";
    // What the two notches showed teaches nothing wrong: a third is served too.
    a->Notch();
    a->PumpFor(SETTLED_MS);
    EXPECT_EQ(3 * lines_, t.lineDowns) << "requests after a third notch";
}

// A program that retrieves the wheel in one loop and everything else in a
// deeper one never retrieves anything where the hook got the wheel message:
// the look ends at its bound all the same, the notch gets its requests, and
// the wake-ups stop.
TEST_F(HookWatch, ALoopDeeperThanTheWheelsStillGetsEachNotch)
{
    Target t;
    std::unique_ptr<AppThread> a = Start("RolvikWatchDeeperLoop", &t, 0);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE("notch " + std::to_string(i));
        a->NotchThenPumpDeeper(SETTLED_MS);
        EXPECT_EQ(i * lines_, t.lineDowns) << "requests once the bound passed";
        EXPECT_EQ(i, t.moves) << "closing moves";
    }
    a->nulls = 0;
    a->PumpFor(300);
    EXPECT_EQ(0, a->nulls) << "wake-ups after the looks";
}

// A thread that ends with a notch held back drops it and gives its slot back.
TEST_F(HookWatch, AThreadEndingWithANotchHeldFreesItsSlot)
{
    Target ended;
    std::unique_ptr<AppThread> a = Start("RolvikWatchEnded", &ended, SLOTS + 1);
    a->NotchThenEnd();
    EXPECT_EQ(0, ended.lineDowns) << "requests for the dropped notch";
    EXPECT_EQ(0, ended.moves) << "closing move for the dropped notch";

    std::vector<std::unique_ptr<Target>> targets;
    std::vector<std::unique_ptr<AppThread>> threads;
    WatchInThreads("RolvikWatchAfterEnd", SLOTS, &targets, &threads);
    EXPECT_EQ(0, ended.lineDowns) << "requests for the dropped notch came later";
}

// With every slot held by a live thread another thread's notch is served at
// once, during the wheel's retrieval, and no marker is posted.
TEST_F(HookWatch, WithEverySlotTakenANotchGoesAtOnce)
{
    std::vector<std::unique_ptr<Target>> targets;
    std::vector<std::unique_ptr<AppThread>> threads;
    WatchInThreads("RolvikWatchHolder", SLOTS, &targets, &threads);

    Target spare;
    std::unique_ptr<AppThread> a = Start("RolvikWatchNoSlot", &spare, SLOTS + 1);
    a->Notch();
    EXPECT_EQ(lines_, spare.lineDowns) << "at the wheel's retrieval";
    EXPECT_EQ(1, spare.moves) << "closing move at the wheel's retrieval";
    a->Pump();
    EXPECT_EQ(lines_, spare.lineDowns) << "after the pump";
    EXPECT_EQ(0, a->nulls) << "a marker was posted without a slot";
}

// A look closes within its half second after the notch, woken by its own
// timer if the thread retrieves nothing else, and its slot is free again:
// with every thread that had a look still alive, another thread's notch is
// watched.
TEST_F(HookWatch, ASlotIsFreedWhenItsLookCloses)
{
    Target woken;
    std::unique_ptr<AppThread> w = Start("RolvikWatchWoken", &woken, SLOTS + 2);
    w->Notch();
    w->Pump();
    EXPECT_EQ(lines_, woken.lineDowns) << "requests after the marker";
    w->nulls = 0;
    w->PumpFor(SETTLED_MS);
    EXPECT_EQ(1, w->nulls) << "the look's own wake-up at its end";
    w->PumpFor(300);
    EXPECT_EQ(1, w->nulls) << "wake-ups after it";
    w->End();

    std::vector<std::unique_ptr<Target>> targets;
    std::vector<std::unique_ptr<AppThread>> threads;
    WatchInThreads("RolvikWatchFreed", SLOTS, &targets, &threads);
    Sleep(SETTLED_MS);
    // Their looks are over: whatever they retrieve next ends them.
    for (std::unique_ptr<AppThread>& t : threads)
        t->Do([] {});
    Target spare;
    std::unique_ptr<AppThread> a = Start("RolvikWatchAfterFreed", &spare, SLOTS + 1);
    a->Notch();
    EXPECT_EQ(0, spare.lineDowns) << "served at once: no slot was free";
    a->Pump();
    EXPECT_EQ(lines_, spare.lineDowns) << "requests after the marker";
}

}  // namespace
