// Start-up and shutdown of the real Rolvik.exe: one instance, the hooks by
// platform code, the library beside the program, the tray icon, Close.
#include "controller_fixture.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "controller_texts.h"

namespace {

using namespace ctl;

// --- hook witness ----------------------------------------------------------
// Started as "win32_tests.exe --rolvik-hook-witness", this program only tells
// through its exit code which of the controller's hooks reach a new process:
// a message sent to its window (WH_CALLWNDPROC), a posted message retrieved
// (WH_GETMESSAGE). The hook library is loaded into the process at the first
// call of either hook. On 64-bit Windows the hooks are thread hooks, put in
// once the window's creation has reached the controller (an out-of-context
// event): the witness gives that time without taking any message.
enum { WITNESS_BASE = 100, WITNESS_CALLWNDPROC = 1, WITNESS_GETMESSAGE = 2, WITNESS_SETTLE_MS = 500 };

int RunHookWitnessIfAsked()
{
    if (!std::strstr(GetCommandLineA(), "--rolvik-hook-witness"))
        return 0;
    int code = WITNESS_BASE;
    HWND hwnd = CreateWindowA("STATIC", "witness", WS_POPUP, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (sizeof(void*) == 8 || GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process"))
        Sleep(WITNESS_SETTLE_MS);
    SendMessageA(hwnd, WM_NULL, 0, 0);
    if (GetModuleHandleA("RolvikD.dll"))
        code |= WITNESS_CALLWNDPROC;
    PostMessageA(hwnd, WM_NULL, 0, 0);
    MSG msg;
    if (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    // Once loaded the library stays: after the first bit this one adds nothing.
    if (GetModuleHandleA("RolvikD.dll"))
        code |= WITNESS_GETMESSAGE;
    DestroyWindow(hwnd);
    ExitProcess(code);
    return code;
}

const int g_witness = RunHookWitnessIfAsked();

// On 64-bit Windows the hooks are thread hooks. Wine makes hooks put into a
// thread from outside active for it at its next retrieval (a thread that
// only sends to itself does not call them before), so there the witness's
// first bit stays clear; the call-window-procedure thread hooks are seen in
// Wine's trace by the e2e cases, one pair a thread.
bool ThreadHooks()
{
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn pfn = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL fWow64 = FALSE;
    return sizeof(void*) == 8 || (pfn != NULL && pfn(GetCurrentProcess(), &fWow64) && fWow64);
}

// Runs the witness; its exit code, or 0 when it did not finish.
int Witness()
{
    Child witness;
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, self, sizeof self);
    if (!witness.Start(self, "--rolvik-hook-witness") || !witness.WaitExit())
        return 0;
    return static_cast<int>(witness.ExitCode());
}

// --- cases -----------------------------------------------------------------

TEST(ControllerStartup, SecondStartEndsAtOnceShowsNothingAndAddsNoIcon)
{
    ASSERT_TRUE(NoControllerRunning());
    int iconsBefore = CountTrayIcons();
    Controller first;
    ASSERT_TRUE(first.Launch()) << "the first controller did not come up";
    LRESULT hookBefore = Ask(first.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0);
    int iconsWithFirst = WaitTrayIcons(iconsBefore + 1);
    EXPECT_EQ(iconsBefore + 1, iconsWithFirst) << "the first controller adds one tray icon";

    Child second;
    ASSERT_TRUE(second.Start(RolvikExe()));
    // Everything the second start shows would be a window of its process.
    std::vector<std::string> shown;
    bool ended = PumpUntil(
        [&] {
            for (HWND h : TopWindowsOf(second.Pid(), nullptr, true))
                shown.push_back(ClassOf(h) + " \"" + TextOf(h) + "\"");
            return !second.Running();
        },
        EXIT_TIMEOUT_MS);
    ASSERT_TRUE(ended) << "the second start is still running";
    EXPECT_EQ(0u, second.ExitCode());
    EXPECT_TRUE(shown.empty()) << "the second start showed " << shown.size() << " window(s), first "
                               << (shown.empty() ? "" : shown[0]);
    PumpFor(500);
    EXPECT_EQ(iconsWithFirst, CountTrayIcons()) << "tray icons after the second start";
    EXPECT_TRUE(TrayHasIcon(first.hwnd(), TRAY_ICON_ID)) << "the first controller's icon is gone";

    // The first controller is untouched: same window, same hook handle.
    EXPECT_EQ(first.hwnd(), FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE));
    EXPECT_EQ(hookBefore, Ask(first.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0));
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(0u, first.ExitCode());
}

// Wine reports Windows 95 as platform id 1 (code 95), NT 3.51 as platform id
// 2, major 3 (code 95), NT 4.0 and Windows 10 as platform id 2, major 4 and 6
// (code 400), Windows 3.1 as platform id 0 (code 0).
struct PlatformCase {
    const char* version;
    bool fCallWndProc;
};

void PrintTo(const PlatformCase& c, std::ostream* os)
{
    *os << c.version;
}

class ControllerHooks : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(ControllerHooks, InstalledByPlatformCodeAndServedByUmGetHook)
{
    const PlatformCase& c = GetParam();
    ASSERT_TRUE(NoControllerRunning());
    WineVersion version(c.version);
    ASSERT_TRUE(version.ok());
    Controller controller;
    ASSERT_TRUE(controller.Launch());

    bool ok0 = false, ok1 = false, ok2 = false;
    LRESULT hhkMsg = Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0, &ok0);
    LRESULT hhkCall = Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_CALLWNDPROC, 0, &ok1);
    LRESULT other = Ask(controller.hwnd(), UM_GETHOOK, 2, 0, &ok2);
    ASSERT_TRUE(ok0 && ok1 && ok2) << "the controller did not answer";
    EXPECT_NE(0, hhkMsg) << c.version << ": the message hook is always installed";
    if (c.fCallWndProc) {
        EXPECT_NE(0, hhkCall) << c.version;
        EXPECT_NE(hhkMsg, hhkCall) << c.version;
    } else {
        EXPECT_EQ(0, hhkCall) << c.version << ": no call-window-procedure hook";
    }
    EXPECT_EQ(0, other) << c.version << ": UM_GETHOOK wParam 2";
    // The handles stay the same for the whole run.
    EXPECT_EQ(hhkMsg, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0));
    EXPECT_EQ(hhkCall, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_CALLWNDPROC, 0));

    // And they are real hooks: a new process gets the library through them.
    int seen = Witness();
    ASSERT_GE(seen, WITNESS_BASE) << "the witness did not report";
    EXPECT_EQ(c.fCallWndProc && !ThreadHooks(), (seen & WITNESS_CALLWNDPROC) != 0)
        << c.version << ": library loaded by sent messages (witness " << seen << ")";
    EXPECT_TRUE((seen & WITNESS_GETMESSAGE) != 0) << c.version << ": library loaded by retrieved messages";

    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

// --- first settings ----------------------------------------------------------
// On a profile without scroll switches a start on 400 stores the platform's
// wheel-aware classes off; on 95 and 0 it stores nothing; a profile with the
// key is left alone; a refused store is silent.
const char kQuarnelKey[] = "SOFTWARE\\Quarnel";

// The settings tree is removed before and after the case.
class FreshProfile {
public:
    FreshProfile() { DeleteKeyTree(kQuarnelKey); }
    ~FreshProfile() { DeleteKeyTree(kQuarnelKey); }
};

// The default value of a key as (type, bytes); type 0 when there is none.
struct Value {
    DWORD type;
    std::string bytes;
};

Value DefaultValueOf(const std::string& path)
{
    Value v = {0, ""};
    HKEY hk;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), &hk) != ERROR_SUCCESS)
        return v;
    char data[TEXT_LIMIT];
    DWORD cb = sizeof data, type = 0;
    if (RegQueryValueExA(hk, "", NULL, &type, reinterpret_cast<BYTE*>(data), &cb) == ERROR_SUCCESS) {
        v.type = type;
        v.bytes.assign(data, cb);
    }
    RegCloseKey(hk);
    return v;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> WheelAwareNames()
{
    ClassList classes = WheelAwareClasses();
    return Sorted(std::vector<std::string>(classes.names, classes.names + classes.count));
}

TEST_P(ControllerHooks, FreshProfileGetsTheWheelAwareClassesOffOnlyOn400)
{
    const PlatformCase& c = GetParam();
    // The call-window-procedure hook goes with code 400, and so do these.
    const bool fStores = c.fCallWndProc;
    ASSERT_TRUE(NoControllerRunning());
    FreshProfile profile;
    WineVersion version(c.version);
    ASSERT_TRUE(version.ok());
    Controller controller;
    ASSERT_TRUE(controller.Launch());

    if (!fStores) {
        EXPECT_FALSE(KeyExists(kQuarnelKey)) << c.version << ": something was stored";
    } else {
        EXPECT_EQ(WheelAwareNames(), Sorted(SubkeysOf(ROLVIK_KEY_SCROLL_BASE))) << c.version;
        for (const std::string& name : WheelAwareNames()) {
            Value v = DefaultValueOf(ROLVIK_KEY_SCROLL_PREFIX + name);
            EXPECT_EQ(DWORD(REG_SZ), v.type) << name;
            EXPECT_EQ(std::string("FALSE", 6), v.bytes) << name << ": the dialog's store, terminator included";
            EXPECT_TRUE(SubkeysOf((ROLVIK_KEY_SCROLL_PREFIX + name).c_str()).empty()) << name;
        }
        // The pan switches are not touched, nor anything else.
        EXPECT_EQ(std::vector<std::string>{"Class"}, SubkeysOf(ROLVIK_REG_ROOT)) << c.version;
        EXPECT_EQ(std::vector<std::string>{"Scroll"}, SubkeysOf(ROLVIK_REG_ROOT "\\Class")) << c.version;
    }
    // The start-up went on as ever.
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0)) << c.version;
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

INSTANTIATE_TEST_SUITE_P(WineVersions, ControllerHooks,
                         ::testing::Values(PlatformCase{"win95", false}, PlatformCase{"nt351", false},
                                           PlatformCase{"nt40", true}, PlatformCase{"win10", true},
                                           PlatformCase{"win31", false}),
                         [](const ::testing::TestParamInfo<PlatformCase>& info) {
                             return std::string(info.param.version);
                         });

TEST(ControllerFirstSettingsKept, AProfileWithTheScrollKeyIsLeftAsItIs)
{
    ASSERT_TRUE(NoControllerRunning());
    WineVersion version("nt40");
    ASSERT_TRUE(version.ok());
    const std::string prefix = ROLVIK_KEY_SCROLL_PREFIX;
    // What the profile holds under "Class\Scroll" before the start.
    struct Case {
        const char* what;
        std::vector<std::string> off;
    } cases[] = {
        {"an empty key: every class switched on again", {}},
        {"Edit switched back on, ListBox still off", {"ListBox"}},
        {"only a class of the user's", {"SomeApp"}},
    };
    for (const Case& c : cases) {
        FreshProfile profile;
        ASSERT_EQ(0, RegSetValueA(HKEY_CURRENT_USER, ROLVIK_REG_ROOT "\\Class\\Pan\\Edit", REG_SZ, "FALSE", 6));
        HKEY hk;
        ASSERT_EQ(0, RegCreateKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_SCROLL_BASE, &hk));
        RegCloseKey(hk);
        for (const std::string& name : c.off)
            ASSERT_EQ(0, RegSetValueA(HKEY_CURRENT_USER, (prefix + name).c_str(), REG_SZ, "FALSE", 6));
        // Two starts in a row: neither stores anything.
        for (int start = 1; start <= 2; ++start) {
            Controller controller;
            ASSERT_TRUE(controller.Launch()) << c.what;
            EXPECT_EQ(Sorted(c.off), Sorted(SubkeysOf(ROLVIK_KEY_SCROLL_BASE))) << c.what << ", start " << start;
            for (const std::string& name : c.off)
                EXPECT_EQ(std::string("FALSE", 6), DefaultValueOf(prefix + name).bytes) << c.what << ": " << name;
            EXPECT_EQ(std::string("FALSE", 6), DefaultValueOf(ROLVIK_REG_ROOT "\\Class\\Pan\\Edit").bytes)
                << c.what << ": the pan switch";
            EXPECT_TRUE(controller.Close()) << c.what;
        }
    }
}

TEST(ControllerFirstSettingsKept, RefusedStoresAreSilentAndTheStartGoesOn)
{
    ASSERT_TRUE(NoControllerRunning());
    FreshProfile profile;
    WineVersion version("nt40");
    ASSERT_TRUE(version.ok());
    // A volatile "Class" key refuses the ordinary subkeys that every store
    // would create below it (Wine: error 1021).
    HKEY hk;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, ROLVIK_REG_ROOT "\\Class", 0, NULL, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, NULL, &hk, NULL));
    RegCloseKey(hk);
    ASSERT_NE(0, RegSetValueA(HKEY_CURRENT_USER, ROLVIK_KEY_SCROLL_PREFIX "Probe", REG_SZ, "FALSE", 6))
        << "the refusal cannot be staged";

    Controller controller;
    ASSERT_TRUE(controller.Launch());
    PumpFor(300);
    EXPECT_TRUE(TopWindowsOf(controller.Pid(), "#32770", true).empty()) << "a refused store showed a message";
    EXPECT_FALSE(KeyExists(ROLVIK_KEY_SCROLL_BASE));
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0));
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_CALLWNDPROC, 0));
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

TEST(ControllerShutdown, CloseCommandEndsWithZeroAndRemovesHooksAndIcon)
{
    ASSERT_TRUE(NoControllerRunning());
    WineVersion version("nt40");  // both hooks
    int iconsBefore = CountTrayIcons();
    Controller controller;
    ASSERT_TRUE(controller.Launch());
    HWND hwnd = controller.hwnd();
    ASSERT_EQ(iconsBefore + 1, WaitTrayIcons(iconsBefore + 1));
    ASSERT_EQ(WITNESS_BASE | (ThreadHooks() ? 0 : WITNESS_CALLWNDPROC) | WITNESS_GETMESSAGE, Witness())
        << "with the controller running both hooks reach a new process";

    // The pop-up menu delivers Close as WM_COMMAND.
    PostMessageA(hwnd, WM_COMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(controller.WaitExit()) << "Close did not end the controller";
    EXPECT_EQ(0u, controller.ExitCode());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE));

    // Wine keeps a global hook alive after its process has ended; only the
    // controller's own removal takes it away.
    EXPECT_EQ(WITNESS_BASE, Witness()) << "a hook is still installed after Close";
    EXPECT_EQ(iconsBefore, WaitTrayIcons(iconsBefore)) << "the tray icon outlived the controller";
}

// A folder of this process's own, removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag)
    {
        char temp[MAX_PATH] = {0};
        GetTempPathA(sizeof temp, temp);
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%sRolvik%s%lu\\", temp, tag, (unsigned long)GetCurrentProcessId());
        path_ = path;
        CreateDirectoryA(path_.c_str(), NULL);
    }
    ~ScratchFolder()
    {
        for (const std::string& f : files_)
            DeleteFileA(f.c_str());
        RemoveDirectoryA(path_.c_str());
    }
    bool Copy(const std::string& from, const char* name)
    {
        std::string to = path_ + name;
        files_.push_back(to);
        return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// PATH for the processes started in the scope.
class PathPrefix {
public:
    explicit PathPrefix(const std::string& dir)
    {
        char old[8192] = {0};
        had_ = GetEnvironmentVariableA("PATH", old, sizeof old) > 0;
        old_ = old;
        SetEnvironmentVariableA("PATH", (dir + ";" + old_).c_str());
    }
    ~PathPrefix() { SetEnvironmentVariableA("PATH", had_ ? old_.c_str() : NULL); }

private:
    bool had_;
    std::string old_;
};

// The program alone in its folder. Without a stand-in the loader itself
// would refuse a program bound at load time; with a good RolvikD.dll in the
// current directory and first on PATH, a load by name would find that one.
class ControllerMissingLibrary : public ::testing::TestWithParam<bool> {};

TEST_P(ControllerMissingLibrary, ShowsItsMessageOnceAndEndsWithZero)
{
    const bool fStandIn = GetParam();
    ASSERT_TRUE(NoControllerRunning());
    ScratchFolder alone("Alone"), elsewhere("StandIn");
    ASSERT_TRUE(alone.Copy(RolvikExe(), "Rolvik.exe"));
    std::string cwd = alone.path();
    std::unique_ptr<PathPrefix> path;
    if (fStandIn) {
        ASSERT_TRUE(elsewhere.Copy(BinDir() + "RolvikD.dll", "RolvikD.dll"));
        path.reset(new PathPrefix(elsewhere.path()));
        cwd = elsewhere.path();
    }

    Child controller;
    ASSERT_TRUE(controller.Start(alone.path() + "Rolvik.exe", "", cwd.c_str()));
    HWND box = NULL;
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::vector<HWND> boxes = TopWindowsOf(controller.Pid(), "#32770", true);
            box = boxes.empty() ? NULL : boxes[0];
            return box != NULL || !controller.Running();
        },
        START_TIMEOUT_MS));
    ASSERT_NE(nullptr, box) << "no message box; exit code " << controller.ExitCode()
                            << (controller.Running() ? " (still running)" : "");

    EXPECT_EQ(std::string(TEXT_APP_CAPTION), TextOf(box)) << "caption";
    std::vector<std::string> texts, buttons;
    bool fIcon = false;
    for (HWND h : ChildrenOf(box)) {
        std::string cls = ClassOf(h);
        LONG style = GetWindowLongA(h, GWL_STYLE);
        if (cls == "Button")
            buttons.push_back(TextOf(h));
        else if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON)
            fIcon = fIcon || SendMessageA(h, STM_GETICON, 0, 0) != 0;
        else if (cls == "Static" && !TextOf(h).empty())
            texts.push_back(TextOf(h));
    }
    ASSERT_EQ(1u, texts.size()) << "text controls of the box";
    EXPECT_EQ(std::string(TEXT_LOAD_FAILED), texts[0]);
    ASSERT_EQ(1u, buttons.size()) << "a single OK button";
    EXPECT_EQ("OK", buttons[0]);
    EXPECT_TRUE(fIcon) << "the box carries an icon";
    // The window exists before the library is loaded.
    EXPECT_NE(nullptr, FindControllerOf(controller.Pid()));

    // Dismissed, it does not come back; the program ends with 0.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    int boxesSeen = 1;
    bool ended = PumpUntil(
        [&] {
            for (HWND h : TopWindowsOf(controller.Pid(), "#32770", true))
                if (h != box)
                    ++boxesSeen;
            return !controller.Running();
        },
        EXIT_TIMEOUT_MS);
    ASSERT_TRUE(ended) << "still running after the message was dismissed";
    EXPECT_EQ(1, boxesSeen) << "message boxes shown";
    EXPECT_EQ(0u, controller.ExitCode());
}

INSTANTIATE_TEST_SUITE_P(StandIn, ControllerMissingLibrary, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InCurrentDirectoryAndOnPath" : "Nowhere");
                         });

TEST(ControllerTray, RestartedShellGetsTheIconAgain)
{
    ASSERT_TRUE(NoControllerRunning());
    Controller controller;
    ASSERT_TRUE(controller.Launch());
    // The hook thread may go idle before the main thread has added the icon.
    ASSERT_TRUE(PumpUntil([&] { return TrayHasIcon(controller.hwnd(), TRAY_ICON_ID); }, UI_TIMEOUT_MS));
    int icons = CountTrayIcons();
    ASSERT_GE(icons, 1);

    // What a restarted shell has: no icon of ours.
    NOTIFYICONDATAA nid;
    std::memset(&nid, 0, sizeof nid);
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = controller.hwnd();
    nid.uID = TRAY_ICON_ID;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    ASSERT_FALSE(TrayHasIcon(controller.hwnd(), TRAY_ICON_ID));
    EXPECT_EQ(icons - 1, WaitTrayIcons(icons - 1));

    // The shell announces itself to every top-level window.
    bool ok = false;
    Ask(controller.hwnd(), RegisterWindowMessageA("TaskbarCreated"), 0, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(TrayHasIcon(controller.hwnd(), TRAY_ICON_ID)) << "the icon was not added again";
    EXPECT_EQ(icons, WaitTrayIcons(icons)) << "one icon again, not two";

    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
    EXPECT_FALSE(TrayHasIcon(controller.hwnd(), TRAY_ICON_ID));
}

TEST(ControllerTray, IconCarriesItsTip)
{
    ASSERT_TRUE(NoControllerRunning());
    int icons = CountTrayIcons();
    Controller controller;
    ASSERT_TRUE(controller.Launch());
    ASSERT_EQ(icons + 1, WaitTrayIcons(icons + 1));

    // The tips live in tooltip windows of the process that shows the icons.
    HWND tray = FindWindowA("__winex11_standalone_tray", NULL);
    if (tray == NULL)
        tray = FindWindowA("__winex11_tray_icon", NULL);
    ASSERT_NE(nullptr, tray);
    std::vector<HWND> tooltips;
    PumpUntil([&] { return !(tooltips = TopWindowsOf(ProcessOf(tray), "tooltips_class32")).empty(); }, UI_TIMEOUT_MS);
    ASSERT_FALSE(tooltips.empty()) << "no tooltip window in the tray's process";
    std::string tips;
    for (HWND tooltip : tooltips) {
        Inspector inspector;
        ASSERT_TRUE(inspector.Attach(GetWindowThreadProcessId(tooltip, NULL)));
        tips += inspector.Question(tooltip, INSPECT_MSG_TIPS);
    }
    EXPECT_NE(std::string::npos, tips.find(std::string("tip ") + TEXT_TRAY_TIP + "\n")) << "tips seen: " << tips;

    EXPECT_TRUE(controller.Close());
}

// A notification area that refuses every icon: a window of the shell tray's
// class, found before the real one (new windows go to the top), answering
// the shell's WM_COPYDATA with FALSE.
class RefusingTray {
public:
    RefusingTray()
    {
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "Shell_TrayWnd";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
        Asked() = 0;
    }
    ~RefusingTray()
    {
        if (hwnd_)
            DestroyWindow(hwnd_);
        UnregisterClassA("Shell_TrayWnd", GetModuleHandleA(NULL));
    }
    bool ok() const { return hwnd_ != NULL && FindWindowA("Shell_TrayWnd", NULL) == hwnd_; }
    static int& Asked()
    {
        static int n;
        return n;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == WM_COPYDATA) {
            ++Asked();
            return FALSE;
        }
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    }
    HWND hwnd_ = NULL;
};

TEST(ControllerMinimized, RefusedIconLeavesAMinimizedWindowThatStaysMinimized)
{
    ASSERT_TRUE(NoControllerRunning());
    RefusingTray tray;
    if (!tray.ok())
        GTEST_SKIP() << "the shell's own tray window is found first; the refusal cannot be staged";
    Controller controller;
    ASSERT_TRUE(controller.Launch());
    HWND hwnd = controller.hwnd();
    // Its start answers sent messages while it waits for its threads, so
    // Launch may return before the icon is asked for.
    PumpUntil([] { return RefusingTray::Asked() >= 1; }, START_TIMEOUT_MS);
    ASSERT_GE(RefusingTray::Asked(), 1) << "the controller's icon did not reach the refusing tray";
    // The refusal's answer may still be on its way: on 64-bit Windows the
    // controller's hook thread waits for messages, which makes the process
    // "idle" for Launch, before its window's thread is done starting.
    // (Minimizing sets the style before the window is shown: both.)
    PumpUntil([hwnd] { return IsIconic(hwnd) && IsWindowVisible(hwnd); }, START_TIMEOUT_MS);

    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsIconic(hwnd)) << "shown minimized";

    // Its own window menu is the command menu, with every standard item but Restore.
    Inspector inspector;
    ASSERT_TRUE(inspector.Attach(controller.tid()));
    std::vector<MenuItem> items = ParseMenu(inspector.Question(hwnd, INSPECT_MSG_SYSTEM_MENU));
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(unsigned(IDD_ADJUST), items[0].id);
    EXPECT_EQ(unsigned(IDD_LAUNCHSETTINGS), items[1].id);
    EXPECT_EQ(unsigned(IDD_ABOUT), items[2].id);
    std::vector<unsigned> standard;
    for (size_t i = 3; i < items.size(); ++i)
        standard.push_back(items[i].id);
    for (unsigned kept : {SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
        EXPECT_NE(standard.end(), std::find(standard.begin(), standard.end(), kept)) << "command " << std::hex << kept;
    EXPECT_EQ(standard.end(), std::find(standard.begin(), standard.end(), unsigned(SC_RESTORE)));

    // A request to restore it leaves it minimized.
    Ask(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpFor(300);
    EXPECT_TRUE(IsIconic(hwnd)) << "after SC_RESTORE";
    ShowWindow(hwnd, SW_RESTORE);
    PumpFor(300);
    EXPECT_TRUE(IsIconic(hwnd)) << "after ShowWindow SW_RESTORE";

    inspector.Detach();
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

}  // namespace
