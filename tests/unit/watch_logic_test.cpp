#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "settings_rules.h"
#include "watch_logic.h"

namespace {

ScrollReading Bar(int32_t nMin, int32_t nMax, int32_t nPage, int32_t nPos)
{
    ScrollReading r = {true, nMin, nMax, nPage, nPos};
    return r;
}

const ScrollReading kNone = {false, 0, 0, 0, 0};

ScrollView Own(ScrollReading r)
{
    ScrollView v = {r, kNone};
    return v;
}

TEST(WatchReadings, ReadableAndRoomToMove)
{
    struct Case { const char* what; ScrollReading r; bool canUp, canDown; };
    const Case cases[] = {
        {"no bar", kNone, false, false},
        {"a bar of no range", Bar(0, 0, 0, 0), false, false},
        {"a page as long as the range", Bar(0, 9, 10, 0), false, false},
        {"at the top", Bar(0, 100, 0, 0), false, true},
        {"in the middle", Bar(0, 100, 0, 50), true, true},
        {"at the bottom", Bar(0, 100, 0, 100), true, false},
        // With a page the last position is the range less the page.
        {"at the bottom of a paged bar", Bar(0, 99, 10, 90), true, false},
        {"one before it", Bar(0, 99, 10, 89), true, true},
        {"a range not from 0", Bar(-50, 50, 0, -50), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.canUp, CanMove(Own(c.r), false));
        EXPECT_EQ(c.canDown, CanMove(Own(c.r), true));
    }
    // Either bar of a view is enough.
    ScrollView both = {kNone, Bar(0, 100, 0, 100)};
    EXPECT_FALSE(CanMove(both, true));
    EXPECT_TRUE(CanMove(both, false));
}

TEST(WatchReadings, MovedOnlyWhereReadableBothTimes)
{
    ScrollView before = {Bar(0, 100, 0, 10), Bar(0, 100, 0, 40)};
    ScrollView same = before;
    EXPECT_FALSE(HasMoved(before, same));
    ScrollView own = before;
    own.own.nPos = 13;
    EXPECT_TRUE(HasMoved(before, own));
    ScrollView bar = before;
    bar.bar.nPos = 37;
    EXPECT_TRUE(HasMoved(before, bar));
    // A bar that became unreadable (range dropped) tells nothing.
    ScrollView gone = before;
    gone.own = kNone;
    EXPECT_FALSE(HasMoved(before, gone));
    ScrollView emptied = before;
    emptied.own = Bar(0, 0, 0, 0);
    EXPECT_FALSE(HasMoved(before, emptied));
}

TEST(NotchTiming, ByTheClassAndWhatTheNotchShows)
{
    struct Case { ClassAnswer known; bool teaches, canMove; NotchTiming timing; };
    const Case cases[] = {
        // Settled: what is known, whatever the notch.
        {ANSWER_SCROLLS_ITSELF, true, true, NOTCH_NOTHING},
        {ANSWER_SCROLLS_ITSELF, false, false, NOTCH_NOTHING},
        {ANSWER_NEEDS_REQUESTS, true, true, NOTCH_AT_ONCE},
        {ANSWER_NEEDS_REQUESTS, false, true, NOTCH_AT_ONCE},
        // Unknown, or notches disagreed: watched, unless at the end of its range.
        {ANSWER_UNKNOWN, true, true, NOTCH_WATCH},
        {ANSWER_UNKNOWN, true, false, NOTCH_AT_ONCE},
        {ANSWER_UNSURE, true, true, NOTCH_WATCH},
        {ANSWER_UNSURE, true, false, NOTCH_AT_ONCE},
        // One notch's answer: served by it, and the next notch checks it.
        {ANSWER_NEEDS_ONCE, true, true, NOTCH_AT_ONCE_LOOK},
        {ANSWER_SCROLLS_ONCE, true, true, NOTCH_NOTHING_LOOK},
        {ANSWER_NEEDS_ONCE, true, false, NOTCH_AT_ONCE},
        {ANSWER_SCROLLS_ONCE, true, false, NOTCH_NOTHING},
        // A notch that teaches nothing (keys held, another window got it):
        // what is known, or as before the watch.
        {ANSWER_UNKNOWN, false, true, NOTCH_AT_ONCE},
        {ANSWER_UNSURE, false, true, NOTCH_AT_ONCE},
        {ANSWER_NEEDS_ONCE, false, true, NOTCH_AT_ONCE},
        {ANSWER_SCROLLS_ONCE, false, true, NOTCH_NOTHING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.timing, DecideNotchTiming(c.known, c.teaches, c.canMove))
            << "known " << c.known << " teaches " << c.teaches << " can move " << c.canMove;
        bool settled = c.known == ANSWER_SCROLLS_ITSELF || c.known == ANSWER_NEEDS_REQUESTS;
        EXPECT_EQ(c.teaches && !settled, NeedsView(c.known, c.teaches)) << "known " << c.known;
    }
}

TEST(NotchTiming, TwoNotchesSettleAClassAndDisagreeingOnesLeaveItWatched)
{
    struct Case { const char* what; ClassAnswer known; bool scrolled; ClassAnswer now; };
    const Case cases[] = {
        {"first, scrolled itself", ANSWER_UNKNOWN, true, ANSWER_SCROLLS_ONCE},
        {"first, did not", ANSWER_UNKNOWN, false, ANSWER_NEEDS_ONCE},
        {"second agrees", ANSWER_SCROLLS_ONCE, true, ANSWER_SCROLLS_ITSELF},
        {"second agrees", ANSWER_NEEDS_ONCE, false, ANSWER_NEEDS_REQUESTS},
        {"second disagrees", ANSWER_SCROLLS_ONCE, false, ANSWER_UNSURE},
        {"second disagrees", ANSWER_NEEDS_ONCE, true, ANSWER_UNSURE},
        {"unsure stays", ANSWER_UNSURE, true, ANSWER_UNSURE},
        {"unsure stays", ANSWER_UNSURE, false, ANSWER_UNSURE},
        {"settled stays", ANSWER_SCROLLS_ITSELF, false, ANSWER_SCROLLS_ITSELF},
        {"settled stays", ANSWER_NEEDS_REQUESTS, true, ANSWER_NEEDS_REQUESTS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.now, LearnFromNotch(c.known, c.scrolled)) << c.what << " (" << c.known << ")";
}

// A look before its requests are settled: it waits while the handler runs
// and, over a class that scrolled itself on its one notch so far, while the
// window may still start to move; the next notch or the bound settles it,
// and a window that did not move gets the requests then (never nothing).
TEST(NotchTiming, AHeldLookWaitsOnlyUntilItMustSettle)
{
    struct Case { const char* what; bool returned, last, moved, mayMoveLate; HeldStep step; };
    const Case cases[] = {
        {"inside the handler", false, false, false, false, HELD_WAIT},
        {"inside the handler, moved already", false, false, true, false, HELD_WAIT},
        {"inside the handler past the bound", false, true, false, false, HELD_SERVE},
        {"inside the handler past the bound, moved", false, true, true, false, HELD_SCROLLED},
        {"returned, not moved", true, false, false, false, HELD_SERVE},
        {"returned, moved", true, false, true, false, HELD_SCROLLED},
        {"scrolled itself once: not moved yet", true, false, false, true, HELD_WAIT},
        {"scrolled itself once: moved", true, false, true, true, HELD_SCROLLED},
        {"scrolled itself once: not moved by the bound", true, true, false, true, HELD_SERVE},
        {"scrolled itself once: still inside past the bound", false, true, false, true, HELD_SERVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step, DecideHeldStep(c.returned, c.last, c.moved, c.mayMoveLate));
    }
}

TEST(NotchTiming, OnlyPlainNotchesTeach)
{
    const uint32_t kDriverMsg = 0xC123;
    struct Case { const char* what; uint32_t message; uintptr_t wParam; bool keys; bool plain; };
    const Case cases[] = {
        {"plain vertical", 0x020A, 0xFF880000u, false, true},
        {"plain tilt", 0x020E, 0x00780000u, false, true},
        {"MK_CONTROL", 0x020A, 0xFF880008u, false, false},
        {"MK_SHIFT", 0x020A, 0xFF880004u, false, false},
        {"a button held", 0x020A, 0xFF880001u, false, false},
        {"MK_XBUTTON2", 0x020E, 0x00780040u, false, false},
        {"Alt by the key state", 0x020A, 0xFF880000u, true, false},
        // The driver's message carries its delta in the low word.
        {"the driver's notch", kDriverMsg, 0xFF88u, false, true},
        {"the driver's notch, Ctrl held", kDriverMsg, 0xFF88u, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plain, IsPlainNotch(c.message, c.wParam, kDriverMsg, c.keys)) << c.what;
}

TEST(NotchTiming, OtherInputIsKeysButtonsAndDrags)
{
    struct Case { uint32_t message; uintptr_t wParam; bool other; };
    const Case cases[] = {
        {0x0100, 0, true},   // WM_KEYDOWN
        {0x0101, 0, true},   // WM_KEYUP
        {0x0104, 0, true},   // WM_SYSKEYDOWN
        {0x0102, 0, true},   // WM_CHAR
        {0x0201, 1, true},   // WM_LBUTTONDOWN
        {0x0207, 0x10, true},  // WM_MBUTTONDOWN: a pan begins
        {0x020B, 0x20, true},  // WM_XBUTTONDOWN
        {0x00A1, 2, true},   // WM_NCLBUTTONDOWN: a drag of the bar
        {0x0200, 0x10, true},  // a move with the middle button: the pan
        {0x0200, 0x01, true},  // a move with the left button: a drag
        {0x0200, 0x00, false}, // a plain move
        {0x0200, 0x08, false}, // a move with Ctrl only
        {0x020A, 0, false},  // the wheel: the next notch ends the look itself
        {0x020E, 0, false},
        {0x0113, 1, false},  // WM_TIMER
        {0x0000, 0, false},  // WM_NULL
        {0x000F, 0, false},  // WM_PAINT
        {0x00A0, 2, false},  // WM_NCMOUSEMOVE
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.other, IsOtherInput(c.message, c.wParam)) << std::hex << c.message << " " << c.wParam;
}

TEST(WatchReadings, MovedFurtherOnlyInTheRequestsDirection)
{
    ScrollView after = Own(Bar(0, 100, 0, 20));
    EXPECT_TRUE(MovedFurther(after, Own(Bar(0, 100, 0, 23)), true));
    EXPECT_FALSE(MovedFurther(after, Own(Bar(0, 100, 0, 20)), true));
    // Moved back (the program set its position): not the notch going on.
    EXPECT_FALSE(MovedFurther(after, Own(Bar(0, 100, 0, 0)), true));
    EXPECT_TRUE(MovedFurther(after, Own(Bar(0, 100, 0, 17)), false));
    EXPECT_FALSE(MovedFurther(after, Own(kNone), true));
}

TEST(ClassMemory, RemembersByNameUntilFull)
{
    ClassMemory memory = {};
    uint64_t a = HashClassName("WineConsoleClass");
    uint64_t b = HashClassName("ProbeView");
    EXPECT_NE(a, b);
    EXPECT_NE(HashClassName("Edit"), HashClassName("edit"));
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, a, 0));
    EXPECT_TRUE(RememberClass(&memory, a, 0, ANSWER_SCROLLS_ITSELF));
    EXPECT_TRUE(RememberClass(&memory, b, 0, ANSWER_NEEDS_REQUESTS));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, a, 0));
    EXPECT_EQ(ANSWER_NEEDS_REQUESTS, RecallClass(&memory, b, 0));
    // A later notch changes the answer in place.
    EXPECT_TRUE(RememberClass(&memory, b, 0, ANSWER_UNSURE));
    EXPECT_EQ(ANSWER_UNSURE, RecallClass(&memory, b, 0));
    // Each axis on its own, in the one entry of the class.
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, a, 1));
    EXPECT_TRUE(RememberClass(&memory, a, 1, ANSWER_NEEDS_ONCE));
    EXPECT_EQ(ANSWER_NEEDS_ONCE, RecallClass(&memory, a, 1));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, a, 0));
    uint64_t h = HashClassName("HorizontalFirst");
    EXPECT_TRUE(RememberClass(&memory, h, 1, ANSWER_SCROLLS_ONCE));
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, h, 0));
    EXPECT_EQ(ANSWER_SCROLLS_ONCE, RecallClass(&memory, h, 1));
    for (int i = 3; i < CLASS_MEMORY_SIZE; ++i)
        EXPECT_TRUE(RememberClass(&memory, HashClassName(("Class" + std::to_string(i)).c_str()), i & 1,
                                  ANSWER_NEEDS_REQUESTS));
    // Full: a new class is not kept (each of its notches is watched afresh),
    // and the ones kept stay.
    uint64_t late = HashClassName("LateClass");
    EXPECT_FALSE(RememberClass(&memory, late, 0, ANSWER_SCROLLS_ITSELF));
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, late, 0));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, a, 0));
}

TEST(ClassMemory, ThreadsClaimEntriesWithoutLosingOne)
{
    ClassMemory memory = {};
    const int kThreads = 4, kEach = CLASS_MEMORY_SIZE / kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&memory, t] {
            for (int i = 0; i < kEach; ++i)
                RememberClass(&memory, HashClassName(("T" + std::to_string(t) + "C" + std::to_string(i)).c_str()), 0,
                              ANSWER_NEEDS_REQUESTS);
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(ANSWER_NEEDS_REQUESTS,
                      RecallClass(&memory, HashClassName(("T" + std::to_string(t) + "C" + std::to_string(i)).c_str()), 0))
                << t << "/" << i;
}

TEST(ClassSwitchText, NoneOnOrOff)
{
    EXPECT_EQ(CLASS_SWITCH_NONE, ClassifySwitchText(nullptr));
    EXPECT_EQ(CLASS_SWITCH_NONE, ClassifySwitchText(""));
    EXPECT_EQ(CLASS_SWITCH_OFF, ClassifySwitchText("FALSE"));
    EXPECT_EQ(CLASS_SWITCH_ON, ClassifySwitchText("TRUE"));
    EXPECT_EQ(CLASS_SWITCH_ON, ClassifySwitchText("false"));
    EXPECT_EQ(CLASS_SWITCH_ON, ClassifySwitchText("FALSE "));
}

}  // namespace
