// Decisions of serving applications of the other bitness from the
// controller: when the
// low-level hook goes in, what its callback hands on, the event as posted,
// and the bounded table of process kinds.
#include <gtest/gtest.h>

#include "lowlevel_logic.h"
#include "serve_logic.h"

namespace {

TEST(Win64LowLevelHook, OnlyOn64BitWindows)
{
    struct Case {
        bool fSelf64, fHaveQuery, fWow64, fHook;
        const char* name;
    } cases[] = {
        {false, false, false, false, "Windows 95 / NT 4.0: no IsWow64Process"},
        {false, true, false, false, "32-bit Windows"},
        {false, true, true, true, "64-bit Windows, the 32-bit flavor"},
        {false, false, true, false, "no query: its answer means nothing"},
        {true, true, false, true, "64-bit Windows, the 64-bit flavor"},
        {true, false, false, true, "the 64-bit flavor runs on 64-bit Windows only"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fHook, ChooseLowLevelHook(c.fSelf64, c.fHaveQuery, c.fWow64)) << c.name;
}

TEST(Win64LowLevelHook, HandsOnWheelButtonsAndHeldMovesOnly)
{
    struct Case {
        uint32_t message;
        bool fHeld, fForward;
    } cases[] = {
        {0x020A, false, true},   // WM_MOUSEWHEEL
        {0x020E, false, true},   // WM_MOUSEHWHEEL
        {0x0207, false, true},   // WM_MBUTTONDOWN
        {0x0208, true, true},    // WM_MBUTTONUP
        {0x0200, true, true},    // WM_MOUSEMOVE with the middle button held
        {0x0200, false, false},  // any other move costs the callback nothing
        {0x0201, false, false},  // WM_LBUTTONDOWN (also our own double click)
        {0x0202, true, false},   // WM_LBUTTONUP
        {0x0204, false, false},  // WM_RBUTTONDOWN
        {0x0209, false, false},  // WM_MBUTTONDBLCLK does not come this way
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fForward, ForwardsLowLevelMouse(c.message, c.fHeld))
            << std::hex << c.message << " held " << c.fHeld;
}

TEST(Win64LowLevelHook, EventSurvivesThePost)
{
    LowLevelEvent cases[] = {
        {0x020A, -120, 512, 384},
        {0x020A, 30, 0, 0},
        {0x020E, 120, 1023, 767},
        {0x0207, 0, -1, -200},       // a monitor left of or above the primary one
        {0x0200, 0, 32767, -32768},
    };
    for (const LowLevelEvent& ev : cases) {
        uintptr_t wp = 0;
        intptr_t lp = 0;
        PackLowLevelEvent(ev, &wp, &lp);
        LowLevelEvent got = UnpackLowLevelEvent(wp, lp);
        EXPECT_EQ(ev.message, got.message);
        EXPECT_EQ(ev.delta, got.delta) << "message " << ev.message;
        EXPECT_EQ(ev.x, got.x) << "delta " << ev.delta;
        EXPECT_EQ(ev.y, got.y) << "delta " << ev.delta;
        // The wheel message's own layout: the delta in the high word.
        EXPECT_EQ(static_cast<uint16_t>(ev.delta), static_cast<uint16_t>(wp >> 16));
    }
}

TEST(Win64LowLevelHook, TakenForRemovedAfterUnseenInputOfAnyKind)
{
    const uint32_t silence = 1000;
    struct Case {
        uint32_t now, lastCall, lastInput;
        bool fLost;
        const char* what;
    } cases[] = {
        {10000, 8000, 9500, true, "input 1.5 s after the hook's last call (a notch alone will do)"},
        {10000, 9500, 9900, false, "called 0.5 s ago"},
        {10000, 8000, 8900, false, "the last input came 0.9 s after the call: still within"},
        {10000, 8000, 9000, false, "exactly the silence"},
        {10000, 8000, 9001, true, "just past it"},
        {10000, 8000, 7000, false, "the last input was before the last call: it was seen"},
        {8999, 8000, 9500, false, "our clock says 0.999 s: the input's clock ran ahead"},
        {0x00000100, 0xFFFFFC00, 0x00000080, true, "across the tick count's wrap"},
        {0x00000100, 0xFFFFFF00, 0x00000080, false, "across the wrap, within the silence"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fLost, LowLevelHookLost(c.now, c.lastCall, c.lastInput, silence)) << c.what;
}

TEST(Win64LowLevelHook, FruitlessReinstallsSpaceTheLooksOut)
{
    // Keys typed with the mouse untouched look like a lost hook each time:
    // the looks thin out, and never stop.
    const uint32_t expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000};
    for (uint32_t n = 0; n < sizeof expected / sizeof expected[0]; ++n)
        EXPECT_EQ(expected[n], LowLevelRecheckPause(n)) << n << " fruitless reinstalls";
    EXPECT_EQ(64000u, LowLevelRecheckPause(0xFFFFFFFFu));
}

TEST(Win64ProcessKinds, RemembersPerProcessAndForgetsTheOldestWhenFull)
{
    ProcessKindTable table;
    ClearProcessKinds(&table);
    EXPECT_EQ(PROCESS_UNKNOWN, LookupProcessKind(&table, 100));
    RememberProcessKind(&table, 100, PROCESS_64);
    RememberProcessKind(&table, 104, PROCESS_32);
    EXPECT_EQ(PROCESS_64, LookupProcessKind(&table, 100));
    EXPECT_EQ(PROCESS_32, LookupProcessKind(&table, 104));
    EXPECT_EQ(PROCESS_UNKNOWN, LookupProcessKind(&table, 108));

    // A second answer for the same process takes its slot, not a new one.
    RememberProcessKind(&table, 104, PROCESS_64);
    EXPECT_EQ(PROCESS_64, LookupProcessKind(&table, 104));
    EXPECT_EQ(2u, table.used);

    // Filled to the bound, the next new process replaces the oldest entry
    // and only that one.
    for (uint32_t pid = 1000; table.used < PROCESS_KIND_SLOTS; pid += 4)
        RememberProcessKind(&table, pid, PROCESS_32);
    RememberProcessKind(&table, 9000, PROCESS_64);
    EXPECT_EQ(static_cast<uint32_t>(PROCESS_KIND_SLOTS), table.used);
    EXPECT_EQ(PROCESS_UNKNOWN, LookupProcessKind(&table, 100));
    EXPECT_EQ(PROCESS_64, LookupProcessKind(&table, 104));
    EXPECT_EQ(PROCESS_64, LookupProcessKind(&table, 9000));
    RememberProcessKind(&table, 9004, PROCESS_32);
    EXPECT_EQ(PROCESS_UNKNOWN, LookupProcessKind(&table, 104));
    EXPECT_EQ(PROCESS_64, LookupProcessKind(&table, 9000));
}

TEST(Win64ProcessKinds, HandsBackEveryHandleItNoLongerKeeps)
{
    // Each handle kept with an answer comes back once to be closed: when
    // its entry gives way or a new answer replaces it; none is lost.
    ProcessKindTable table;
    ClearProcessKinds(&table);
    EXPECT_EQ(0u, RememberProcessKind(&table, 100, PROCESS_64, 0x1000));
    EXPECT_EQ(0x1000u, RememberProcessKind(&table, 100, PROCESS_64, 0x1004));
    EXPECT_EQ(0u, RememberProcessKind(&table, 100, PROCESS_64, 0x1004));
    for (uint32_t i = 1; i < PROCESS_KIND_SLOTS; ++i)
        EXPECT_EQ(0u, RememberProcessKind(&table, 100 + 4 * i, PROCESS_32, 0x2000 + 4 * i));
    EXPECT_EQ(0x1004u, RememberProcessKind(&table, 9000, PROCESS_32, 0x3000));
    EXPECT_EQ(0x2004u, RememberProcessKind(&table, 9004, PROCESS_32, 0));
    EXPECT_EQ(PROCESS_UNKNOWN, LookupProcessKind(&table, 104));
}

TEST(WhoServes, FromTheWow64Answer)
{
    for (bool fSelf64 : {false, true}) {
        SCOPED_TRACE(fSelf64 ? "64-bit flavor" : "32-bit flavor");
        EXPECT_EQ(PROCESS_32, KindFromWow64Answer(fSelf64, true, true));
        EXPECT_EQ(PROCESS_64, KindFromWow64Answer(fSelf64, true, false));
        // A process that cannot be asked is left to the hook library: never
        // served twice.
        EXPECT_EQ(SERVED_BY_LIBRARY, WhoServes(fSelf64, KindFromWow64Answer(fSelf64, false, false)));
        EXPECT_EQ(SERVED_BY_LIBRARY, WhoServes(fSelf64, KindFromWow64Answer(fSelf64, false, true)));
        EXPECT_EQ(SERVED_BY_LIBRARY, WhoServes(fSelf64, PROCESS_UNKNOWN));
    }
}

// Every event is served exactly once: by the library when the process that
// receives its message is one the library runs in (the flavor's bitness),
// by the controller otherwise. The window under the pointer, whatever its
// bitness, does not decide.
TEST(WhoServes, EachEventExactlyOnce)
{
    const uintptr_t own = 0x100, other = 0x200, none = 0;
    struct Case {
        const char* what;
        bool fWheel, fWheelToFocus;
        uintptr_t capture, focus, pointer;
        uintptr_t receiver;
    } cases[] = {
        {"notch over an own window", true, false, none, own, own, own},
        {"notch over an other window", true, false, none, own, other, other},
        {"notch routed to an own focus, over an other window", true, true, none, own, other, own},
        {"notch routed to an other focus, over an own window", true, true, none, other, own, other},
        {"notch routed to the focus, none there", true, true, none, none, other, other},
        {"pan move over an other window, an own window holding the capture", false, false, own, own, other, own},
        {"pan move over an own window, an other window holding the capture", false, false, other, other, own, other},
        {"press over an other window while an own one has the capture", false, false, own, none, other, own},
        {"press over an other window, no capture, focus elsewhere", false, true, none, own, other, other},
        {"notch while a window holds the capture", true, true, other, own, own, other},
    };
    for (bool fSelf64 : {false, true}) {
        ProcessKind kindOwn = fSelf64 ? PROCESS_64 : PROCESS_32;
        ProcessKind kindOther = fSelf64 ? PROCESS_32 : PROCESS_64;
        for (const Case& c : cases) {
            ReceiverFacts f = {c.fWheel, c.fWheelToFocus, c.capture, c.focus, c.pointer};
            uintptr_t receiver = ReceivingWindow(f);
            EXPECT_EQ(c.receiver, receiver) << c.what;
            ProcessKind kind = receiver == own ? kindOwn : kindOther;
            // The library acts only in the thread that retrieves the message;
            // the controller only where the rule gives it the event.
            bool byLibrary = receiver == own;
            bool byController = WhoServes(fSelf64, kind) == SERVED_BY_CONTROLLER;
            EXPECT_NE(byLibrary, byController) << c.what << (fSelf64 ? " (64-bit flavor)" : " (32-bit flavor)");
        }
    }
}

// While the companion comes and goes, an event over a window of its
// bitness is served once: by the library there when the controller's
// marker does not claim that bitness, by the controller's low-level hook
// when it does. Both read the same fact at the same moment.
TEST(WhoServes, OtherBitnessOnceWhileTheCompanionComesAndGoes)
{
    for (bool fSelf64 : {false, true}) {
        ProcessKind kindOther = fSelf64 ? PROCESS_32 : PROCESS_64;
        ProcessKind kindOwn = fSelf64 ? PROCESS_64 : PROCESS_32;
        for (bool fServesOther : {false, true}) {
            uint32_t marker = ServingMarker(fSelf64, true, fServesOther);
            bool byOtherLibrary = !OtherBitnessServesUs(!fSelf64, marker);
            bool byFallback = FallbackServes(fSelf64, kindOther, true, fServesOther, true);
            EXPECT_NE(byOtherLibrary, byFallback) << (fSelf64 ? "64" : "32") << "-bit controller, serves other "
                                                  << fServesOther;
            // Our own bitness is the library's always.
            EXPECT_FALSE(OtherBitnessServesUs(fSelf64, marker));
            EXPECT_FALSE(FallbackServes(fSelf64, kindOwn, true, fServesOther, true));
        }
    }
}

TEST(WhoServes, ProcessNobodyCouldAskIsTheFallbacksWhereThreadsAreHookedOneByOne)
{
    for (bool fSelf64 : {false, true}) {
        EXPECT_TRUE(FallbackServes(fSelf64, PROCESS_UNKNOWN, false, false, true));
        EXPECT_TRUE(FallbackServes(fSelf64, PROCESS_UNKNOWN, false, true, true));
        // System-wide hooks put the library of our bitness into it.
        EXPECT_FALSE(FallbackServes(fSelf64, PROCESS_UNKNOWN, false, true, false));
    }
}

TEST(ServingMarker, ReadOnlyFromOurOwnWindows)
{
    uint32_t m64 = ServingMarker(true, true, false);
    uint32_t m32 = ServingMarker(false, false, true);
    EXPECT_TRUE(MarkerReady(m64, true));
    EXPECT_FALSE(MarkerReady(m64, false));
    EXPECT_FALSE(MarkerReady(m32, false)) << "not ready yet";
    EXPECT_TRUE(OtherBitnessServesUs(true, m32));
    EXPECT_FALSE(OtherBitnessServesUs(false, m32)) << "its own bitness";
    // Another program's user data, a window not marked yet, a pointer.
    for (uint32_t junk : {0u, 0xFFFFFFFFu, 0x52560008u, 0x00000007u, 0x12345678u}) {
        EXPECT_FALSE(IsServingMarker(junk)) << std::hex << junk;
        EXPECT_FALSE(OtherBitnessServesUs(true, junk)) << std::hex << junk;
        EXPECT_FALSE(OtherBitnessServesUs(false, junk)) << std::hex << junk;
    }
}

}  // namespace
