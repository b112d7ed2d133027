// The Win32 test layer itself: the Japanese code page and the real registry
// of the run's prefix, which every other Win32 test relies on.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "protocol.h"

namespace {

// "動作調整" in Shift-JIS.
const char kJapanese[] = "\x93\xAE\x8D\xEC\x92\xB2\x90\xAE";

// A key of this process's own, removed again whatever the test does.
class ScratchKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(path_, sizeof(path_), "SOFTWARE\\Quarnel\\RolvikTest%lu",
                      (unsigned long)GetCurrentProcessId());
    }
    void TearDown() override
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, path_);
        HKEY hk;
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyA(HKEY_CURRENT_USER, path_, &hk)) << "left behind: " << path_;
    }
    char path_[200];
};

TEST(Platform, AnsiCodePageIsJapanese)
{
    EXPECT_EQ(932u, GetACP()) << "Wine must run with LC_ALL=ja_JP.UTF-8";
}

TEST(Platform, FindWindowMatchesShiftJisTitle)
{
    HWND hwnd = CreateWindowA("STATIC", kJapanese, WS_POPUP, 0, 0, 10, 10, NULL, NULL,
                              GetModuleHandleA(NULL), NULL);
    ASSERT_NE(nullptr, hwnd);
    char title[64] = {0};
    GetWindowTextA(hwnd, title, sizeof(title));
    EXPECT_STREQ(kJapanese, title);
    EXPECT_EQ(hwnd, FindWindowA(NULL, kJapanese));
    DestroyWindow(hwnd);
    EXPECT_EQ(nullptr, FindWindowA(NULL, kJapanese));
}

// Shift-JIS bytes survive the registry of the prefix unchanged.
TEST_F(ScratchKey, ShiftJisValueRoundTrip)
{
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueA(HKEY_CURRENT_USER, path_, REG_SZ, kJapanese, lstrlenA(kJapanese)));
    char buf[TEXT_LIMIT];
    std::memset(buf, 'x', sizeof(buf));
    LONG cb = sizeof(buf);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueA(HKEY_CURRENT_USER, path_, buf, &cb));
    EXPECT_STREQ(kJapanese, buf);
    EXPECT_EQ((LONG)sizeof(kJapanese), cb) << "the text and its terminator";
}

}  // namespace
