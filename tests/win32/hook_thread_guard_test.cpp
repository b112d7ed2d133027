// The hook procedures called with records of another process's window, as
// 64-bit Windows does inside the installing thread for the threads of 64-bit
// processes: nothing may reach that window, the controller or the registry.
// With this thread's own window the same records are routed as usual.
//
// The other process is the e2e probe (probe.exe beside this program): it
// holds the foreign window and a stand-in controller window titled "Rolvik",
// and records every message either receives. The library's registry opens
// are watched through its import table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controller_fixture.h"
#include "import_patch.h"
#include "protocol.h"

namespace {

#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif

// --- the probe process, spoken to through its standard input and output -----
class ProbeChild {
public:
    ~ProbeChild() { Stop(); }

    bool Start()
    {
        SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
        HANDLE inRead, outWrite;
        if (!CreatePipe(&inRead, &in_, &sa, 0) || !CreatePipe(&out_, &outWrite, &sa, 0))
            return false;
        SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = inRead;
        si.hStdOutput = outWrite;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string exe = ctl::BinDir() + "probe.exe";
        std::string cmd = "\"" + exe + "\" --lifetime=120";
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        BOOL ok = CreateProcessA(exe.c_str(), line.data(), NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi_);
        DWORD error = GetLastError();
        CloseHandle(inRead);
        CloseHandle(outWrite);
        if (!ok) {
            why_ = "CreateProcessA " + exe + " failed: " + std::to_string(error);
            return false;
        }
        std::string ready = ReadLine();  // "ok ready pid= tid="
        std::string pong = Cmd("ping");
        why_ = "started with '" + ready + "', ping answered '" + pong + "'";
        return pong == "ok pong";
    }

    // One command, its one answer line ("" when none came in time).
    std::string Cmd(const std::string& command)
    {
        std::string text = command + "\n";
        DWORD written;
        if (!WriteFile(in_, text.data(), (DWORD)text.size(), &written, NULL))
            return "";
        return ReadLine();
    }

    HWND Window(const std::string& args)
    {
        std::string answer = Cmd("window " + args);
        if (answer.compare(0, 3, "ok ") != 0)
            return NULL;
        return (HWND)(UINT_PTR)strtoul(answer.c_str() + 3, NULL, 0);
    }

    // The entries recorded since the last call: window name, message, wParam, sent.
    struct Entry {
        std::string win;
        UINT msg;
        unsigned long wParam;
        bool sent;
    };
    std::vector<Entry> TakeLog()
    {
        std::vector<Entry> log;
        std::string head = Cmd("log clear");
        int n = head.compare(0, 3, "ok ") == 0 ? atoi(head.c_str() + 3) : 0;
        for (int i = 0; i < n; ++i) {
            std::string line = ReadLine();
            char win[64];
            unsigned msg = 0;
            unsigned long wp = 0, lp = 0;
            char kind = 0;
            if (sscanf(line.c_str(), "%63s %x %lx %lx %c", win, &msg, &wp, &lp, &kind) == 5)
                log.push_back({win, msg, wp, kind == 'S'});
        }
        return log;
    }

    void Stop()
    {
        if (!pi_.hProcess)
            return;
        Cmd("exit");
        if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0)
            TerminateProcess(pi_.hProcess, 1);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
        CloseHandle(in_);
        CloseHandle(out_);
        pi_ = PROCESS_INFORMATION();
    }

private:
    std::string ReadLine()
    {
        DWORD start = GetTickCount();
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            DWORD avail = 0;
            if (!PeekNamedPipe(out_, NULL, 0, NULL, &avail, NULL))
                return "";
            if (avail) {
                char chunk[4096];
                DWORD got = 0;
                if (!ReadFile(out_, chunk, avail < sizeof chunk ? avail : sizeof chunk, &got, NULL))
                    return "";
                buf_.append(chunk, got);
                continue;
            }
            if (GetTickCount() - start > 10000)
                return "";
            Sleep(5);
        }
    }

    PROCESS_INFORMATION pi_ = {};
    HANDLE in_ = NULL, out_ = NULL;

public:
    std::string why_;

private:
    std::string buf_;
};

// --- what reaches this thread's own window, and the registry -----------------
struct OwnCounts {
    int vscroll = 0, hscroll = 0, moves = 0;
};
OwnCounts g_own;

LRESULT CALLBACK OwnProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_VSCROLL:
        ++g_own.vscroll;
        return 0;
    case WM_HSCROLL:
        ++g_own.hscroll;
        return 0;
    case WM_MOUSEMOVE:
        // Nothing is pumped while the records are handed over: every move
        // here was sent by the library.
        ++g_own.moves;
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

int g_registryOpens;
typedef LONG(WINAPI* RegOpenKeyExAFn)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
RegOpenKeyExAFn g_realOpen;

LONG WINAPI CountOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result)
{
    ++g_registryOpens;
    return g_realOpen(hKey, subKey, options, sam, result);
}

const char kOwnClass[] = "RolvikGuardOwn";
const char kFakeHook[] = "0x5150";  // what the stand-in controller gives for UM_GETHOOK

class ThreadGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe_.Start()) << "probe.exe beside the test: " << probe_.why_;
        controller_ = probe_.Window("ctl class=RolvikClass title=Rolvik x=0 y=0 w=50 h=50 hidden");
        foreign_ = probe_.Window("far class=RolvikGuardFar x=500 y=300 w=240 h=180");
        ASSERT_NE(nullptr, controller_);
        ASSERT_NE(nullptr, foreign_);
        ASSERT_EQ("ok", probe_.Cmd(std::string("answer ctl 1034 ") + kFakeHook));
        ASSERT_EQ(controller_, FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE)) << "the stand-in is the only controller";

        hmod_ = LoadLibraryA((ctl::BinDir() + "RolvikD.dll").c_str());
        ASSERT_NE(nullptr, hmod_);
        g_realOpen = reinterpret_cast<RegOpenKeyExAFn>(
            PatchImport(hmod_, "advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(CountOpenKeyEx)));
        ASSERT_NE(nullptr, g_realOpen);
        getMsg_ = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "GetMsgProc"));
        callWnd_ = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "CallWndProc"));
        auto version = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(hmod_, "QueryVersion"));
        ASSERT_TRUE(getMsg_ && callWnd_ && version);
        if (version() != PLATFORM_400)
            GTEST_SKIP() << "the horizontal wheel and CallWndProc's body need generation 400";

        own_ = ctl::ShowTestWindow(kOwnClass, OwnProc, "own", 100, 300, 240, 180);
        ASSERT_NE(nullptr, own_);
        ctl::PumpFor(100);
    }
    void TearDown() override
    {
        SetKeys(false);
        if (own_)
            DestroyWindow(own_);
        probe_.Stop();
        if (hmod_)
            FreeLibrary(hmod_);
    }

    // The pointer onto a window's middle; checks that it is what lies there.
    void Over(HWND hwnd)
    {
        RECT r;
        GetWindowRect(hwnd, &r);
        POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        SetCursorPos(pt.x, pt.y);
        ctl::PumpFor(50);
        ASSERT_EQ(hwnd, WindowFromPoint(pt));
        at_ = MAKELPARAM(pt.x, pt.y);
    }

    void SetKeys(bool shift)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    void Retrieved(HWND hwnd, UINT uMsg, WPARAM wParam)
    {
        MSG msg = {};
        msg.hwnd = hwnd;
        msg.message = uMsg;
        msg.wParam = wParam;
        msg.lParam = at_;
        msg.time = GetTickCount();
        // As the system records it: the pointer's position for the message.
        msg.pt.x = (SHORT)LOWORD(at_);
        msg.pt.y = (SHORT)HIWORD(at_);
        getMsg_(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    }

    // Returns the message the window procedure would now be given.
    UINT Sent(HWND hwnd, UINT uMsg)
    {
        CWPSTRUCT cwp = {at_, 0, uMsg, hwnd};
        callWnd_(HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
        return cwp.message;
    }

    // Every record a hook could act on, for one window: both wheels, a
    // middle press plain and with Shift (a launch), a pan step, the release,
    // and (while a pan runs) the cursor messages of CallWndProc.
    void EveryRecord(HWND hwnd, bool panning)
    {
        Retrieved(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-120));
        Retrieved(hwnd, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120));
        Retrieved(hwnd, WM_MBUTTONDOWN, MK_MBUTTON);
        SetKeys(true);
        Retrieved(hwnd, WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT);
        SetKeys(false);
        Retrieved(hwnd, WM_MOUSEMOVE, MK_MBUTTON);
        if (panning && hwnd != own_) {
            EXPECT_EQ((UINT)WM_SETCURSOR, Sent(hwnd, WM_SETCURSOR)) << "a foreign WM_SETCURSOR stays as it is";
            EXPECT_EQ((UINT)WM_NCHITTEST, Sent(hwnd, WM_NCHITTEST));
        } else if (panning) {
            EXPECT_EQ((UINT)WM_NULL, Sent(hwnd, WM_SETCURSOR)) << "the own window's cursor is the pan's";
        }
        Retrieved(hwnd, WM_MBUTTONUP, 0);
    }

    // What the probe's two windows were given by the hook library.
    std::vector<std::string> Reached()
    {
        std::vector<std::string> what;
        char line[96];
        for (const ProbeChild::Entry& e : probe_.TakeLog()) {
            bool byHook = e.win == "ctl" ? e.msg >= WM_USER
                                         : e.msg == WM_VSCROLL || e.msg == WM_HSCROLL || e.msg == WM_SETTEXT ||
                                               (e.msg == WM_MOUSEMOVE && e.sent);
            if (byHook) {
                snprintf(line, sizeof line, "%s 0x%x wParam %lu", e.win.c_str(), e.msg, e.wParam);
                what.push_back(line);
            }
        }
        return what;
    }

    static bool Has(const std::vector<std::string>& v, const std::string& prefix)
    {
        for (const std::string& s : v)
            if (s.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    static std::string Join(const std::vector<std::string>& v)
    {
        std::string s;
        for (const std::string& x : v)
            s += "\n  " + x;
        return s.empty() ? " (nothing)" : s;
    }

    ProbeChild probe_;
    HWND controller_ = NULL, foreign_ = NULL, own_ = NULL;
    HMODULE hmod_ = NULL;
    HOOKPROC getMsg_ = nullptr, callWnd_ = nullptr;
    LPARAM at_ = 0;
};

TEST_F(ThreadGuard, AnotherProcesssWindowGetsNothingOwnWindowIsRouted)
{
    // Fresh library, not linked to any controller yet: not even the link is asked for.
    ASSERT_NO_FATAL_FAILURE(Over(foreign_));
    probe_.TakeLog();
    g_registryOpens = 0;
    EveryRecord(foreign_, false);
    std::vector<std::string> reached = Reached();
    EXPECT_TRUE(reached.empty()) << "records of another process's window, before any link:" << Join(reached);
    EXPECT_EQ(0, g_registryOpens) << "registry keys opened for them";

    // Own window: a pan begins (the link, the pan switch, the cursor).
    ASSERT_NO_FATAL_FAILURE(Over(own_));
    Retrieved(own_, WM_MOUSEMOVE, MK_MBUTTON);
    EXPECT_EQ((UINT)WM_NULL, Sent(own_, WM_SETCURSOR)) << "own WM_SETCURSOR during the pan";
    reached = Reached();
    EXPECT_TRUE(Has(reached, "ctl 0x40a wParam 0")) << "UM_GETHOOK of GetMsgProc:" << Join(reached);
    EXPECT_TRUE(Has(reached, "ctl 0x40a wParam 1")) << "UM_GETHOOK of CallWndProc:" << Join(reached);
    EXPECT_TRUE(Has(reached, "ctl 0x45c wParam 108")) << "UM_GETCURSOR of the pan:" << Join(reached);
    EXPECT_GT(g_registryOpens, 0) << "the pan switch was read";

    // Linked and panning: the foreign records still change nothing.
    ASSERT_NO_FATAL_FAILURE(Over(foreign_));
    probe_.TakeLog();
    g_registryOpens = 0;
    EveryRecord(foreign_, true);
    reached = Reached();
    EXPECT_TRUE(reached.empty()) << "records of another process's window, linked, panning:" << Join(reached);
    EXPECT_EQ(0, g_registryOpens) << "registry keys opened for them";
    EXPECT_EQ((UINT)WM_NULL, Sent(own_, WM_SETCURSOR)) << "the pan goes on: the foreign release did not end it";

    // Own window, every record: the usual routing.
    ASSERT_NO_FATAL_FAILURE(Over(own_));
    probe_.TakeLog();
    g_registryOpens = 0;
    g_own = OwnCounts();
    EveryRecord(own_, true);
    reached = Reached();
    EXPECT_TRUE(Has(reached, "ctl 0x45a wParam 0")) << "UM_ADJUSTLINK of the wheel:" << Join(reached);
    EXPECT_TRUE(Has(reached, "ctl 0x402 wParam 1")) << "UM_LAUNCH with Shift:" << Join(reached);
    EXPECT_FALSE(Has(reached, "far")) << Join(reached);
    EXPECT_EQ(6, g_own.vscroll) << "3 line requests and their ends";
    EXPECT_EQ(6, g_own.hscroll) << "3 character requests and their ends";
    EXPECT_EQ(3, g_own.moves) << "closing moves of both wheels and the release's move";
    EXPECT_GT(g_registryOpens, 0);
    EXPECT_EQ((UINT)WM_SETCURSOR, Sent(own_, WM_SETCURSOR)) << "the own release ended the pan";
}

}  // namespace
