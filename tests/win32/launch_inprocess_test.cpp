// The launcher's own code (LaunchConfigured, ActivateLaunched) run in this
// process under Wine: a window of ours answers UM_LAUNCH and
// UM_ACTIVATELAUNCHED as the controller's window does, and the programs it
// starts are launchee.exe from beside this test, which logs what it got.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller.h"
#include "launch_logic.h"
#include "protocol.h"

namespace {

const UINT UM_TEST_PING = WM_USER + 50;
const LRESULT PING_ANSWER = 0x1234;
const char kWindowClass[] = "LaunchTestController";

// Generous limits that only keep a broken launcher from hanging the run.
const DWORD kBoundWithMargin = LAUNCH_WAIT_MS + 4000;

LRESULT CALLBACK TestControllerProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case UM_LAUNCH:
        LaunchConfigured(hwnd, wParam);
        break;
    case UM_ACTIVATELAUNCHED:
        ActivateLaunched(hwnd, wParam, lParam);
        break;
    case UM_TEST_PING:
        return PING_ANSWER;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

std::string BinDir()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof path);
    char* slash = std::strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    return path;
}

struct LogEvent {
    std::string event;
    DWORD pid = 0, tid = 0;
    HWND hwnd = NULL;
    int enabled = -1;
    std::string cmd, cwd;
};

std::string Unhex(const char* hex, size_t len)
{
    std::string out;
    for (size_t i = 0; i + 1 < len; i += 2) {
        char b[3] = {hex[i], hex[i + 1], 0};
        out += (char)strtoul(b, NULL, 16);
    }
    return out;
}

std::vector<LogEvent> ReadLog(const std::string& path)
{
    std::vector<LogEvent> events;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return events;
    static char line[8192];
    while (std::fgets(line, sizeof line, f)) {
        LogEvent e;
        char* save = NULL;
        for (char* w = strtok_r(line, " \r\n", &save); w; w = strtok_r(NULL, " \r\n", &save)) {
            char* eq = std::strchr(w, '=');
            if (!eq) {
                e.event = w;
                continue;
            }
            *eq = 0;
            const char* v = eq + 1;
            if (!std::strcmp(w, "pid"))
                e.pid = strtoul(v, NULL, 10);
            else if (!std::strcmp(w, "tid"))
                e.tid = strtoul(v, NULL, 10);
            else if (!std::strcmp(w, "hwnd"))
                e.hwnd = (HWND)(ULONG_PTR)strtoul(v, NULL, 16);
            else if (!std::strcmp(w, "enabled"))
                e.enabled = atoi(v);
            else if (!std::strcmp(w, "cmd"))
                e.cmd = Unhex(v, std::strlen(v));
            else if (!std::strcmp(w, "cwd"))
                e.cwd = Unhex(v, std::strlen(v));
        }
        events.push_back(e);
    }
    std::fclose(f);
    return events;
}

typedef DWORD(WINAPI* IdOfHandle)(HANDLE);

// All handles of this process.
int HandleCount()
{
    int n = 0;
    for (ULONG_PTR v = 4; v < 0x4000; v += 4) {
        HANDLE dup = NULL;
        if (DuplicateHandle(GetCurrentProcess(), (HANDLE)v, GetCurrentProcess(), &dup, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            ++n;
            CloseHandle(dup);
        }
    }
    return n;
}

// Wine's WaitForInputIdle leaves the process's idle event open on every
// call (Windows closes it): one handle per launch is the platform's, more
// would be the launcher's.
const int kWineHandlesPerLaunch = 1;

// Handles of this process that refer to process pid or one of its threads.
int HandlesOn(DWORD pid)
{
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    IdOfHandle pGetProcessId = (IdOfHandle)GetProcAddress(k32, "GetProcessId");
    IdOfHandle pGetProcessIdOfThread = (IdOfHandle)GetProcAddress(k32, "GetProcessIdOfThread");
    if (!pGetProcessId || !pGetProcessIdOfThread)
        return -1;
    int held = 0;
    for (ULONG_PTR v = 4; v < 0x4000; v += 4) {
        HANDLE dup = NULL;
        if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)v, GetCurrentProcess(), &dup, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        if (pGetProcessId(dup) == pid || pGetProcessIdOfThread(dup) == pid)
            ++held;
        CloseHandle(dup);
    }
    return held;
}

void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

struct Ping {
    HWND hwnd;
    DWORD delayMs;
    bool answered;
    DWORD_PTR result;
};

// From another thread, after a delay: is the window still answering?
DWORD WINAPI PingLater(LPVOID p)
{
    Ping* ping = (Ping*)p;
    Sleep(ping->delayMs);
    ping->answered = SendMessageTimeoutA(ping->hwnd, UM_TEST_PING, 0, 0, SMTO_NORMAL, 1000, &ping->result) != 0;
    return 0;
}

struct LaunchLater {
    HWND hwnd;
    DWORD delayMs;
    WPARAM code;
};

DWORD WINAPI SendLaunchLater(LPVOID p)
{
    LaunchLater* l = (LaunchLater*)p;
    Sleep(l->delayMs);
    DWORD_PTR r;
    SendMessageTimeoutA(l->hwnd, UM_LAUNCH, l->code, 0, SMTO_NORMAL, 250, &r);
    return 0;
}

class LauncherInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[MAX_PATH];
        GetTempFileNameA(temp, "lch", 0, name);
        logPath = name;
        DeleteFileA(logPath.c_str());
        // Inherited by the programs started: they write their log there.
        SetEnvironmentVariableA("LAUNCHEE_LOG", logPath.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_S);
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_C);
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_SC);

        WNDCLASSA wc;
        ZeroMemory(&wc, sizeof wc);
        wc.lpfnWndProc = TestControllerProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, kWindowClass, "launch test", WS_POPUP, 0, 0, 10, 10, NULL, NULL,
                               GetModuleHandleA(NULL), NULL);
        ASSERT_TRUE(hwnd != NULL);
        launchee = BinDir() + "launchee.exe";
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(launchee.c_str())) << launchee;
    }

    void TearDown() override
    {
        for (const LogEvent& e : ReadLog(logPath)) {
            if (e.event != "start")
                continue;
            HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, e.pid);
            if (h) {
                TerminateProcess(h, 0);
                CloseHandle(h);
            }
        }
        if (hwnd)
            DestroyWindow(hwnd);
        UnregisterClassA(kWindowClass, GetModuleHandleA(NULL));
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_S);
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_C);
        RegDeleteKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_EXE_SC);
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("LAUNCHEE_LOG", NULL);
    }

    void Store(const char* key, const std::string& command)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(HKEY_CURRENT_USER, key, REG_SZ, command.c_str(), command.size()));
    }

    std::vector<LogEvent> Events(const char* event, DWORD pid = 0)
    {
        std::vector<LogEvent> out;
        for (const LogEvent& e : ReadLog(logPath))
            if (e.event == event && (pid == 0 || e.pid == pid))
                out.push_back(e);
        return out;
    }

    // UM_LAUNCH as the hook library sends it; returns the milliseconds it took.
    DWORD Launch(WPARAM code)
    {
        DWORD t0 = GetTickCount();
        SendMessageA(hwnd, UM_LAUNCH, code, 0);
        return GetTickCount() - t0;
    }

    HWND hwnd = NULL;
    std::string logPath;
    std::string launchee;
};

TEST_F(LauncherInProcess, StartsActivatesAndClosesBothHandles)
{
    std::string command = "\"" + launchee + "\" /first \"two words\"";
    Store(ROLVIK_KEY_EXE_S, command);
    // A first launch in a fresh prefix also pays Wine's own first start (its
    // handles, its desktop taking the activation): one launch before the
    // one measured, its program ended and its log gone.
    Launch(LAUNCH_SHIFT);
    for (const LogEvent& e : Events("start")) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.pid);
        if (h) {
            TerminateProcess(h, 0);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
    PumpFor(300);
    DeleteFileA(logPath.c_str());
    int handlesBefore = HandleCount();
    DWORD ms = Launch(LAUNCH_SHIFT);
    EXPECT_LT(ms, kBoundWithMargin);

    std::vector<LogEvent> starts = Events("start");
    ASSERT_EQ(1u, starts.size()) << "log " << logPath;
    EXPECT_EQ(command, starts[0].cmd);
    EXPECT_EQ(BinDir().substr(0, BinDir().size() - 1), starts[0].cwd) << "the directory of the quoted program";
    std::vector<LogEvent> windows = Events("window", starts[0].pid);
    ASSERT_EQ(1u, windows.size());
    // The launch is over when the message returns: both handles are closed
    // and the window has been made the foreground one. Its thread takes the
    // activation when it next runs (GetForegroundWindow gives NULL until
    // then, seen for a few ms on a loaded machine), so a short wait for it.
    EXPECT_EQ(0, HandlesOn(starts[0].pid));
    HWND hwndLaunched = windows[0].hwnd;
    for (DWORD t0 = GetTickCount(); GetForegroundWindow() != hwndLaunched && GetTickCount() - t0 < 2000;)
        PumpFor(10);
    EXPECT_EQ(windows[0].hwnd, GetForegroundWindow());
    EXPECT_LE(HandleCount(), handlesBefore + kWineHandlesPerLaunch);
}

TEST_F(LauncherInProcess, CommandWithoutDirectoryStartsInOurs)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectoryA(temp));
    char ours[MAX_PATH];
    GetCurrentDirectoryA(sizeof ours, ours);

    // Found beside this program; an empty directory would be refused.
    Store(ROLVIK_KEY_EXE_C, "launchee.exe /nodir");
    Launch(LAUNCH_CTRL);
    SetCurrentDirectoryA(before);

    std::vector<LogEvent> starts = Events("start");
    ASSERT_EQ(1u, starts.size()) << "a command without a backslash did not start";
    EXPECT_EQ("launchee.exe /nodir", starts[0].cmd);
    EXPECT_STREQ(ours, starts[0].cwd.c_str());
    EXPECT_EQ(0, HandlesOn(starts[0].pid));
}

TEST_F(LauncherInProcess, WindowlessProgramIsGivenUpWithinTheBoundWhileRequestsAreAnswered)
{
    Store(ROLVIK_KEY_EXE_SC, "\"" + launchee + "\" /none /stay=30000");
    Ping ping = {hwnd, 1500, false, 0};
    HANDLE hThread = CreateThread(NULL, 0, PingLater, &ping, 0, NULL);
    ASSERT_TRUE(hThread != NULL);
    DWORD ms = Launch(LAUNCH_SHIFTCTRL);
    WaitForSingleObject(hThread, 5000);
    CloseHandle(hThread);
    int handlesBefore = HandleCount();
    // A second launch of a program that never becomes idle: the whole bound
    // of waiting and searching leaves no handle behind.
    Launch(LAUNCH_SHIFTCTRL);
    EXPECT_LE(HandleCount(), handlesBefore + kWineHandlesPerLaunch) << "handles left by a launch that gave up";

    EXPECT_LT(ms, kBoundWithMargin) << "the launch did not give up";
    EXPECT_GE(ms, 1500u) << "the launch gave up before the ping: it proves nothing";
    EXPECT_TRUE(ping.answered) << "a request sent during the wait was not answered";
    EXPECT_EQ(PING_ANSWER, (LRESULT)ping.result);
    std::vector<LogEvent> starts = Events("start");
    ASSERT_EQ(2u, starts.size());
    EXPECT_EQ(0, HandlesOn(starts[0].pid));
    EXPECT_EQ(0, HandlesOn(starts[1].pid));
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, starts[0].pid);
    ASSERT_TRUE(h != NULL);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(h, 0)) << "the program itself is left running";
    CloseHandle(h);
}

TEST_F(LauncherInProcess, LaunchDuringAnotherLaunchsWaitIsCarriedOut)
{
    // The first program never shows a window; while the launcher waits for
    // it, a second request starts and activates a program that does.
    Store(ROLVIK_KEY_EXE_S, "\"" + launchee + "\" /none /stay=30000");
    Store(ROLVIK_KEY_EXE_C, "\"" + launchee + "\" /second");
    LaunchLater later = {hwnd, 1000, LAUNCH_CTRL};
    HANDLE hThread = CreateThread(NULL, 0, SendLaunchLater, &later, 0, NULL);
    ASSERT_TRUE(hThread != NULL);
    DWORD ms = Launch(LAUNCH_SHIFT);
    WaitForSingleObject(hThread, 5000);
    CloseHandle(hThread);
    EXPECT_LT(ms, kBoundWithMargin + LAUNCH_WAIT_MS);

    std::vector<LogEvent> starts = Events("start");
    ASSERT_EQ(2u, starts.size());
    DWORD second = starts[0].cmd.find("/second") != std::string::npos ? starts[0].pid : starts[1].pid;
    std::vector<LogEvent> windows = Events("window", second);
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(1u, Events("activate", second).size()) << "the nested launch did not bring its window forward";
    for (const LogEvent& s : starts)
        EXPECT_EQ(0, HandlesOn(s.pid)) << s.cmd;
}

TEST_F(LauncherInProcess, ForeignActivationRequestEndsAtOnce)
{
    // Anybody may send the activation message; a handle that is no process
    // must not keep the controller for the bound.
    DWORD t0 = GetTickCount();
    SendMessageA(hwnd, UM_ACTIVATELAUNCHED, (WPARAM)0x7FFC, 4242);
    SendMessageA(hwnd, UM_ACTIVATELAUNCHED, 0, 0);
    EXPECT_LT(GetTickCount() - t0, (DWORD)LAUNCH_WAIT_MS);
}

TEST_F(LauncherInProcess, NothingStoredStartsNothing)
{
    Store(ROLVIK_KEY_EXE_S, "");
    for (WPARAM code : {0u, 1u, 2u, 4u}) {
        Launch(code);
        PumpFor(300);
        EXPECT_TRUE(Events("start").empty()) << "code " << code;
    }
}

}  // namespace
