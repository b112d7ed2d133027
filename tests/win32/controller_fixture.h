// Running the real Rolvik.exe from a Win32 test: starting and ending it by its
// process, finding its windows, the Windows version it sees, the tray, and
// questions answered inside its own thread by controller_witness.dll.
#ifndef ROLVIK_TESTS_CONTROLLER_FIXTURE_H
#define ROLVIK_TESTS_CONTROLLER_FIXTURE_H

#include <windows.h>
#include <shellapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_witness.h"
#include "serve_logic.h"
#include "protocol.h"
#include "wheel_aware_classes.h"

namespace ctl {

enum { START_TIMEOUT_MS = 15000, EXIT_TIMEOUT_MS = 10000, SEND_TIMEOUT_MS = 5000, UI_TIMEOUT_MS = 5000 };

// The folder of this test program (bin/, beside Rolvik.exe), with a backslash.
inline std::string BinDir()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof path);
    char* slash = std::strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    return path;
}

inline std::string RolvikExe()
{
    return BinDir() + "Rolvik.exe";
}

// Handles this thread's messages while waiting, so that nothing sent to it
// meanwhile is held up. Returns whether done() became true in time.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

inline void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

inline bool WaitProcess(HANDLE hProcess, DWORD timeoutMs)
{
    return PumpUntil([hProcess] { return WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

// SendMessageTimeoutA; *ok tells whether the window answered.
inline LRESULT Ask(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool* ok = nullptr)
{
    DWORD_PTR result = 0;
    LRESULT sent = SendMessageTimeoutA(hwnd, uMsg, wParam, lParam, SMTO_NORMAL, SEND_TIMEOUT_MS, &result);
    if (ok)
        *ok = sent != 0;
    return static_cast<LRESULT>(result);
}

// A shown pop-up of a class of the test's own, the class registered on first
// use (a second registration fails harmlessly).
inline HWND ShowTestWindow(const char* cls, WNDPROC proc, const char* title, int x, int y, int w, int h)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    return CreateWindowExA(0, cls, title, WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL, wc.hInstance, NULL);
}

inline std::string ClassOf(HWND hwnd)
{
    char cls[256] = {0};
    GetClassNameA(hwnd, cls, sizeof cls);
    return cls;
}

inline std::string TextOf(HWND hwnd)
{
    char text[TEXT_LIMIT] = {0};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

inline DWORD ProcessOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Top-level windows of a process, optionally of one class and visible only.
struct WindowSearch {
    DWORD pid;
    const char* cls;
    bool fVisibleOnly;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lParam)
{
    WindowSearch* s = reinterpret_cast<WindowSearch*>(lParam);
    if (ProcessOf(hwnd) == s->pid && (!s->cls || ClassOf(hwnd) == s->cls) && (!s->fVisibleOnly || IsWindowVisible(hwnd)))
        s->found.push_back(hwnd);
    return TRUE;
}

inline std::vector<HWND> TopWindowsOf(DWORD pid, const char* cls = nullptr, bool fVisibleOnly = false)
{
    WindowSearch s = {pid, cls, fVisibleOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

inline std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> found;
    for (HWND h = GetWindow(parent, GW_CHILD); h != NULL; h = GetWindow(h, GW_HWNDNEXT))
        found.push_back(h);
    return found;
}

// The Windows version that Wine reports to processes started from now on
// (HKCU\Software\Wine, value Version); the previous setting comes back at
// the end of the scope.
class WineVersion {
public:
    explicit WineVersion(const char* version)
    {
        HKEY hk;
        if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Wine", &hk) != ERROR_SUCCESS)
            return;
        DWORD type = 0, cb = sizeof old_;
        had_ = RegQueryValueExA(hk, "Version", NULL, &type, reinterpret_cast<BYTE*>(old_), &cb) == ERROR_SUCCESS &&
               type == REG_SZ;
        ok_ = RegSetValueExA(hk, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                             static_cast<DWORD>(std::strlen(version) + 1)) == ERROR_SUCCESS;
        RegCloseKey(hk);
    }
    ~WineVersion()
    {
        HKEY hk;
        if (!ok_ || RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Wine", &hk) != ERROR_SUCCESS)
            return;
        if (had_)
            RegSetValueExA(hk, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_),
                           static_cast<DWORD>(std::strlen(old_) + 1));
        else
            RegDeleteValueA(hk, "Version");
        RegCloseKey(hk);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool had_ = false;
    char old_[64] = {0};
};

// A process started by the test and ended by it, by its handle.
class Child {
public:
    ~Child() { Kill(); }

    bool Start(const std::string& exe, const std::string& args = "", const char* cwd = nullptr)
    {
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        STARTUPINFOA si;
        std::memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, cwd, &si, &pi_))
            return false;
        return true;
    }
    bool Running() const { return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitExit(DWORD timeoutMs = EXIT_TIMEOUT_MS) const { return pi_.hProcess && WaitProcess(pi_.hProcess, timeoutMs); }
    DWORD ExitCode() const
    {
        DWORD code = 0xDEADBEEF;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    DWORD Pid() const { return pi_.dwProcessId; }
    HANDLE Handle() const { return pi_.hProcess; }
    // Ends the process if it still runs; true when it had to be ended.
    bool Kill()
    {
        bool killed = false;
        if (pi_.hProcess) {
            if (Running()) {
                TerminateProcess(pi_.hProcess, 0xDEAD);
                WaitForSingleObject(pi_.hProcess, EXIT_TIMEOUT_MS);
                killed = true;
            }
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        std::memset(&pi_, 0, sizeof pi_);
        return killed;
    }

private:
    PROCESS_INFORMATION pi_ = {};
};

// --- the settings key ---------------------------------------------------------
inline bool KeyExists(const char* path)
{
    HKEY hk;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path, &hk) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hk);
    return true;
}

// Names of the direct subkeys of an HKCU key (none when it is absent).
inline std::vector<std::string> SubkeysOf(const char* path)
{
    std::vector<std::string> names;
    HKEY hk;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path, &hk) != ERROR_SUCCESS)
        return names;
    char name[MAX_PATH];
    for (DWORD i = 0; RegEnumKeyA(hk, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(hk);
    return names;
}

// An HKCU key with everything below it (RegDeleteKeyA refuses a key with
// subkeys).
inline void DeleteKeyTree(const std::string& path)
{
    for (const std::string& sub : SubkeysOf(path.c_str()))
        DeleteKeyTree(path + "\\" + sub);
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

// A start on a profile without scroll switches stores the first settings
// (the off switches of the platform's wheel-aware classes). What a start
// made of them is removed again, so that no case leaves keys behind; keys
// that were there before stay.
class FirstSettingsTrail {
public:
    FirstSettingsTrail()
    {
        for (size_t i = 0; i < kChainLength; ++i)
            fAbsent_[i] = !KeyExists(kChain[i]);
    }
    ~FirstSettingsTrail()
    {
        if (fAbsent_[kChainLength - 1]) {
            ClassList classes = WheelAwareClasses();
            for (size_t i = 0; i < classes.count; ++i)
                RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(ROLVIK_KEY_SCROLL_PREFIX) + classes.names[i]).c_str());
        }
        // Deepest first; a key that still holds others stays.
        for (size_t i = kChainLength; i-- > 0;)
            if (fAbsent_[i])
                RegDeleteKeyA(HKEY_CURRENT_USER, kChain[i]);
    }

private:
    static constexpr size_t kChainLength = 4;
    static constexpr const char* kChain[kChainLength] = {"SOFTWARE\\Quarnel", ROLVIK_REG_ROOT,
                                                         ROLVIK_REG_ROOT "\\Class", ROLVIK_KEY_SCROLL_BASE};
    bool fAbsent_[kChainLength];
};

inline HWND FindControllerOf(DWORD pid)
{
    std::vector<HWND> found = TopWindowsOf(pid, ROLVIK_CONTROLLER_CLASS);
    for (HWND h : found)
        if (TextOf(h) == ROLVIK_CONTROLLER_TITLE)
            return h;
    return NULL;
}

// Rolvik.exe, started and waited for until its window exists.
class Controller : public Child {
public:
    // A controller killed keeps its hooks alive under Wine: end it the
    // regular way first, even when a test stopped half-way.
    ~Controller()
    {
        if (hwnd_ && Running())
            Close();
        Kill();
        trail_.reset();
    }

    bool Launch(const std::string& exe = RolvikExe(), const char* cwd = nullptr)
    {
        if (!trail_)
            trail_.reset(new FirstSettingsTrail);
        if (!Start(exe, "", cwd))
            return false;
        PumpUntil([this] { return (hwnd_ = FindControllerOf(Pid())) != NULL || !Running(); }, START_TIMEOUT_MS);
        if (hwnd_ == NULL)
            return false;
        // The hooks, the menu and the tray icon come after the window. Sent
        // messages are answered inside the start-up already (while it waits
        // for the shell), so wait until the process first waits for input,
        // which is in its message loop (on 64-bit Windows its hook thread
        // may be first: a case that looks at the tray's outcome waits for it).
        HANDLE hProcess = Handle();
        PumpUntil([hProcess] { return WaitForInputIdle(hProcess, 0) == 0; }, START_TIMEOUT_MS);
        // The window's marker says when the start-up is over (its waits
        // answer sent messages before that).
        HWND hwnd = hwnd_;
        PumpUntil([this, hwnd] { return StartupOver(hwnd) || !Running(); }, START_TIMEOUT_MS);
        bool ok = false;
        Ask(hwnd_, WM_NULL, 0, 0, &ok);
        tid_ = GetWindowThreadProcessId(hwnd_, NULL);
        return ok;
    }
    HWND hwnd() const { return hwnd_; }
    DWORD tid() const { return tid_; }

    // The marker that the controller's window shows once its start-up is
    // over, read from here as the library reads it.
    static bool StartupOver(HWND hwnd)
    {
        uint32_t marker = static_cast<uint32_t>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        return IsServingMarker(marker) && (marker & SERVING_READY) != 0;
    }

    // Close from the command menu's path; true when it ended by itself.
    bool Close()
    {
        PostMessageA(hwnd_, WM_COMMAND, SC_CLOSE, 0);
        return WaitExit();
    }

private:
    HWND hwnd_ = NULL;
    DWORD tid_ = 0;
    std::unique_ptr<FirstSettingsTrail> trail_;
};

// Answers from inside another thread through controller_witness.dll.
class Inspector {
public:
    ~Inspector() { Detach(); }

    bool Attach(DWORD tid)
    {
        hmod_ = LoadLibraryA((BinDir() + INSPECT_DLL).c_str());
        if (!hmod_)
            return false;
        HOOKPROC proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hmod_, INSPECT_HOOK_PROC)));
        hhk_ = proc ? SetWindowsHookExA(WH_CALLWNDPROC, proc, hmod_, tid) : NULL;
        if (!hhk_)
            return false;
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = ReplyProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "RolvikInspectReply";
        RegisterClassA(&wc);
        hwndReply_ = CreateWindowA("RolvikInspectReply", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
        return hwndReply_ != NULL;
    }

    void Detach()
    {
        if (hhk_)
            UnhookWindowsHookEx(hhk_);
        if (hwndReply_)
            DestroyWindow(hwndReply_);
        hhk_ = NULL;
        hwndReply_ = NULL;
    }

    // The question goes to a window of the hooked thread; empty when no
    // answer came.
    std::string Question(HWND target, const char* question, LPARAM arg = 0)
    {
        Answer().clear();
        Answered() = false;
        bool ok = false;
        Ask(target, RegisterWindowMessageA(question), reinterpret_cast<WPARAM>(hwndReply_), arg, &ok);
        PumpUntil([] { return Answered(); }, SEND_TIMEOUT_MS);
        return Answer();
    }

private:
    static std::string& Answer()
    {
        static std::string s;
        return s;
    }
    static bool& Answered()
    {
        static bool f;
        return f;
    }
    static LRESULT CALLBACK ReplyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == WM_COPYDATA) {
            const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (cds->dwData == INSPECT_REPLY_MAGIC) {
                Answer().assign(static_cast<const char*>(cds->lpData), cds->cbData);
                Answered() = true;
                return TRUE;
            }
        }
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    }

    HMODULE hmod_ = NULL;
    HHOOK hhk_ = NULL;
    HWND hwndReply_ = NULL;
};

// A menu item as the inspector lists it.
struct MenuItem {
    unsigned id;
    unsigned state;
    std::string text;
};

inline std::vector<MenuItem> ParseMenu(const std::string& answer)
{
    std::vector<MenuItem> items;
    size_t pos = 0;
    while (pos < answer.size()) {
        size_t end = answer.find('\n', pos);
        if (end == std::string::npos)
            end = answer.size();
        std::string line = answer.substr(pos, end - pos);
        pos = end + 1;
        unsigned id = 0, state = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "item %u %x %n", &id, &state, &used) >= 2 && used > 0)
            items.push_back({id, state, line.substr(used)});
        else if (std::sscanf(line.c_str(), "item %u %x", &id, &state) == 2)
            items.push_back({id, state, ""});
    }
    return items;
}

// Tray icons as Wine's X11 driver shows them: windows of one class, children
// of its own tray window when the X server has no tray manager (the window
// exists only while there are icons), top-level when they are docked.
inline BOOL CALLBACK CountIconWindow(HWND hwnd, LPARAM lParam)
{
    if (ClassOf(hwnd) == "__winex11_tray_icon")
        ++*reinterpret_cast<int*>(lParam);
    return TRUE;
}

inline int CountTrayIcons()
{
    int n = 0;
    EnumWindows(CountIconWindow, reinterpret_cast<LPARAM>(&n));
    HWND tray = FindWindowA("__winex11_standalone_tray", NULL);
    if (tray)
        EnumChildWindows(tray, CountIconWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

// The shell shows an added icon a little later: the count once it is n, or
// the last count seen.
inline int WaitTrayIcons(int n)
{
    int seen = -1;
    PumpUntil([&] { return (seen = CountTrayIcons()) == n; }, UI_TIMEOUT_MS);
    return seen;
}

// Whether the shell holds an icon for (hwnd, id): changing nothing in it
// succeeds exactly then.
inline bool TrayHasIcon(HWND hwnd, UINT id)
{
    NOTIFYICONDATAA nid;
    std::memset(&nid, 0, sizeof nid);
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = hwnd;
    nid.uID = id;
    nid.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

// Fails the test at once when a controller from elsewhere is running: every
// answer would come from it.
inline ::testing::AssertionResult NoControllerRunning()
{
    HWND h = FindWindowA(NULL, ROLVIK_CONTROLLER_TITLE);
    if (h == NULL)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a window titled Rolvik already exists (process " << ProcessOf(h) << ")";
}

}  // namespace ctl

#endif
