// The controller under races and load: controllers started at the same
// moment leave exactly one running (the others end with 0), and a flood of
// the hook library's requests, valid or not, costs it no handle and no
// memory. Its handles are counted by duplicating every handle value of its
// process (Wine 8 answers 0 to GetProcessHandleCount); its memory is the
// working set that GetProcessMemoryInfo reports for it.
#include "controller_fixture.h"

#include <psapi.h>

#include <memory>

namespace {

using namespace ctl;

int CountHandles(DWORD pid)
{
    HANDLE hProc = OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!hProc)
        return -1;
    int n = 0;
    for (ULONG_PTR v = 4; v < 0x4000; v += 4) {
        HANDLE dup = NULL;
        if (DuplicateHandle(hProc, reinterpret_cast<HANDLE>(v), GetCurrentProcess(), &dup, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            ++n;
            CloseHandle(dup);
        }
    }
    CloseHandle(hProc);
    return n;
}

// Working set in KiB, or -1 where the system does not tell.
long WorkingSetKiB(DWORD pid)
{
    typedef BOOL(WINAPI * MemoryInfoFn)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    auto fn = reinterpret_cast<MemoryInfoFn>(GetProcAddress(k32, "K32GetProcessMemoryInfo"));
    HANDLE hProc = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    long kib = -1;
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    if (fn && hProc && fn(hProc, &pmc, sizeof pmc) && pmc.WorkingSetSize)
        kib = static_cast<long>(pmc.WorkingSetSize / 1024);
    if (hProc)
        CloseHandle(hProc);
    return kib;
}

TEST(ControllerRace, ControllersStartedTogetherLeaveOneRunning)
{
    ASSERT_TRUE(NoControllerRunning());
    enum { ROUNDS = 3, RACERS = 4 };
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        // Created suspended and let go together, so that they all look for a
        // window before any has made one.
        PROCESS_INFORMATION pi[RACERS] = {};
        std::string exe = RolvikExe();
        for (int i = 0; i < RACERS; ++i) {
            std::string cmd = "\"" + exe + "\"";
            std::vector<char> line(cmd.begin(), cmd.end());
            line.push_back('\0');
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            ASSERT_TRUE(CreateProcessA(exe.c_str(), line.data(), NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &si,
                                       &pi[i]));
        }
        for (int i = 0; i < RACERS; ++i)
            ResumeThread(pi[i].hThread);
        // The losers end by themselves; the winner shows its window.
        bool settled = PumpUntil(
            [&] {
                int running = 0;
                for (int i = 0; i < RACERS; ++i)
                    running += WaitForSingleObject(pi[i].hProcess, 0) == WAIT_TIMEOUT;
                return running <= 1 && FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE) != NULL;
            },
            START_TIMEOUT_MS);
        PumpFor(1000);  // a late second start would show itself now
        int running = 0, window = -1;
        for (int i = 0; i < RACERS; ++i) {
            DWORD code = 0;
            GetExitCodeProcess(pi[i].hProcess, &code);
            if (code == STILL_ACTIVE) {
                ++running;
                window = i;
            } else {
                EXPECT_EQ(0u, code) << "racer " << i << " ended with " << code;
            }
        }
        EXPECT_TRUE(settled);
        EXPECT_EQ(1, running) << "controllers running after the race";
        if (window >= 0) {
            HWND hwnd = FindControllerOf(pi[window].dwProcessId);
            EXPECT_NE(nullptr, hwnd) << "the one left has its window";
            bool ok = false;
            Ask(hwnd, WM_NULL, 0, 0, &ok);
            EXPECT_TRUE(ok) << "the one left answers";
        }
        // Closed the regular way, so that their hooks go; killed if not.
        for (int i = 0; i < RACERS; ++i) {
            if (WaitForSingleObject(pi[i].hProcess, 0) == WAIT_TIMEOUT) {
                HWND hwnd = FindControllerOf(pi[i].dwProcessId);
                if (hwnd)
                    PostMessageA(hwnd, WM_COMMAND, SC_CLOSE, 0);
                if (!WaitProcess(pi[i].hProcess, EXIT_TIMEOUT_MS))
                    TerminateProcess(pi[i].hProcess, 0xDEAD);
            }
            CloseHandle(pi[i].hProcess);
            CloseHandle(pi[i].hThread);
        }
        ASSERT_TRUE(PumpUntil([] { return FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE) == NULL; }, EXIT_TIMEOUT_MS));
    }
}

TEST(ControllerLoad, FloodOfRequestsCostsNoHandleAndNoMemory)
{
    ASSERT_TRUE(NoControllerRunning());
    Controller controller;
    ASSERT_TRUE(controller.Launch());
    HWND hwnd = controller.hwnd();
    // What the hook library asks, every cursor and hook id, and requests no
    // library sends: unknown ids and codes, high words, a refresh with no
    // dialog open.
    struct Request {
        UINT uMsg;
        WPARAM wParam;
    };
    std::vector<Request> requests;
    for (WPARAM id = 100; id < 130; ++id)
        requests.push_back({UM_GETCURSOR, id});
    requests.push_back({UM_GETCURSOR, 0x10070u});
    requests.push_back({UM_GETCURSOR, 0xFFFFFFFFu});
    for (WPARAM w : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        requests.push_back({UM_GETHOOK, w});
        requests.push_back({UM_ADJUSTLINK, w});
    }
    requests.push_back({UM_LAUNCH, 0});
    requests.push_back({UM_LAUNCH, 4});
    requests.push_back({UM_LAUNCH, 0x80000001u});
    requests.push_back({WM_USER + 50, 7});

    auto flood = [&](int rounds) {
        int answered = 0, total = 0;
        for (int r = 0; r < rounds; ++r)
            for (const Request& q : requests) {
                bool ok = false;
                Ask(hwnd, q.uMsg, q.wParam, 0, &ok);
                answered += ok;
                ++total;
            }
        EXPECT_EQ(total, answered) << "requests answered";
        return total;
    };
    flood(20);  // cursors loaded once, caches filled
    int handlesBefore = CountHandles(controller.Pid());
    long memoryBefore = WorkingSetKiB(controller.Pid());
    int sent = flood(400);
    int handlesAfter = CountHandles(controller.Pid());
    long memoryAfter = WorkingSetKiB(controller.Pid());
    std::printf("    %d requests: controller handles %d -> %d, working set %ld -> %ld KiB\n", sent, handlesBefore,
                handlesAfter, memoryBefore, memoryAfter);
    ASSERT_GT(handlesBefore, 0) << "the handle scan saw nothing";
    EXPECT_LE(handlesAfter, handlesBefore + 1) << "handles grew over " << sent << " requests";
    if (memoryBefore > 0 && memoryAfter > 0)
        EXPECT_LT(memoryAfter - memoryBefore, 4096) << "working set grew (KiB)";
    EXPECT_TRUE(controller.Running());
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

}  // namespace
