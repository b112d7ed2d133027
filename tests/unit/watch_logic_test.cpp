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
    struct Case { const char* what; ScrollReading r; bool readable, canUp, canDown; };
    const Case cases[] = {
        {"no bar", kNone, false, false, false},
        {"a bar of no range", Bar(0, 0, 0, 0), false, false, false},
        {"a page as long as the range", Bar(0, 9, 10, 0), false, false, false},
        {"at the top", Bar(0, 100, 0, 0), true, false, true},
        {"in the middle", Bar(0, 100, 0, 50), true, true, true},
        {"at the bottom", Bar(0, 100, 0, 100), true, true, false},
        // With a page the last position is the range less the page.
        {"at the bottom of a paged bar", Bar(0, 99, 10, 90), true, true, false},
        {"one before it", Bar(0, 99, 10, 89), true, true, true},
        {"a range not from 0", Bar(-50, 50, 0, -50), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.readable, IsReadable(Own(c.r)));
        EXPECT_EQ(c.canUp, CanMove(Own(c.r), false));
        EXPECT_EQ(c.canDown, CanMove(Own(c.r), true));
    }
    // Either bar of a view is enough.
    ScrollView both = {kNone, Bar(0, 100, 0, 100)};
    EXPECT_TRUE(IsReadable(both));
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

TEST(NotchTiming, ByWhatTheNotchShows)
{
    struct Case { ClassAnswer known; bool readable, canMove, movedPast; NotchTiming timing; };
    const Case cases[] = {
        // A class that scrolls by itself gets nothing, whatever it shows now.
        {ANSWER_SCROLLS_ITSELF, true, true, false, NOTCH_NOTHING},
        {ANSWER_SCROLLS_ITSELF, false, false, false, NOTCH_NOTHING},
        // No position to read: as always.
        {ANSWER_UNKNOWN, false, false, false, NOTCH_AT_ONCE},
        {ANSWER_NEEDS_REQUESTS, false, false, false, NOTCH_AT_ONCE},
        // Unknown: watched, unless at the end of its range.
        {ANSWER_UNKNOWN, true, true, false, NOTCH_WATCH},
        {ANSWER_UNKNOWN, true, false, false, NOTCH_AT_ONCE},
        // Known to need the requests: at once, with no wait.
        {ANSWER_NEEDS_REQUESTS, true, true, false, NOTCH_AT_ONCE},
        {ANSWER_NEEDS_REQUESTS, true, false, false, NOTCH_AT_ONCE},
        // It went on past the last requests: a smooth scroller.
        {ANSWER_NEEDS_REQUESTS, true, true, true, NOTCH_LEARN_NOTHING},
        {ANSWER_NEEDS_REQUESTS, true, false, true, NOTCH_LEARN_NOTHING},
        {ANSWER_UNKNOWN, true, true, true, NOTCH_LEARN_NOTHING},
    };
    for (const Case& c : cases) {
        NotchWatchFacts f = {c.known, c.readable, c.canMove, c.movedPast};
        EXPECT_EQ(c.timing, DecideNotchTiming(f))
            << "known " << c.known << " readable " << c.readable << " can move " << c.canMove << " moved past "
            << c.movedPast;
    }
}

TEST(SmoothScroller, ShownOnlyBySameWindowAxisDirectionAndSoon)
{
    LastRequests last;
    last.idWindow = 0x1234;
    last.fVertical = true;
    last.fIncrease = true;
    last.after = Own(Bar(0, 100, 0, 20));
    last.dwTick = 0xFFFFFF00u;  // the tick count wraps in between
    const uint32_t soon = last.dwTick + 300;
    struct Case { const char* what; uintptr_t id; bool vertical; int32_t pos; uint32_t tick; bool shown; };
    const Case cases[] = {
        {"went on down", 0x1234, true, 23, soon, true},
        {"stayed where the requests left it", 0x1234, true, 20, soon, false},
        {"moved back up (the user, not an animation)", 0x1234, true, 17, soon, false},
        {"another window", 0x5678, true, 23, soon, false},
        {"the other axis", 0x1234, false, 23, soon, false},
        {"too late to be the same scroll", 0x1234, true, 23, last.dwTick + SMOOTH_LOOK_MS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shown, ShowsSmoothScroller(last, c.id, c.vertical, Own(Bar(0, 100, 0, c.pos)), c.tick));
    }
    LastRequests none = {};
    EXPECT_FALSE(ShowsSmoothScroller(none, 0, true, Own(Bar(0, 100, 0, 50)), 10));
    // Upward requests: further means smaller.
    last.fIncrease = false;
    EXPECT_TRUE(ShowsSmoothScroller(last, 0x1234, true, Own(Bar(0, 100, 0, 17)), soon));
}

TEST(ClassMemory, RemembersByNameUntilFull)
{
    ClassMemory memory = {};
    uint64_t a = HashClassName("WineConsoleClass");
    uint64_t b = HashClassName("ProbeView");
    EXPECT_NE(a, b);
    EXPECT_NE(HashClassName("Edit"), HashClassName("edit"));
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, a));
    EXPECT_TRUE(RememberClass(&memory, a, ANSWER_SCROLLS_ITSELF));
    EXPECT_TRUE(RememberClass(&memory, b, ANSWER_NEEDS_REQUESTS));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, a));
    EXPECT_EQ(ANSWER_NEEDS_REQUESTS, RecallClass(&memory, b));
    // A smooth scroller found later changes the answer in place.
    EXPECT_TRUE(RememberClass(&memory, b, ANSWER_SCROLLS_ITSELF));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, b));
    for (int i = 2; i < CLASS_MEMORY_SIZE; ++i)
        EXPECT_TRUE(RememberClass(&memory, HashClassName(("Class" + std::to_string(i)).c_str()),
                                  ANSWER_NEEDS_REQUESTS));
    // Full: a new class is not kept (each of its notches is watched afresh),
    // and the ones kept stay.
    uint64_t late = HashClassName("LateClass");
    EXPECT_FALSE(RememberClass(&memory, late, ANSWER_SCROLLS_ITSELF));
    EXPECT_EQ(ANSWER_UNKNOWN, RecallClass(&memory, late));
    EXPECT_EQ(ANSWER_SCROLLS_ITSELF, RecallClass(&memory, a));
}

TEST(ClassMemory, ThreadsClaimEntriesWithoutLosingOne)
{
    ClassMemory memory = {};
    const int kThreads = 4, kEach = CLASS_MEMORY_SIZE / kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&memory, t] {
            for (int i = 0; i < kEach; ++i)
                RememberClass(&memory, HashClassName(("T" + std::to_string(t) + "C" + std::to_string(i)).c_str()),
                              ANSWER_NEEDS_REQUESTS);
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(ANSWER_NEEDS_REQUESTS,
                      RecallClass(&memory, HashClassName(("T" + std::to_string(t) + "C" + std::to_string(i)).c_str())))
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
