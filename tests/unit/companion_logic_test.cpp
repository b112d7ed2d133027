// Decisions of the two processes on 64-bit Windows: the hook mode, the
// companion's switch and path, its restart, and the table of hooked
// threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "companion_logic.h"

namespace {

// Plays a single-byte code page: no byte opens a double-byte character, so every backslash in the
// path counts as a separator.
bool NoLead(unsigned char)
{
    return false;
}

// Lead bytes of code page 932. The bytes between the two ranges are left out because they do not
// open a double-byte character. The paths below use 0x95, which falls in the first range, so the
// byte after it belongs to the same character.
bool Cp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(CompanionMode, ThreadHooksOnlyOn64BitWindows)
{
    EXPECT_EQ(HOOKS_SYSTEM_WIDE, ChooseHookMode(false));
    EXPECT_EQ(HOOKS_PER_THREAD, ChooseHookMode(true));
}

// The result 0 means that the line holds no valid switch. Blanks and tabs around the switch and
// its number are accepted, but a second word, a trailing letter, another letter case or a number
// past 32 bits voids the whole line: 4294967296 gives 0 and neither wraps nor sticks at the
// maximum.
TEST(CompanionSwitch, ParsedOnlyWhenWholeAndValid)
{
    struct Case {
        const char* line;
        uint32_t pid;
    } cases[] = {
        {"/companion 1234", 1234},
        {"  /companion\t56  ", 56},
        {"/companion 4294967295", 4294967295u},
        {"/companion 4294967296", 0},
        {"/companion", 0},
        {"/companion ", 0},
        {"/companion 12x", 0},
        {"/companion 12 34", 0},
        {"/companionx 12", 0},
        {"/Companion 12", 0},
        {"", 0},
        {"notepad.exe", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pid, ParseCompanionSwitch(c.line)) << "\"" << c.line << "\"";
    EXPECT_EQ(0u, ParseCompanionSwitch(nullptr));
}

TEST(CompanionSwitch, FormattedLineParsesBack)
{
    char sz[64];
    ASSERT_TRUE(FormatCompanionCommand("C:\\R\\x64\\Rolvik.exe", 4294967295u, sz, sizeof sz));
    EXPECT_STREQ("\"C:\\R\\x64\\Rolvik.exe\" /companion 4294967295", sz);
    // The parser takes the arguments without the program name. Searching from sz + 1 passes over
    // the opening quote, so the closing one is found and parsing starts at the blank behind it.
    EXPECT_EQ(4294967295u, ParseCompanionSwitch(strchr(sz + 1, '"') + 1));
    // The formatter writes 0 like any other number, but it would not survive the way back, since
    // the parser's 0 means no switch.
    ASSERT_TRUE(FormatCompanionCommand("a", 0, sz, sizeof sz));
    EXPECT_STREQ("\"a\" /companion 0", sz);
    // "\"a\" /companion 7" and its terminator: 17 bytes.
    EXPECT_TRUE(FormatCompanionCommand("a", 7, sz, 17));
    // Sixteen bytes hold the text without its terminator. That must be refused, because a number
    // cut short would name another process.
    EXPECT_FALSE(FormatCompanionCommand("a", 7, sz, 16));
}

// The 32-bit program finds its partner by adding an x64 folder before the file name, the 64-bit
// one by dropping that folder. The folder must be named x64 as a whole, in either case, with a
// separator before it, so "ax64" and a bare "x64\Rolvik.exe" give no path.
TEST(CompanionPath, TheOtherFlavorOfThePackage)
{
    struct Case {
        const char* self;
        bool fSelf64;
        const char* expected;  // nullptr: none
    } cases[] = {
        {"C:\\Rolvik\\Rolvik.exe", false, "C:\\Rolvik\\x64\\Rolvik.exe"},
        {"C:\\Rolvik\\x64\\Rolvik.exe", true, "C:\\Rolvik\\Rolvik.exe"},
        {"C:\\Rolvik\\X64\\Rolvik.exe", true, "C:\\Rolvik\\Rolvik.exe"},
        {"C:\\Rolvik\\bin\\Rolvik.exe", true, nullptr},
        {"C:\\Rolvik\\ax64\\Rolvik.exe", true, nullptr},
        {"C:\\x64\\Rolvik.exe", true, "C:\\Rolvik.exe"},
        {"x64\\Rolvik.exe", true, nullptr},
        {"Rolvik.exe", false, nullptr},
    };
    for (const Case& c : cases) {
        char sz[260];
        bool ok = CompanionPath(c.self, c.fSelf64, NoLead, sz, sizeof sz);
        EXPECT_EQ(c.expected != nullptr, ok) << c.self;
        // sz is compared only when the call succeeded and a path was expected; a wrong verdict is
        // already reported by the line above.
        if (ok && c.expected)
            EXPECT_STREQ(c.expected, sz) << c.self;
    }
}

TEST(CompanionPath, TrailByteBackslashIsNoSeparator)
{
    // "\x95\x5C" is one character on code page 932 (its trail byte is '\').
    const char self[] = "C:\\\x95\\\\Rolvik.exe";
    char sz[64];
    // After 0x95 the first backslash is the trail byte and the second is the separator, so x64
    // goes in behind the second.
    ASSERT_TRUE(CompanionPath(self, false, Cp932Lead, sz, sizeof sz));
    EXPECT_STREQ("C:\\\x95\\\\x64\\Rolvik.exe", sz);
    // A folder whose name is a double-byte character and "x64" is not the
    // package's x64 folder; read by bytes it would look like one.
    const char self64[] = "C:\\\x95\\x64\\Rolvik.exe";
    EXPECT_FALSE(CompanionPath(self64, true, Cp932Lead, sz, sizeof sz));
    // The same bytes pass once no byte counts as a lead, which shows that the verdict rests on the
    // function handed in. A caller must pass the one for the code page its path is in.
    ASSERT_TRUE(CompanionPath(self64, true, NoLead, sz, sizeof sz));
}

TEST(CompanionPath, RefusedWhenItDoesNotFit)
{
    const char self[] = "C:\\R\\Rolvik.exe";  // -> C:\R\x64\Rolvik.exe, 19 + 1
    char sz[32];
    EXPECT_TRUE(CompanionPath(self, false, NoLead, sz, 20));
    EXPECT_FALSE(CompanionPath(self, false, NoLead, sz, 19));
}

TEST(CompanionRestart, GrowingPauseUpToAMinuteAndNeverGivenUp)
{
    const struct {
        uint32_t ends;
        uint32_t ms;
    } cases[] = {{0, 1000}, {1, 1000}, {2, 2000}, {3, 4000}, {6, 32000}, {7, 60000}, {100, 60000}, {0xFFFFFFFFu, 60000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ms, CompanionRestartPause(c.ends)) << c.ends << " ends in a row";
}

TEST(ThreadTable, BoundedAndRefusingPastTheLimit)
{
    std::unique_ptr<ThreadTable> t(new ThreadTable);
    ClearThreadTable(t.get());
    for (uint32_t tid = 1; tid <= THREAD_HOOK_LIMIT; ++tid)
        ASSERT_NE(nullptr, AddThread(t.get(), tid)) << tid;
    // A full table answers with a null pointer and counts the refusal, so callers must check the
    // result before using it.
    EXPECT_EQ(nullptr, AddThread(t.get(), THREAD_HOOK_LIMIT + 1));
    EXPECT_EQ(1u, t->refused);
    // A freed slot takes the next thread.
    RemoveThread(t.get(), FindThread(t.get(), 7));
    EXPECT_EQ(nullptr, FindThread(t.get(), 7));
    // The entry must start without a hook handle, or a new thread would seem to be hooked already.
    HookedThread* e = AddThread(t.get(), 9999);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(9999u, e->tid);
    EXPECT_EQ(0u, e->hhkGetMessage);
    EXPECT_EQ(e, FindThread(t.get(), 9999));
}

TEST(ThreadTable, NoGrowthOverManyStartedAndEndedThreads)
{
    std::unique_ptr<ThreadTable> t(new ThreadTable);
    ClearThreadTable(t.get());
    for (uint32_t tid = 100; tid < 100 + 10 * THREAD_HOOK_LIMIT; ++tid) {
        HookedThread* e = AddThread(t.get(), tid);
        ASSERT_NE(nullptr, e);
        // Storing the thread id as the handle lets the sweep below tell old entries from new ones.
        e->hThread = tid;
        // A sweep once a while: every thread but the newest few has ended.
        if (t->count == 8) {
            // The live entries are those from 0 to count - 1. After a removal i stays where it is,
            // as another entry may now stand there. The first sweep runs at tid 107 and removes
            // 100 to 103, leaving four, so a sweep follows every fourth thread.
            for (uint32_t i = 0; i < t->count;) {
                if (t->entries[i].hThread + 4 <= tid)
                    RemoveThread(t.get(), &t->entries[i]);
                else
                    ++i;
            }
        }
    }
    EXPECT_LE(t->count, 8u);
    EXPECT_EQ(0u, t->refused);
    // After many removals a lookup by id must still lead to the very slot that holds the entry.
    for (uint32_t i = 0; i < t->count; ++i)
        EXPECT_EQ(&t->entries[i], FindThread(t.get(), t->entries[i].tid));
}

}  // namespace
