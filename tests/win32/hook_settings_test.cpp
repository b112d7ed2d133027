// QueryRegVakue and the exports against the real registry and loader.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>

namespace {

// GetProcAddress checks no types, so these must match the exports, calling convention included; on
// 32-bit x86 a mismatch would unbalance the stack.
typedef int(WINAPI* QueryRegVakueFn)(HKEY, LPCSTR, LPSTR, DWORD);
typedef int(WINAPI* QueryVersionFn)(void);

const char kTestKey[] = "SOFTWARE\\Quarnel\\RolvikTest\\Values";

HMODULE LoadHookLibrary()
{
    // The library sits beside the test program.
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, sizeof(path));
    // Cuts the path just after its last backslash, so C:\t\a.exe becomes C:\t\. If the module name
    // cannot be read, n is 0 and the bare file name goes through the loader's normal search.
    while (n > 0 && path[n - 1] != '\\')
        --n;
    path[n] = 0;
    lstrcatA(path, "RolvikD.dll");
    return LoadLibraryA(path);
}

// Loads the library anew for each test and frees it afterwards, so query and any other export
// address are valid only within that test.
class HookLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        hmod = LoadHookLibrary();
        ASSERT_NE(nullptr, hmod) << "RolvikD.dll beside the test, error " << GetLastError();
        query = (QueryRegVakueFn)GetProcAddress(hmod, "QueryRegVakue");
        ASSERT_NE(nullptr, query);
    }
    void TearDown() override
    {
        // RegDeleteKeyA refuses a key that still has subkeys, so the child goes first. Failures
        // are ignored because some tests create no key.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Quarnel\\RolvikTest");
        // TearDown runs even when an assertion in SetUp has failed, so hmod may still be null
        // here.
        if (hmod)
            FreeLibrary(hmod);
    }
    // Stores exactly cb bytes under the given type, so each caller decides whether a terminator is
    // part of the value. A failed assertion leaves only this helper, not the test that called it.
    void StoreDefault(DWORD type, const void* data, DWORD cb)
    {
        HKEY hk;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, &hk));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(hk, "", 0, type, (const BYTE*)data, cb));
        RegCloseKey(hk);
    }
    HMODULE hmod = nullptr;
    QueryRegVakueFn query = nullptr;
};

TEST_F(HookLibrary, ExportsByNameAndOrdinal)
{
    struct Export { const char* name; WORD ordinal; };
    const Export exports[] = {{"GetMsgProc", 2}, {"CallWndProc", 3}, {"QueryRegVakue", 4}, {"QueryVersion", 5}};
    for (const Export& e : exports) {
        FARPROC byName = GetProcAddress(hmod, e.name);
        // MAKEINTRESOURCEA passes the ordinal in place of a name pointer; both lookups must reach
        // the same address, so callers may import either way.
        FARPROC byOrdinal = GetProcAddress(hmod, MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(nullptr, byName) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
    }
    // The ordinals on either side of the range 2 to 5 must stay unassigned.
    EXPECT_EQ(nullptr, GetProcAddress(hmod, MAKEINTRESOURCEA(1)));
    EXPECT_EQ(nullptr, GetProcAddress(hmod, MAKEINTRESOURCEA(6)));
}

TEST_F(HookLibrary, QueryVersionMatchesGetVersionEx)
{
    QueryVersionFn version = (QueryVersionFn)GetProcAddress(hmod, "QueryVersion");
    ASSERT_NE(nullptr, version);
    OSVERSIONINFOA vi = {};
    // GetVersionExA fails unless the size is filled in first.
    vi.dwOSVersionInfoSize = sizeof(vi);
    ASSERT_TRUE(GetVersionExA(&vi));
    // Windows 9x and NT before major version 4 both count as 95, later NT as 400, any other
    // platform as 0. NT with major 3 thus expects 95, and with major 10 it expects 400.
    int expected = vi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 95
                   : vi.dwPlatformId == VER_PLATFORM_WIN32_NT   ? (vi.dwMajorVersion < 4 ? 95 : 400)
                                                                : 0;
    EXPECT_EQ(expected, version()) << "platform " << vi.dwPlatformId << " major " << vi.dwMajorVersion;
}

// Every read must leave a terminated text inside the buffer; what does not
// fit counts as empty. The guard bytes behind the buffer must stay untouched.
TEST_F(HookLibrary, QueryRegVakueNeverReadsOrWritesPastItsBuffer)
{
    const DWORD kSize = 16;
    struct Case {
        const char* what;
        DWORD type;
        std::string bytes;
        const char* expected;
    };
    // The explicit lengths keep embedded zeros: "FALSE" with length 6 includes its terminator,
    // while the plain "TRUE" holds four bytes. Around the 16-byte limit, 15 letters and a
    // terminator fit, but 16 letters leave no room for one and must read as empty. The dword 3 is
    // stored low byte first, so its second byte ends the text.
    const Case cases[] = {
        {"plain text", REG_SZ, std::string("FALSE", 6), "FALSE"},
        {"text without terminator", REG_SZ, "TRUE", "TRUE"},
        {"binary, unterminated", REG_BINARY, "FA", "FA"},
        {"dword", REG_DWORD, std::string("\x03\x00\x00\x00", 4), "\x03"},
        {"exactly fits with terminator", REG_SZ, std::string(15, 'a') + '\0', "aaaaaaaaaaaaaaa"},
        {"fills buffer, no terminator", REG_BINARY, std::string(16, 'b'), ""},
        {"one byte too long", REG_SZ, std::string(16, 'c') + '\0', ""},
        {"far too long", REG_SZ, std::string(5000, 'd') + '\0', ""},
        {"empty text", REG_SZ, std::string(1, '\0'), ""},
        {"zero bytes", REG_BINARY, "", ""},
        {"double-byte text", REG_SZ, std::string("\x83\x8D\x83\x72\x83\x4E", 7), "\x83\x8D\x83\x72\x83\x4E"},
    };
    for (const Case& c : cases) {
        StoreDefault(c.type, c.bytes.data(), (DWORD)c.bytes.size());
        char buf[kSize + 8];
        // Fills the 16 usable bytes and the 8 guard bytes behind them with a known letter, so a
        // stray write or a missing terminator shows.
        std::memset(buf, 'Z', sizeof(buf));
        int result = query(HKEY_CURRENT_USER, kTestKey, buf, kSize);
        // strnlen stops at kSize, so the check itself cannot run past a text that was left
        // unterminated.
        EXPECT_EQ(std::string(c.expected), std::string(buf, strnlen(buf, kSize))) << c.what;
        EXPECT_LT(strnlen(buf, kSize), kSize) << c.what << ": text not terminated inside the buffer";
        EXPECT_EQ(std::string(8, 'Z'), std::string(buf + kSize, 8)) << c.what << ": wrote past the buffer";
        // The result is 1 only for non-empty text, so a caller cannot tell an oversized value from
        // an empty one.
        EXPECT_EQ(c.expected[0] != 0 ? 1 : 0, result) << c.what;
    }
}

TEST_F(HookLibrary, QueryRegVakueAbsentKeyLeavesRestUntouched)
{
    char buf[8];
    std::memset(buf, 'Z', sizeof(buf));
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, "SOFTWARE\\Quarnel\\RolvikTest\\Missing", buf, sizeof(buf)));
    EXPECT_EQ(0, buf[0]);
    // On failure only the first byte is cleared; the other seven must keep their fill.
    EXPECT_EQ(std::string(7, 'Z'), std::string(buf + 1, 7));

    // A key without a default value.
    HKEY hk;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, &hk));
    RegCloseKey(hk);
    std::memset(buf, 'Z', sizeof(buf));
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, kTestKey, buf, sizeof(buf)));
    EXPECT_EQ(0, buf[0]);
}

TEST_F(HookLibrary, QueryRegVakueDegenerateArguments)
{
    char buf[4] = {'Z', 'Z', 'Z', 'Z'};
    // No value has been stored yet, so these first calls test the arguments alone: zero size, null
    // buffer and null key name must each return 0 without a crash.
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, kTestKey, buf, 0));
    EXPECT_EQ('Z', buf[0]);  // a zero-sized buffer is never touched
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, kTestKey, nullptr, 16));
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, nullptr, buf, sizeof(buf)));
    StoreDefault(REG_SZ, "x", 2);
    EXPECT_EQ(0, query(HKEY_CURRENT_USER, kTestKey, buf, 1));  // room for the terminator only
    EXPECT_EQ(0, buf[0]);
    // One letter and its terminator fill two bytes exactly, the smallest size that can succeed.
    EXPECT_EQ(1, query(HKEY_CURRENT_USER, kTestKey, buf, 2));
    EXPECT_STREQ("x", buf);
}

// Without a controller the hook procedures still chain and change nothing.
TEST_F(HookLibrary, HookProceduresWithoutController)
{
    typedef LRESULT(CALLBACK * HookFn)(int, WPARAM, LPARAM);
    HookFn getMsg = (HookFn)GetProcAddress(hmod, "GetMsgProc");
    HookFn callWnd = (HookFn)GetProcAddress(hmod, "CallWndProc");
    ASSERT_NE(nullptr, getMsg);
    ASSERT_NE(nullptr, callWnd);
    // A window with this title on the desktop would break the premise, so the test stops here
    // before calling either procedure.
    ASSERT_EQ(nullptr, FindWindowA(NULL, "Rolvik"));

    const UINT messages[] = {WM_NULL, WM_MOUSEMOVE, WM_MBUTTONUP, WM_USER + 7, WM_TIMER};
    for (UINT m : messages) {
        MSG msg = {};
        msg.hwnd = NULL;
        msg.message = m;
        msg.wParam = 0x1234;
        msg.lParam = 0x00050006;
        MSG before = msg;
        getMsg(0, PM_REMOVE, (LPARAM)&msg);
        // A negative code means the procedure must pass the call on without processing it.
        getMsg(-1, PM_REMOVE, (LPARAM)&msg);
        getMsg(0, PM_NOREMOVE, (LPARAM)&msg);
        // Compared once after all three calls, so a failure names the message but not the call
        // that changed it.
        EXPECT_EQ(0, std::memcmp(&before, &msg, sizeof(msg))) << "message " << m;

        // CWPSTRUCT begins with lParam, so 0x11 is lParam and 0x22 is wParam.
        CWPSTRUCT cwp = {0x11, 0x22, m, NULL};
        CWPSTRUCT cwpBefore = cwp;
        callWnd(0, 0, (LPARAM)&cwp);
        EXPECT_EQ(0, std::memcmp(&cwpBefore, &cwp, sizeof(cwp))) << "message " << m;
    }
}

}  // namespace
