// Bad input reaching the hook library inside an application: every registry
// value it reads with every type, empty, unterminated, at and beyond its
// buffer; class names and titles of the greatest length with every byte
// value; lines-per-notch extremes; windows reaching outside every monitor.
// GetMsgProc runs as a hook of this thread only, over a window of this
// thread under the pointer, so each notch's requests are counted here. Its
// registry calls are watched through its import table: it may open only the
// keys of its settings and the system's wheel setting, and only for reading.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "import_patch.h"
#include "protocol.h"

namespace {

// The tests change this key under HKEY_CURRENT_USER, and KeyAllowed accepts the same name, so the
// two must stay in step.
const char kDesktopKey[] = "Control Panel\\Desktop";
const char kClass[] = "RolvikReliableTarget";

// --- the window and the counts ---------------------------------------------
struct Counts {
    // The counters see only what reaches TargetProc. A WM_VSCROLL whose wParam is none of the
    // three known codes goes to other, which the wheel value test expects to stay 0.
    int lineDown = 0, pageDown = 0, ends = 0, moves = 0, other = 0, lbuttons = 0;
    LPARAM lastMove = 0;
};
// Global because a window procedure gets no pointer to the fixture. It is cleared just before each
// posted message, after the queue has been pumped, so leftovers of the last case do not count.
Counts g_counts;
// Set when the wheel message is dispatched, which ends the loop in Notch. Since the hook runs
// earlier, when the message is retrieved, its requests must have reached TargetProc by then to be
// counted.
bool g_wheelSeen;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_VSCROLL:
        // The whole wParam is compared, so a line request with anything in its high word would
        // count as other.
        if (wParam == SB_LINEDOWN)
            ++g_counts.lineDown;
        else if (wParam == SB_PAGEDOWN)
            ++g_counts.pageDown;
        else if (wParam == SB_ENDSCROLL)
            ++g_counts.ends;
        else
            ++g_counts.other;
        return 0;
    case WM_MOUSEMOVE:
        ++g_counts.moves;
        g_counts.lastMove = lParam;
        break;
    case WM_MOUSEWHEEL:
        g_wheelSeen = true;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The class has CS_DBLCLKS, so the second press of a quick pair comes as WM_LBUTTONDBLCLK
        // instead of WM_LBUTTONDOWN. Counting both messages makes one double click two presses.
        ++g_counts.lbuttons;
        break;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

// --- registry calls of the library, through its import table ----------------
std::vector<std::string> g_keysOpened;
typedef LONG(WINAPI* RegOpenKeyExAFn)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
// The genuine function, as PatchImport handed it back. WatchOpenKeyEx calls it unchecked, so SetUp
// stops if it is null.
RegOpenKeyExAFn g_realOpen;

// Takes the place of RegOpenKeyExA in the hook library's import table, so signature and calling
// convention must match exactly. It notes the key and passes the call on unchanged; the opens
// ScopedValue makes go through the test program's own imports and are not noted.
LONG WINAPI WatchOpenKeyEx(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result)
{
    // Only the predefined handle itself counts as HKCU. A key opened relative to another handle is
    // noted as OTHER and matches nothing in KeyAllowed.
    std::string what = hKey == HKEY_CURRENT_USER ? "HKCU\\" : "OTHER\\";
    what += subKey ? subKey : "(null)";
    if (sam & ~(KEY_QUERY_VALUE | KEY_READ))
        what += " (not for reading)";
    g_keysOpened.push_back(what);
    return g_realOpen(hKey, subKey, options, sam, result);
}

// The desktop and DoubleClick keys must match exactly, while the Scroll and Pan keys need only
// begin right, as a class name follows. rfind from position 0 is a plain "starts with". The
// comparison is case-sensitive, although the registry is not.
bool KeyAllowed(const std::string& key)
{
    const std::string root = std::string("HKCU\\") + ROLVIK_REG_ROOT + "\\";
    return key == std::string("HKCU\\") + kDesktopKey || key == root + "DoubleClick" ||
           key.rfind(root + "Class\\Scroll\\", 0) == 0 || key.rfind(root + "Class\\Pan\\", 0) == 0;
}

// --- registry values ----------------------------------------------------------
// A value of the prefix's registry set for the scope and put back after.
class ScopedValue {
public:
    // Keeps the two pointers, not copies, so the strings must outlive the object. A key or value
    // that does not exist leaves had_ false, and the destructor then deletes whatever the test
    // wrote.
    ScopedValue(const char* key, const char* name) : key_(key), name_(name)
    {
        HKEY hk;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &hk) == ERROR_SUCCESS) {
            old_.resize(65536);
            DWORD cb = (DWORD)old_.size();
            had_ = RegQueryValueExA(hk, name, NULL, &oldType_, old_.data(), &cb) == ERROR_SUCCESS;
            // Cut to the byte count the query reported, so that restoring writes the old value at
            // its true length, with its terminator or without one.
            old_.resize(had_ ? cb : 0);
            RegCloseKey(hk);
        }
    }
    ~ScopedValue()
    {
        if (had_)
            Set(oldType_, old_);
        else
            Delete();
    }
    // Creates the key if it is missing, so a case can run on a fresh registry. The key outlives
    // the object; only the value is put back.
    bool Set(DWORD type, const std::vector<BYTE>& data)
    {
        HKEY hk;
        if (RegCreateKeyA(HKEY_CURRENT_USER, key_, &hk) != ERROR_SUCCESS)
            return false;
        // Empty data stores a value that exists with zero bytes, which is a different case from
        // Delete: the wheel test expects 0 lines for the first and the default 3 for the second.
        LONG rc = RegSetValueExA(hk, name_, 0, type, data.empty() ? NULL : data.data(), (DWORD)data.size());
        RegCloseKey(hk);
        return rc == ERROR_SUCCESS;
    }
    void Delete()
    {
        HKEY hk;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_SET_VALUE, &hk) == ERROR_SUCCESS) {
            RegDeleteValueA(hk, name_);
            RegCloseKey(hk);
        }
    }

private:
    const char* key_;
    const char* name_;
    bool had_ = false;
    DWORD oldType_ = 0;
    std::vector<BYTE> old_;
};

// The bytes as they are, with no terminator added and zeros inside kept: Bytes("7") is one byte,
// while Sz("7") is two.
std::vector<BYTE> Bytes(const std::string& s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}
std::vector<BYTE> Sz(const std::string& s)
{
    std::vector<BYTE> b = Bytes(s);
    b.push_back(0);
    return b;
}

// --- the fixture ----------------------------------------------------------------
class HookInput : public ::testing::Test {
protected:
    // The order matters: the import is patched before the hook is set, so that no registry call
    // made from the hook goes unwatched, and the pointer moves onto the window last, when
    // everything is in place.
    void SetUp() override
    {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(NULL, path, sizeof path);
        // Cuts the program's path back to its last backslash, which stays, so the library is
        // loaded from the test program's own folder.
        while (n > 0 && path[n - 1] != '\\')
            --n;
        path[n] = 0;
        lstrcatA(path, "RolvikD.dll");
        hmod_ = LoadLibraryA(path);
        ASSERT_NE(nullptr, hmod_) << path;
        g_realOpen = reinterpret_cast<RegOpenKeyExAFn>(
            PatchImport(hmod_, "advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(WatchOpenKeyEx)));
        ASSERT_NE(nullptr, g_realOpen) << "RolvikD imports RegOpenKeyExA";
        g_keysOpened.clear();

        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.lpszClassName = kClass;
        // The result is not checked because the class stays registered from one test to the next
        // and a repeated registration fails. If no class existed, MakeWindow would fail and the
        // assertion after it would tell.
        RegisterClassA(&wc);
        hwnd_ = MakeWindow(kClass, "reliable", 100, 100, 300, 200);
        ASSERT_NE(nullptr, hwnd_);
        auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(hmod_, "GetMsgProc"));
        hhk_ = SetWindowsHookExA(WH_GETMESSAGE, proc, hmod_, GetCurrentThreadId());
        ASSERT_NE(nullptr, hhk_);
        Over(hwnd_);
    }
    // GoogleTest calls this even when an assertion in SetUp failed, hence the null checks. The
    // hook goes before the library that holds its procedure.
    void TearDown() override
    {
        if (hhk_)
            UnhookWindowsHookEx(hhk_);
        for (HWND h : windows_)
            DestroyWindow(h);
        // The test body's ScopedValue objects are already destroyed here, so the value is restored
        // or gone before the key made for this class is removed.
        RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(ROLVIK_KEY_SCROLL_PREFIX) + kClass).c_str());
        // Each test of the fixture thus also checks which keys the library opened while it ran.
        for (const std::string& k : g_keysOpened)
            EXPECT_TRUE(KeyAllowed(k)) << "the hook library opened " << k;
        if (hmod_)
            FreeLibrary(hmod_);
    }

    HWND MakeWindow(const char* cls, const char* title, int x, int y, int w, int h)
    {
        // A popup without border or caption has a client area as large as the window, so positions
        // inside it can be worked out from x, y, w and h alone.
        HWND hwnd = CreateWindowExA(0, cls, title, WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL,
                                    GetModuleHandleA(NULL), NULL);
        // TearDown destroys what is listed here. A test that destroys its window itself must also
        // take it off with pop_back, which works only while that window is the newest.
        if (hwnd)
            windows_.push_back(hwnd);
        return hwnd;
    }

    // The pointer onto the window's middle, the window active with the focus.
    void Over(HWND hwnd)
    {
        RECT r;
        GetWindowRect(hwnd, &r);
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Pump(100);
    }

    // Retrieving messages here is what runs the hook. The unsigned tick difference stays right
    // when GetTickCount wraps, and the wait of at most 10 ms keeps the loop from spinning.
    void Pump(DWORD ms)
    {
        DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < ms) {
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        }
    }

    // One notch down posted to the window, retrieved through the hook.
    Counts Notch(HWND hwnd, LPARAM lParam = MAKELPARAM(200, 150))
    {
        // Lets messages from moving the pointer or activating the window arrive before the
        // counters are cleared; a late mouse move would otherwise be taken for the closing one.
        Pump(20);
        g_counts = Counts();
        g_wheelSeen = false;
        // The high word holds the wheel delta: -120 is one notch toward the user. The position in
        // lParam is independent of the real pointer, which Over has put on the window's middle.
        PostMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), lParam);
        DWORD start = GetTickCount();
        MSG msg;
        while (!g_wheelSeen && GetTickCount() - start < 5000) {
            // One message at a time, so that g_wheelSeen is tested after each and nothing behind
            // the wheel message is dispatched into this count.
            if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            else
                MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        }
        EXPECT_TRUE(g_wheelSeen) << "the wheel message never arrived";
        return g_counts;
    }

    HMODULE hmod_ = nullptr;
    HHOOK hhk_ = nullptr;
    HWND hwnd_ = nullptr;
    std::vector<HWND> windows_;
};

// --- WheelScrollLines -------------------------------------------------------------
struct LinesCase {
    const char* what;
    // When false the value is deleted, and type and data are ignored.
    bool present;
    DWORD type;
    std::vector<BYTE> data;
    int lines;  // requests per notch; -1 one page
};

TEST_F(HookInput, WheelScrollLinesOfEveryTypeAndSize)
{
    ScopedValue value(kDesktopKey, "WheelScrollLines");
    // The long cases lie around 128 bytes: 126 zeros, "4" and a terminator make 128 and are read,
    // as are 127 zeros and "6" without one; 127 zeros, "8" and a terminator make 129 and give the
    // default 3. The telling digit stands last, so a text cut short would read as 0 and be
    // noticed.
    const std::vector<LinesCase> cases = {
        {"text 5", true, REG_SZ, Sz("5"), 5},
        {"text 7 without terminator", true, REG_SZ, Bytes("7"), 7},
        {"empty text", true, REG_SZ, Sz(""), 0},
        {"no bytes at all", true, REG_SZ, {}, 0},
        {"no value: the system's default", false, REG_SZ, {}, 3},
        {"DWORD 5: a byte 5 is no digit", true, REG_DWORD, {5, 0, 0, 0}, 0},
        {"binary digits, unterminated", true, REG_BINARY, Bytes("12"), 12},
        {"multi-string", true, REG_MULTI_SZ, Bytes(std::string("4\0\0", 3)), 4},
        {"expandable text", true, REG_EXPAND_SZ, Sz("%LINES%"), 0},
        {"blanks and words around", true, REG_SZ, Sz(" \t 9 lines"), 9},
        {"full-width digit (Shift-JIS)", true, REG_SZ, Sz("\x82\x52"), 0},
        {"minus one: page mode", true, REG_SZ, Sz("-1"), -1},
        {"4294967295: page mode", true, REG_SZ, Sz("4294967295"), -1},
        {"more digits than 32 bits", true, REG_SZ, Sz("99999999999999999999999999"), -1},
        {"a million: bounded to 100", true, REG_SZ, Sz("1000000"), 100},
        {"127 bytes and a terminator: fits", true, REG_SZ, Sz(std::string(126, '0') + "4"), 4},
        {"128 bytes unterminated: fits", true, REG_BINARY, Bytes(std::string(127, '0') + "6"), 6},
        {"129 bytes: too long, default", true, REG_SZ, Sz(std::string(127, '0') + "8"), 3},
        {"4096 bytes: too long, default", true, REG_SZ, Sz(std::string(4095, '1')), 3},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.present)
            ASSERT_TRUE(value.Set(c.type, c.data));
        else
            value.Delete();
        Counts got = Notch(hwnd_);
        int want = c.lines < 0 ? 0 : c.lines;
        EXPECT_EQ(want, got.lineDown);
        EXPECT_EQ(c.lines < 0 ? 1 : 0, got.pageDown);
        // One SB_ENDSCROLL is expected for each request: 5 lines give 5, a page gives 1, and 0
        // lines give none, though the closing mouse move still comes.
        EXPECT_EQ(want + (c.lines < 0 ? 1 : 0), got.ends);
        EXPECT_EQ(1, got.moves) << "the closing mouse move";
        EXPECT_EQ(0, got.other);
    }
}

// --- the class's scroll switch --------------------------------------------------
TEST_F(HookInput, ScrollSwitchValuesOfEveryTypeAndSize)
{
    ScopedValue lines(kDesktopKey, "WheelScrollLines");
    // A fixed 2 lines per notch tells a working class (2) from an excluded one (0), whatever the
    // user's own setting.
    ASSERT_TRUE(lines.Set(REG_SZ, Sz("2")));
    std::string key = std::string(ROLVIK_KEY_SCROLL_PREFIX) + kClass;
    // The empty name means the key's default value. key is declared first because ScopedValue
    // keeps a pointer into it.
    ScopedValue value(key.c_str(), "");
    struct SwitchCase {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        bool off;
    };
    // The zero after FALSE ends the text there, so in the padded cases only the size decides: 5 +
    // 1 + 1017 bytes and a terminator make 1024 and still switch scrolling off, while 1024 bytes
    // without a terminator, or 4097 with one, do not.
    const std::vector<SwitchCase> cases = {
        {"FALSE", REG_SZ, Sz("FALSE"), true},
        {"FALSE without terminator", REG_BINARY, Bytes("FALSE"), true},
        {"FALSE and a blank", REG_SZ, Sz("FALSE "), false},
        {"false", REG_SZ, Sz("false"), false},
        {"empty", REG_SZ, Sz(""), false},
        {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
        {"full-width FALSE (Shift-JIS)", REG_SZ, Sz("\x82\x65\x82\x60\x82\x6B\x82\x72\x82\x64"), false},
        {"FALSE, then padding to 1023 bytes and a terminator", REG_SZ, Sz(std::string("FALSE") + '\0' + std::string(1017, 'x')), true},
        {"1024 bytes unterminated, FALSE in front", REG_BINARY, Bytes(std::string("FALSE") + '\0' + std::string(1018, 'x')), false},
        {"FALSE in front of 4096 bytes", REG_SZ, Sz(std::string("FALSE") + '\0' + std::string(4090, 'x')), false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(value.Set(c.type, c.data));
        Counts got = Notch(hwnd_);
        EXPECT_EQ(c.off ? 0 : 2, got.lineDown);
        EXPECT_EQ(c.off ? 0 : 1, got.moves) << "an excluded delivery sends no closing move either";
    }
}

// --- class names and titles -------------------------------------------------------
// Every byte from 1 to 255 in class names of the greatest length (255), and in
// titles longer than the library's 1024-byte buffer.
TEST_F(HookInput, LongestClassNamesAndTitlesWithEveryByte)
{
    ScopedValue lines(kDesktopKey, "WheelScrollLines");
    ASSERT_TRUE(lines.Set(REG_SZ, Sz("1")));
    // Byte 0 is left out because it would end the name, which leaves exactly 255 bytes, the
    // longest class name allowed.
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    const std::string explorer = "\xB4\xB8\xBD\xCC\xDF\xDB\xB0\xD7";  // ｴｸｽﾌﾟﾛｰﾗ
    struct NameCase {
        const char* what;
        std::string cls, title;
        int lines;
    };
    // The titles are measured against a 1024-byte buffer with room for a terminator: 1015 + 8 =
    // 1023 bytes fit whole, while 1016 + 8 = 1024 lose the last byte of the name, so that window
    // scrolls. A case with 0 lines is an excluded window and gets no closing move either.
    const std::vector<NameCase> cases = {
        {"every byte in the class", every, "plain", 1},
        {"every byte, reversed", std::string(every.rbegin(), every.rend()), "plain", 1},
        {"Progman and every byte", ("Progman" + every).substr(0, 255), "plain", 0},
        {"every byte in a title of 4000 bytes", "RolvikRelA", (every + every + every + every + every + every +
                                                                every + every + every + every + every + every +
                                                                every + every + every + every).substr(0, 4000), 1},
        {"title of 1023 bytes ending in the explorer's name", "RolvikRelB", std::string(1015, 'p') + explorer, 0},
        {"title of 1024 bytes ending in it: cut, not seen", "RolvikRelC", std::string(1016, 'p') + explorer, 1},
        {"title of 5000 bytes beginning with it", "RolvikRelD", explorer + std::string(4992, 'p'), 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = c.cls.c_str();
        ASSERT_NE(0, RegisterClassA(&wc)) << "class of " << c.cls.size() << " bytes, error " << GetLastError();
        HWND hwnd = MakeWindow(c.cls.c_str(), "", 120, 120, 300, 200);
        ASSERT_NE(nullptr, hwnd);
        ASSERT_TRUE(SetWindowTextA(hwnd, c.title.c_str()));
        // Wine keeps class names in Unicode: bytes that are no Shift-JIS
        // character come back changed, but the name stays that long.
        char got[256] = {0};
        GetClassNameA(hwnd, got, sizeof got);
        // Short names must come back at full length; a 255-byte name needs only 200 bytes, which
        // leaves room for changed characters.
        EXPECT_GE(std::strlen(got), c.cls.size() < 200 ? c.cls.size() : 200u) << "class name read back";
        Over(hwnd);
        Counts counts = Notch(hwnd);
        EXPECT_EQ(c.lines, counts.lineDown);
        EXPECT_EQ(c.lines ? 1 : 0, counts.moves);
        // The window must go first, as a class cannot be unregistered while a window of it exists.
        DestroyWindow(hwnd);
        windows_.pop_back();
        UnregisterClassA(c.cls.c_str(), GetModuleHandleA(NULL));
    }
}

// --- windows and pointer positions at the edge of every monitor ---------------------
TEST_F(HookInput, WindowsReachingOutsideEveryMonitor)
{
    ScopedValue lines(kDesktopKey, "WheelScrollLines");
    ASSERT_TRUE(lines.Set(REG_SZ, Sz("1")));
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    struct EdgeCase {
        const char* what;
        int x, y, w, h;
        LPARAM lParam;
    };
    // MAKELPARAM keeps 16 bits of each coordinate, and a reader that takes them as signed sees
    // 0xFFFF, 0xFFFF as -1, -1.
    const std::vector<EdgeCase> cases = {
        {"right edge beyond the screen", cx - 100, 100, 400, 200, MAKELPARAM(cx - 50, 150)},
        {"left part beyond the screen", -300, 100, 400, 200, MAKELPARAM(50, 150)},
        {"bottom beyond the screen", 100, cy - 50, 300, 400, MAKELPARAM(200, cy - 20)},
        {"wheel coordinates outside every monitor", 100, 100, 300, 200, MAKELPARAM(-32768, 32767)},
        {"wheel coordinates at the far corner", 100, 100, 300, 200, MAKELPARAM(0xFFFF, 0xFFFF)},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        HWND hwnd = MakeWindow(kClass, "edge", c.x, c.y, c.w, c.h);
        ASSERT_NE(nullptr, hwnd);
        RECT r;
        GetWindowRect(hwnd, &r);
        // Over is not used here because it aims at the middle, which may be off the screen: the
        // first window's middle lies at cx - 100 + 200 = cx + 100.
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        // The pointer where the window is on screen; the probes 10 pixels
        // beyond its edges lie outside every monitor.
        int px = r.left < 0 ? 10 : (r.right > cx ? cx - 10 : (r.left + r.right) / 2);
        // On a screen 600 high, the window at cy - 50 reaches from 550 to 950. Its middle, 750, is
        // off the screen, so the pointer goes to 590.
        int py = r.bottom > cy ? cy - 10 : (r.top + r.bottom) / 2;
        SetCursorPos(px, py);
        Pump(50);
        Counts counts = Notch(hwnd, c.lParam);
        EXPECT_EQ(1, counts.lineDown);
        EXPECT_EQ(1, counts.moves);
        EXPECT_EQ(c.lParam, counts.lastMove) << "the closing move echoes the wheel message's lParam";
        DestroyWindow(hwnd);
        windows_.pop_back();
    }
    // Positions beyond the screen are clamped by the system; the pointer at
    // each corner still finds the window under it or none, without harm.
    HWND full = MakeWindow(kClass, "full", 0, 0, cx, cy);
    // It covers the whole primary screen, so a pointer clamped to one of its corners is still over
    // this window.
    ASSERT_NE(nullptr, full);
    SetForegroundWindow(full);
    SetFocus(full);
    const POINT corners[] = {{-5000, -5000}, {cx + 5000, -5000}, {-5000, cy + 5000}, {cx + 5000, cy + 5000}};
    for (POINT p : corners) {
        SetCursorPos(p.x, p.y);
        Pump(30);
        // The wheel message carries the unclamped position: -5000 is stored as 0xEC78 and reads
        // back as -5000 when taken as signed 16 bits.
        Counts counts = Notch(full, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(1, counts.lineDown) << "pointer sent to " << p.x << "," << p.y;
    }
}

// --- DoubleClick -----------------------------------------------------------------
TEST_F(HookInput, DoubleClickValuesOfEveryTypeAndSize)
{
    ScopedValue value(ROLVIK_KEY_DOUBLECLICK, "");
    struct ClickCase {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        bool on;
    };
    // Here too the size decides once the zero has ended the text: 4 + 1 + 1019 = 1024 bytes
    // without a terminator do not count as TRUE, nor do 2001 bytes with one.
    const std::vector<ClickCase> cases = {
        {"TRUE", REG_SZ, Sz("TRUE"), true},
        {"TRUE without terminator", REG_BINARY, Bytes("TRUE"), true},
        {"TRUE and a blank", REG_SZ, Sz("TRUE "), false},
        {"true", REG_SZ, Sz("true"), false},
        {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, false},
        {"1024 bytes unterminated, TRUE in front", REG_BINARY, Bytes(std::string("TRUE") + '\0' + std::string(1019, 'x')), false},
        {"TRUE in front of 2000 bytes", REG_SZ, Sz(std::string("TRUE") + '\0' + std::string(1995, 'x')), false},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(value.Set(c.type, c.data));
        Pump(50);
        g_counts = Counts();
        // Client position 150, 100 is the middle of the 300 by 200 window, where SetUp left the
        // real pointer, so clicks made through the system's input land on the same spot.
        PostMessageA(hwnd_, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(150, 100));
        // The synthesized clicks come through the system's input: give them time.
        Pump(400);
        EXPECT_EQ(c.on ? 2 : 0, g_counts.lbuttons) << "left button presses";
        Pump(300);  // no second double click runs into the next case
    }
}

}  // namespace
