/*
 * Checks the decisions behind wheel turns, middle clicks and panning by handing plain values to
 * functions and comparing the answers, so no window, hook or real clock takes part. A message is
 * first given a route; a wheel message then goes to DecideWheelAction, which keeps part notches
 * between calls in the WheelCarry its caller owns. Panning is built up from the offset that sets
 * direction and count, through the cadence that says when steps are due, to the session that joins
 * both. A session is begun, asked with PanSessionAt at each event and then with PanSessionAfter
 * about the next wake-up. Times are 32-bit millisecond counts that may wrap.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>

#include "click_logic.h"
#include "pan_logic.h"
#include "protocol.h"
#include "route_logic.h"
#include "scroll_logic.h"
#include "wheel_logic.h"

namespace {

// Registered messages lie between 0xC000 and 0xFFFF, so this one cannot meet a system message such
// as 522.
const uint32_t kWheelMsg = 0xC123;  // a registered message number

// The three middle-button and move messages are routed whatever the platform code is, even for 0.
// The wheel is where platforms differ: 400 takes 522 and 526 and ignores the registered message,
// 95 takes the registered one alone, and 0 takes none of them.
TEST(ClassifyMessage, RoutesByPlatformInOrder)
{
    struct Case { int32_t platform; uint32_t message; uint32_t uWheelMsg; Route route; };
    const Case cases[] = {
        {400, 519, kWheelMsg, ROUTE_MBUTTONDOWN},
        {400, 512, kWheelMsg, ROUTE_MOUSEMOVE},
        {400, 520, kWheelMsg, ROUTE_MBUTTONUP},
        {400, 522, kWheelMsg, ROUTE_WHEEL},
        {400, kWheelMsg, kWheelMsg, ROUTE_NONE},  // driver message means nothing on 400
        {95, kWheelMsg, kWheelMsg, ROUTE_WHEEL},
        {95, 522, kWheelMsg, ROUTE_NONE},          // WM_MOUSEWHEEL means nothing on 95
        {95, 0, 0, ROUTE_NONE},                    // unregistered wheel message matches nothing
        {95, 519, 0, ROUTE_MBUTTONDOWN},
        {0, 522, kWheelMsg, ROUTE_NONE},
        {0, kWheelMsg, kWheelMsg, ROUTE_NONE},
        {0, 512, kWheelMsg, ROUTE_MOUSEMOVE},
        {0, 520, 0, ROUTE_MBUTTONUP},
        {400, 521, kWheelMsg, ROUTE_NONE},         // middle double click is not a press
        {400, 0x00A7, kWheelMsg, ROUTE_NONE},      // non-client middle press
        {400, 1024, kWheelMsg, ROUTE_NONE},
        {400, 526, kWheelMsg, ROUTE_HWHEEL},       // the horizontal wheel: NT 4.0 and later only
        {95, 526, kWheelMsg, ROUTE_NONE},
        {0, 526, kWheelMsg, ROUTE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.route, ClassifyMessage(c.platform, c.message, c.uWheelMsg))
            << "platform " << c.platform << " message " << c.message;
}

// A message that was only peeked stays in the queue and will be seen again. Acting on it at that
// point would act twice on one click or notch.
TEST(ClassifyMessage, OnlyRemovalRoutes)
{
    EXPECT_TRUE(ShouldRoute(0, 1));    // HC_ACTION, PM_REMOVE
    EXPECT_FALSE(ShouldRoute(0, 0));   // peeked without removal
    EXPECT_FALSE(ShouldRoute(-1, 1));  // negative code: straight to the next hook
}

// Platform id 1 gives 95 whatever the major version is. Id 2 gives 400 from major version 4 on, so
// 3 falls to 0 and 10 must be compared as a number. Every other id in the table gives 0.
TEST(QueryVersionMap, PlatformIdAndMajor)
{
    struct Case { uint32_t id, major; int32_t code; };
    const Case cases[] = {{1, 4, 95}, {1, 0, 95}, {2, 3, 95}, {2, 4, 400}, {2, 5, 400}, {2, 10, 400},
                          {0, 3, 0}, {3, 6, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, MapPlatformCode(c.id, c.major)) << c.id << "/" << c.major;
}

// The number is read as unsigned 32-bit and then taken as signed. Overflow sticks at 0xFFFFFFFF,
// which reads as -1, and a minus sign is applied after that, so a huge negative text becomes 1.
// 2147483648 turns into INT32_MIN. Text without digits gives 0, and a blank between sign and
// digits counts as no digits.
TEST(ParseWheelScrollLines, StrtoulRulesReadAsSigned)
{
    struct Case { const char* text; int32_t lines; };
    const Case cases[] = {
        {"3", 3}, {" 5", 5}, {"\t\n\v\f\r7", 7}, {"3 lines", 3}, {"3abc", 3}, {"abc", 0}, {"", 0},
        {"-1", -1}, {"+4", 4}, {"4294967295", -1}, {"4294967296", -1},
        {"99999999999999999999999999", -1}, {"-99999999999999999999999999", 1},
        {"2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"-", 0}, {"+-3", 0}, {" - 3", 0},
        {"0", 0}, {"00012", 12}, {"-0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, ParseWheelScrollLines(c.text, std::strlen(c.text))) << "text '" << c.text << "'";
}

TEST(ParseWheelScrollLines, ReadsOnlyTheReturnedBytes)
{
    // Registry bytes need not end in a NUL: parsing must stop at the length.
    const char bytes[4] = {'1', '2', '3', '4'};
    // Four digits stand in memory but only two belong to the value. Reading on to a terminator
    // would give 1234 or run past the array.
    EXPECT_EQ(12, ParseWheelScrollLines(bytes, 2));
    const char withNul[] = {'4', 0, '9'};
    // Parsing also ends at a NUL inside the given length, so the 9 behind it is not read.
    EXPECT_EQ(4, ParseWheelScrollLines(withNul, 3));
    EXPECT_EQ(0, ParseWheelScrollLines(bytes, 0));
    EXPECT_EQ(0, ParseWheelScrollLines(nullptr, 5));
}

// Builds a vertical wheel message for platform 400 with all that is not set here at zero: no
// modifier keys, tick 0, window 0. The tests change single fields afterwards.
WheelInput Wheel400(int delta, int32_t lines)
{
    WheelInput in = {};
    in.platform = 400;
    in.message = 522;
    // The delta goes through 16 bits into the high word: -120 is 0xFF88 and gives 0xFF880000.
    // Without the step through uint16_t the sign would fill the bits above 32 on a 64-bit build.
    // The low word, which carries key flags, stays 0.
    in.wParam = (uintptr_t)((uint32_t)(uint16_t)(int16_t)delta << 16);
    in.uWheelMsg = kWheelMsg;
    in.linesPerNotch = lines;
    in.focusClass = "Edit";
    in.activeTitle = "Untitled - Notepad";
    return in;
}

// With a null carry each message stands alone and its remainder is lost. A count of 0 is still a
// scroll action with a code and a direction, so a caller has to look at the count as well as at
// the kind.
TEST(DecideWheelAction, CountsCodesAndShift)
{
    struct Case { int delta; int32_t lines; bool shift; int32_t count; uint16_t code; bool down; };
    // The count is delta times lines divided by 120 and rounded down: 40 x 3 / 120 = 1, while 30 x
    // 3 / 120 = 0.75 gives 0. A negative setting selects pages and counts one per 120 of delta,
    // whatever the negative value is. Shift doubles the rounded count. Both limits apply before
    // that doubling, so with Shift the largest counts are twice WHEEL_MAX_LINES for one notch and
    // twice WHEEL_MAX_REQUESTS for one message.
    const Case cases[] = {
        {120, 3, false, 3, CODE_LINEUP, false},
        {-120, 3, false, 3, CODE_LINEDOWN, true},
        {120, 3, true, 6, CODE_LINEUP, false},
        {-120, 0, false, 0, CODE_LINEDOWN, true},
        {-120, 0, true, 0, CODE_LINEDOWN, true},
        {120, -1, false, 1, CODE_PAGEUP, false},
        {-120, -1, true, 2, CODE_PAGEDOWN, true},
        {-120, INT32_MIN, false, 1, CODE_PAGEDOWN, true},
        {240, 3, false, 6, CODE_LINEUP, false},  // a driver's two notches at once
        {-40, 3, false, 1, CODE_LINEDOWN, true},
        {-30, 3, false, 0, CODE_LINEDOWN, true},  // a part of a notch alone sends nothing
        {-360, -1, true, 6, CODE_PAGEDOWN, true},  // pages count whole notches
        {-32768, 100, false, WHEEL_MAX_REQUESTS, CODE_LINEDOWN, true},
        {32767, 100, true, 2 * WHEEL_MAX_REQUESTS, CODE_LINEUP, false},
        // Bounded: an absurd setting cannot hold the thread for minutes.
        {-120, 1000000, false, WHEEL_MAX_LINES, CODE_LINEDOWN, true},
        {-120, INT32_MAX, true, 2 * WHEEL_MAX_LINES, CODE_LINEDOWN, true},
        {-120, WHEEL_MAX_LINES, true, 2 * WHEEL_MAX_LINES, CODE_LINEDOWN, true},
    };
    for (const Case& c : cases) {
        WheelInput in = Wheel400(c.delta, c.lines);
        in.shift = c.shift;
        WheelAction a = DecideWheelAction(in, nullptr);
        EXPECT_EQ(WA_SCROLL, a.nKind);
        EXPECT_EQ(c.count, a.nCount) << "delta " << c.delta << " lines " << c.lines << " shift " << c.shift;
        EXPECT_EQ(c.code, a.nCode);
        EXPECT_EQ(c.down, a.fDown);
    }
}

TEST(DecideWheelAction, ZeroDeltaChangesNothing)
{
    // A delta of 0 turned nothing: no action, and a downward run goes on.
    WheelCarry carry = {};
    WheelInput in = Wheel400(-60, 3);
    in.tick = 10;
    // 60 x 3 = 180 makes one request and leaves 60 of the 120 needed for the next.
    EXPECT_EQ(1, DecideWheelAction(in, &carry).nCount);
    WheelInput zero = Wheel400(0, 3);
    zero.tick = 20;
    WheelAction a = DecideWheelAction(zero, &carry);
    EXPECT_EQ(WA_NONE, a.nKind);
    EXPECT_EQ(0, a.nCount);
    zero.message = MSG_MOUSEHWHEEL;
    EXPECT_EQ(WA_NONE, DecideWheelAction(zero, &carry).nKind);
    // The 60 left over and the new 180 make 240, so two requests. Had the zero delta been taken
    // for an upward turn, the carry would have been dropped and only one would come.
    in.tick = 30;
    EXPECT_EQ(2, DecideWheelAction(in, &carry).nCount) << "the remainder of the run survives";
    WheelInput driver = Wheel400(0, 3);
    driver.platform = 95;
    // On 95 a message counts as a wheel message only when its number equals the registered one, so
    // both fields are set together.
    driver.message = driver.uWheelMsg = kWheelMsg;
    driver.wParam = 0;
    EXPECT_EQ(WA_NONE, DecideWheelAction(driver, &carry).nKind);
}

// With Ctrl or Alt held over a NifTerm title the wheel sends arrow keys, one for each full 120 of
// delta. The setting of 3 lines has no part in this: four messages of 30 give a single key, on the
// last. After a reversal counting begins again at zero, so -60, 60, 60 gives its key on the third
// message.
TEST(DecideWheelAction, TerminalArrowKeysCountWholeNotches)
{
    struct Run { const char* what; int deltas[6]; int32_t keys[6]; };
    const Run runs[] = {
        {"one notch", {-120}, {1}},
        {"two notches at once", {240}, {2}},
        {"four of 30: one key, on the fourth", {-30, -30, -30, -30}, {0, 0, 0, 1}},
        {"40 then 80", {-40, -80}, {0, 1}},
        {"reversal drops the carry", {-60, 60, 60}, {0, 0, 1}},
    };
    for (const Run& r : runs) {
        WheelCarry carry = {};
        // Unused places of the array are zero and end the run; the bound covers a run that fills
        // all six.
        for (int i = 0; i < 6 && r.deltas[i]; ++i) {
            WheelInput in = Wheel400(r.deltas[i], 3);
            in.activeTitle = "NifTerm - host";
            in.ctrl = true;
            // Ticks 10 ms apart keep the messages in one run, since a long pause would drop the
            // carry.
            in.tick = 10 + 10 * i;
            WheelAction a = DecideWheelAction(in, &carry);
            EXPECT_EQ(WA_ARROWKEY, a.nKind) << r.what;
            EXPECT_EQ(r.keys[i], a.nCount) << r.what << ": message " << i;
            EXPECT_EQ(r.deltas[i] < 0, a.fDown) << r.what;
        }
    }
    // Lines and arrow keys do not share what is left over.
    WheelCarry carry = {};
    WheelInput lines = Wheel400(-60, 3);
    EXPECT_EQ(1, DecideWheelAction(lines, &carry).nCount);
    WheelInput keys = lines;
    keys.activeTitle = "NifTerm";
    keys.alt = true;
    // The line scroll above left 60 behind. If the keys shared it, this message would already
    // complete 120 and send a key; with a carry of their own the first one comes with the next
    // message.
    EXPECT_EQ(0, DecideWheelAction(keys, &carry).nCount);
    EXPECT_EQ(1, DecideWheelAction(keys, &carry).nCount);
}

TEST(DecideWheelAction, DeltaWordByMessageForm)
{
    // 95: the driver message carries the delta in the low word.
    WheelInput in = Wheel400(0, 3);
    in.platform = 95;
    in.message = kWheelMsg;
    // As 32 bits -120 is 0xFFFFFF88. Its low word 0xFF88 is the delta on 95, where the high word
    // has to be left out of the reading.
    in.wParam = (uintptr_t)(uint32_t)-120;  // two's complement: bit 15 set
    EXPECT_TRUE(DecideWheelAction(in, nullptr).fDown);
    in.wParam = 120;
    EXPECT_FALSE(DecideWheelAction(in, nullptr).fDown);
    // 400: key flags in the low word change nothing.
    WheelInput w = Wheel400(120, 3);
    // If the low word were taken for the delta, bit 15 would turn the direction to down. The shift
    // flag in it must not double the count either: doubling follows the shift field, which is
    // false, so 3 requests remain.
    w.wParam |= 0x0004 | 0x8000;  // MK_SHIFT and a stray bit 15 in the low word
    WheelAction a = DecideWheelAction(w, nullptr);
    EXPECT_FALSE(a.fDown);
    EXPECT_EQ(3, a.nCount);
}

// The rules run from the shell classes over the two excluded titles to the terminal's arrow keys
// and last the Opus classes, and the first match wins. Rows that satisfy two rules pin this order.
// The shell names match as prefixes with case respected, and the Opus classes are excluded only on
// 400.
TEST(DecideWheelAction, ExclusionsInOrder)
{
    // These eight bytes exclude a window wherever they stand in its title, at the front or at the
    // end. The rows with seven and three of them must not match.
    const std::string explorer = "\xB4\xB8\xBD\xCC\xDF\xDB\xB0\xD7";
    // A long class and title that match no rule must come through as a plain scroll.
    const std::string longClass(1023, 'x');
    struct Case { int32_t platform; std::string cls; std::string title; bool ctrl, alt, shift; WheelKind kind; };
    const Case cases[] = {
        {400, "Progman", "NifTerm", true, false, false, WA_NONE},  // shell focus wins over NifTerm
        {400, "ProgmanX", "x", false, false, false, WA_NONE},
        {400, "Shell_TrayWnd", "x", false, false, false, WA_NONE},
        {400, "progman", "x", false, false, false, WA_SCROLL},      // case-sensitive
        {400, "Progma", "x", false, false, false, WA_SCROLL},
        {400, "Edit", explorer + " - C:\\", false, false, false, WA_NONE},
        {400, "Edit", "C:\\Windows - " + explorer, false, false, false, WA_NONE},
        {400, "Edit", explorer.substr(0, 7), false, false, false, WA_SCROLL},  // shorter than 8 bytes
        {400, "Edit", "\xB4\xB8\xBD", false, false, false, WA_SCROLL},
        {400, "Edit", "CPS Task Manager Tab 1", false, false, false, WA_NONE},
        {400, "Edit", "CPS Task Manager Ta", false, false, false, WA_SCROLL},
        {400, "Edit", "NifTerm - host", true, false, false, WA_ARROWKEY},
        {400, "Edit", "NifTerm - host", false, true, false, WA_ARROWKEY},
        {400, "Edit", "NifTerm - host", false, false, true, WA_SCROLL},  // Shift alone scrolls
        {400, "Edit", "NifTerm - host", false, false, false, WA_SCROLL},
        {400, "OpusApp", "NifTerm", true, false, false, WA_ARROWKEY},   // NifTerm is tested before Opus
        {400, "Edit", explorer + "NifTerm", true, false, false, WA_NONE},
        {400, "OpusApp", "Document1", false, false, false, WA_NONE},
        {400, "OpusDesk", "x", false, false, false, WA_NONE},
        {400, "OpusMwd", "x", false, false, false, WA_NONE},
        {400, "OpusWwd", "x", false, false, false, WA_SCROLL},  // handled by delivery, not here
        {95, "OpusApp", "x", false, false, false, WA_SCROLL},
        {95, "OpusMwd", "x", false, false, false, WA_SCROLL},
        {400, "", "", false, false, false, WA_SCROLL},          // unreadable texts count as empty
        {400, longClass, longClass, false, false, false, WA_SCROLL},
    };
    for (const Case& c : cases) {
        WheelInput in = Wheel400(-120, 3);
        // Platform 95 needs its own form of the message, with the registered number and the delta
        // in the low word; the form for 400 would not be read as a wheel turn there.
        if (c.platform == 95) {
            in.platform = 95;
            in.message = kWheelMsg;
            in.wParam = (uintptr_t)(uint32_t)-120;
        }
        in.focusClass = c.cls.c_str();
        in.activeTitle = c.title.c_str();
        in.ctrl = c.ctrl;
        in.alt = c.alt;
        in.shift = c.shift;
        WheelAction a = DecideWheelAction(in, nullptr);
        EXPECT_EQ(c.kind, a.nKind) << "platform " << c.platform << " class '" << c.cls << "' title '" << c.title
                                   << "'";
        if (c.kind == WA_ARROWKEY)
            EXPECT_TRUE(a.fDown);
    }
}

// A null class or title matches none of the exclusions and must not be read through.
TEST(DecideWheelAction, NullTextsAreEmpty)
{
    WheelInput in = Wheel400(120, 3);
    in.focusClass = nullptr;
    in.activeTitle = nullptr;
    EXPECT_EQ(WA_SCROLL, DecideWheelAction(in, nullptr).nKind);
}

// One run of wheel messages through one carry: the requests each message
// sends. Ticks in ms; windows are the one under the pointer.
TEST(DecideWheelAction, FineDeltasCarryTheRemainder)
{
    // The carry keeps the remainder of delta times lines below 120. For four deltas of 30 with 3
    // lines the sums are 90, 180, 150 and 120, giving 0, 1, 1 and 1 requests and nothing left. In
    // "reversal back" 300 leaves 60, the turn to +20 drops it and starts at 60, the turn to -20
    // does the same, and then 60 + 300 = 360 gives 3.
    struct Step { int delta; uint32_t tick; uintptr_t window; int32_t count; };
    struct Run { const char* what; int32_t lines; bool shift; Step steps[6]; };
    const uintptr_t A = 0x1234, B = 0x5678;
    // A pause drops the carry at 1000 ms but not at 999: from tick 10 to 1010 one request comes,
    // from 1010 to 2009 two. Across the wrap from 0xFFFFFF00 to 0x10 the unsigned difference is
    // 272 ms, so the run goes on. Shift doubles only what has been completed, and the carry itself
    // stays undoubled.
    const Run runs[] = {
        {"four of 30, 3 lines", 3, false, {{-30, 10, A, 0}, {-30, 20, A, 1}, {-30, 30, A, 1}, {-30, 40, A, 1}}},
        {"four of 30, 1 line", 1, false, {{30, 10, A, 0}, {30, 20, A, 0}, {30, 30, A, 0}, {30, 40, A, 1}}},
        {"40 then 80, 3 lines", 3, false, {{40, 10, A, 1}, {80, 20, A, 2}}},
        {"60, 60, 3 lines", 3, false, {{60, 10, A, 1}, {60, 20, A, 2}}},
        {"reversal drops the carry", 3, false, {{60, 10, A, 1}, {-60, 20, A, 1}, {-60, 30, A, 2}}},
        {"reversal back", 3, false, {{-100, 10, A, 2}, {20, 20, A, 0}, {-20, 30, A, 0}, {-100, 40, A, 3}}},
        {"window change drops it", 3, false, {{-60, 10, A, 1}, {-60, 20, B, 1}, {-60, 30, B, 2}}},
        {"pause of 1 s drops it", 3, false, {{-60, 10, A, 1}, {-60, 1010, A, 1}, {-60, 2009, A, 2}}},
        {"tick wraps", 3, false, {{-60, 0xFFFFFF00u, A, 1}, {-60, 0x10, A, 2}}},
        {"Shift doubles what completes", 3, true, {{-30, 10, A, 0}, {-30, 20, A, 2}, {-30, 30, A, 2}, {-30, 40, A, 2}}},
        {"page mode: a page per 120", -1, false, {{-60, 10, A, 0}, {-60, 20, A, 1}, {-240, 30, A, 2}, {-119, 40, A, 0}}},
        {"page mode with Shift", -1, true, {{-40, 10, A, 0}, {-80, 20, A, 2}}},
        {"0 lines: nothing, ever", 0, false, {{-120, 10, A, 0}, {-240, 20, A, 0}}},
        {"8s of a touchpad", 3, false, {{-8, 10, A, 0}, {-8, 20, A, 0}, {-8, 30, A, 0}, {-8, 40, A, 0}, {-8, 50, A, 1}}},
    };
    for (const Run& r : runs) {
        // A fresh carry for each run, so that no row depends on the one before it.
        WheelCarry carry = {};
        for (const Step& st : r.steps) {
            // Steps not filled in have delta 0 and end the run. A zero delta can therefore not be
            // tested in this table.
            if (st.delta == 0)
                break;
            WheelInput in = Wheel400(st.delta, r.lines);
            in.shift = r.shift;
            in.tick = st.tick;
            in.idPointerWindow = st.window;
            WheelAction a = DecideWheelAction(in, &carry);
            EXPECT_EQ(WA_SCROLL, a.nKind) << r.what;
            EXPECT_EQ(st.count, a.nCount) << r.what << ": delta " << st.delta << " at " << st.tick;
            EXPECT_EQ(st.delta < 0, a.fDown) << r.what;
        }
    }
}

// An excluded message must neither add to the remainder nor clear it. The first call leaves 60,
// and 60 + 180 = 240 gives two requests at the end. Either mistake would leave only one: counting
// the excluded turn uses the remainder up, and clearing loses it.
TEST(DecideWheelAction, ExcludedMessagesLeaveTheCarryAlone)
{
    WheelCarry carry = {};
    WheelInput in = Wheel400(-60, 3);
    in.tick = 10;
    EXPECT_EQ(1, DecideWheelAction(in, &carry).nCount);
    WheelInput excluded = in;
    excluded.focusClass = "Progman";
    excluded.tick = 20;
    EXPECT_EQ(WA_NONE, DecideWheelAction(excluded, &carry).nKind);
    in.tick = 30;
    EXPECT_EQ(2, DecideWheelAction(in, &carry).nCount);
}

// The two axes also turn in opposite directions here. With a single carry every message would
// count as a reversal and clear it, and as 90 and 45 stay below 120, both sums would be 0.
TEST(DecideWheelAction, DiagonalTouchpadKeepsBothRemainders)
{
    // 20 vertical messages of 30 interleaved with 20 horizontal ones of 15,
    // 3 lines and 3 characters per notch: the vertical ones alone give 15
    // requests, the horizontal ones 7 (20 x 15 x 3 / 120 = 7.5).
    WheelCarry carry = {};
    int32_t vertical = 0, horizontal = 0;
    for (int i = 0; i < 20; ++i) {
        WheelInput v = Wheel400(-30, 3);
        // Messages of one axis come 20 ms apart, far below the pause that would drop its
        // remainder.
        v.tick = 10 + 20 * i;
        vertical += DecideWheelAction(v, &carry).nCount;
        WheelInput h = Wheel400(15, 3);
        h.message = MSG_MOUSEHWHEEL;
        h.tick = 20 + 20 * i;
        horizontal += DecideWheelAction(h, &carry).nCount;
    }
    EXPECT_EQ(15, vertical);
    EXPECT_EQ(7, horizontal);
}

// In page mode the codes are 3 for right and 2 for left. The setting counts characters here but is
// used as the lines are: 240 x 5 / 120 = 10, and 40 x 3 / 120 = 1.
TEST(DecideWheelAction, HorizontalWheel)
{
    // WM_MOUSEHWHEEL: positive is right (SB_LINERIGHT 1), negative left (SB_LINELEFT 0).
    struct Case { int delta; int32_t chars; bool shift; int32_t count; uint16_t code; };
    const Case cases[] = {
        {120, 3, false, 3, 1}, {-120, 3, false, 3, 0}, {120, 3, true, 6, 1}, {-240, 5, false, 10, 0},
        {40, 3, false, 1, 1}, {120, -1, false, 1, 3}, {-120, -1, false, 1, 2}, {-120, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        WheelInput in = Wheel400(c.delta, c.chars);
        in.message = MSG_MOUSEHWHEEL;
        in.shift = c.shift;
        WheelAction a = DecideWheelAction(in, nullptr);
        EXPECT_EQ(WA_SCROLL, a.nKind) << c.delta;
        EXPECT_EQ(c.count, a.nCount) << "delta " << c.delta << " chars " << c.chars;
        EXPECT_EQ(c.code, a.nCode) << "delta " << c.delta << " chars " << c.chars;
    }
    // Each axis keeps its own remainder: a diagonal scroll interleaves them.
    WheelCarry carry = {};
    WheelInput v = Wheel400(-60, 3);
    WheelInput h = v;
    h.message = MSG_MOUSEHWHEEL;
    // Each axis gives 180 / 120 = 1 and keeps 60, so the second round gives 240 / 120 = 2 for
    // both. A shared remainder would already make the first horizontal call return 2.
    EXPECT_EQ(1, DecideWheelAction(v, &carry).nCount);
    EXPECT_EQ(1, DecideWheelAction(h, &carry).nCount);
    EXPECT_EQ(2, DecideWheelAction(v, &carry).nCount);
    EXPECT_EQ(2, DecideWheelAction(h, &carry).nCount);
    // The same exclusions; the terminal's arrow keys are the vertical wheel's alone.
    struct Rule { const char* cls; const char* title; bool ctrl; WheelKind kind; };
    // With Ctrl held over the terminal the horizontal wheel does nothing at all, neither arrow
    // keys nor scrolling; without Ctrl it scrolls as usual.
    const Rule rules[] = {
        {"Progman", "x", false, WA_NONE}, {"Edit", "CPS Task Manager Tab", false, WA_NONE},
        {"OpusApp", "x", false, WA_NONE}, {"Edit", "NifTerm", true, WA_NONE}, {"Edit", "NifTerm", false, WA_SCROLL},
    };
    for (const Rule& r : rules) {
        WheelInput in = Wheel400(120, 3);
        in.message = MSG_MOUSEHWHEEL;
        in.focusClass = r.cls;
        in.activeTitle = r.title;
        in.ctrl = r.ctrl;
        EXPECT_EQ(r.kind, DecideWheelAction(in, nullptr).nKind) << r.cls << " / " << r.title;
    }
}

// A vertical request is probed at the right edge and at the pointer's height, a horizontal one at
// the bottom edge and at the pointer's x. The offset is added to the edge: 300 + 10 = 310 lies
// outside the rectangle and 300 - 10 = 290 inside.
TEST(ProbePoint, OutsideAndInsideEdges)
{
    const Rect32 rc = {100, 200, 300, 400};
    const Point32 ptr = {150, 250};
    struct Case { uint32_t msg; int32_t offset; int32_t x, y; };
    const Case cases[] = {
        {MSG_VSCROLL, 10, 310, 250}, {MSG_VSCROLL, -10, 290, 250},
        {MSG_HSCROLL, 10, 150, 410}, {MSG_HSCROLL, -10, 150, 390},
    };
    for (const Case& c : cases) {
        Point32 p = ProbePoint(c.msg, ptr, rc, c.offset);
        EXPECT_EQ(c.x, p.x) << c.msg << " " << c.offset;
        EXPECT_EQ(c.y, p.y) << c.msg << " " << c.offset;
    }
}

// The shell names match as prefixes, so a class with more text behind the name still counts. The
// MDI names must match as a whole and in the same case. A null class name is an ordinary "no" for
// the shell test.
TEST(ScrollDeliveryRules, ShellAndMdiTests)
{
    EXPECT_TRUE(IsShellGrandparent("Progman"));
    EXPECT_TRUE(IsShellGrandparent("ProgmanFoo"));
    EXPECT_TRUE(IsShellGrandparent("CabinetWClass"));
    EXPECT_TRUE(IsShellGrandparent("CabinetWClass2"));
    EXPECT_FALSE(IsShellGrandparent("Cabinet"));
    EXPECT_FALSE(IsShellGrandparent(""));
    EXPECT_FALSE(IsShellGrandparent(nullptr));
    EXPECT_TRUE(IsMdiClass("MDIClient"));
    EXPECT_TRUE(IsMdiClass("AfxMDIFrame"));
    EXPECT_FALSE(IsMdiClass("MDIClient2"));  // whole-name equality
    EXPECT_FALSE(IsMdiClass("mdiclient"));
    EXPECT_FALSE(IsMdiClass(""));
}

// For OpusWwd every second request is dropped and the others go to the parent. The flag belongs to
// the caller and must live on between calls: 0 lets the request through and becomes 1, and 1 drops
// it and returns to 0. Other classes, even one that only begins with this name, leave it as it is.
TEST(ScrollDeliveryRules, WordWindowAlternates)
{
    int32_t flag = 0;
    EXPECT_EQ(ALT_TO_PARENT, ApplyWordAlternation("OpusWwd", &flag));
    EXPECT_EQ(ALT_DROP, ApplyWordAlternation("OpusWwd", &flag));
    EXPECT_EQ(ALT_NOT_WORD, ApplyWordAlternation("Edit", &flag));  // others leave the flag alone
    EXPECT_EQ(ALT_TO_PARENT, ApplyWordAlternation("OpusWwd", &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(ALT_NOT_WORD, ApplyWordAlternation("OpusWwdX", &flag));
    EXPECT_EQ(1, flag);
}

// Each axis is judged by itself. Up to 16 either way is the dead zone, 17 to 48 gives one line a
// step, and from 49 on it is three, so (60, 20) scrolls three to the right and one down. Negative
// dy is up. The INT32_MIN rows rule out taking the absolute value by negation, which would
// overflow.
TEST(ClassifyPanOffset, DirectionsCountsAndBounds)
{
    struct Case { int32_t dx, dy; int32_t cursor; int32_t h, hc, v, vc; };
    const Case cases[] = {
        {0, 0, IDCUR_PAN, 0, 0, 0, 0},
        {16, -16, IDCUR_PAN, 0, 0, 0, 0},
        {-16, 16, IDCUR_PAN, 0, 0, 0, 0},
        {17, 0, IDCUR_PAN_E, 1, 1, 0, 0},
        {48, 0, IDCUR_PAN_E, 1, 1, 0, 0},
        {49, 0, IDCUR_PAN_E, 1, 3, 0, 0},
        {-17, 0, IDCUR_PAN_W, -1, 1, 0, 0},
        {-48, 0, IDCUR_PAN_W, -1, 1, 0, 0},
        {-49, 0, IDCUR_PAN_W, -1, 3, 0, 0},
        {0, -17, IDCUR_PAN_N, 0, 0, -1, 1},
        {0, -49, IDCUR_PAN_N, 0, 0, -1, 3},
        {0, 17, IDCUR_PAN_S, 0, 0, 1, 1},
        {0, 49, IDCUR_PAN_S, 0, 0, 1, 3},
        {17, -17, IDCUR_PAN_NE, 1, 1, -1, 1},
        {60, 20, IDCUR_PAN_SE, 1, 3, 1, 1},
        {-17, 17, IDCUR_PAN_SW, -1, 1, 1, 1},
        {-49, -20, IDCUR_PAN_NW, -1, 3, -1, 1},
        {INT32_MAX, INT32_MIN, IDCUR_PAN_NE, 1, 3, -1, 3},
        {INT32_MIN, INT32_MAX, IDCUR_PAN_SW, -1, 3, 1, 3},
    };
    for (const Case& c : cases) {
        PanStep s = ClassifyPanOffset(c.dx, c.dy);
        EXPECT_EQ(c.cursor, s.idCursor) << c.dx << "," << c.dy;
        EXPECT_EQ(c.h, s.hStep) << c.dx << "," << c.dy;
        EXPECT_EQ(c.hc, s.hCount) << c.dx << "," << c.dy;
        EXPECT_EQ(c.v, s.vStep) << c.dx << "," << c.dy;
        EXPECT_EQ(c.vc, s.vCount) << c.dx << "," << c.dy;
    }
}

TEST(PanCadence, StepsOfOneExcursionFollowTheClock)
{
    // One pan from its start; each row is a move or wake-up at time t
    // (ms since the start) with the pointer inside or outside the dead
    // zone, and the periods' lines the step sends (0: no step).
    struct Event { uint32_t t; bool outside; int32_t periods; const char* what; };
    // The schedule moves on in periods of 50 ms from the first step at 7, so a step taken late at
    // 208 is followed by the one due at 257, not at 258. At 1560 the periods of 1500 and 1550 are
    // both owed and come as 2. At 2100 eight periods from 1750 on are due, which is over the
    // bound: the rest is forgotten and the next step falls at 2150.
    const Event events[] = {
        {0, false, 0, "first moves in the dead zone"},
        {5, false, 0, "still inside"},
        {7, true, 1, "leaves the dead zone: the first step at once"},
        {20, true, 0, "a move 13 ms later"},
        {56, true, 0, "one ms before due"},
        {57, true, 1, "due"},
        {60, true, 0, "a move right after"},
        {107, true, 1, "due again"},
        {110, false, 0, "back inside"},
        {130, true, 0, "out again 23 ms after the last step: not before its period"},
        {157, true, 1, "one period after the last step"},
        {208, true, 1, "a wake-up 1 ms late keeps the pace: due 207"},
        {256, true, 0, "the next is due at 257"},
        {257, true, 1, "due"},
        {400, false, 0, "inside"},
        {1400, true, 1, "out after a long rest inside: one period's lines, no more"},
        {1449, true, 0, "49 ms later"},
        {1450, true, 1, "50 ms later"},
        {1560, true, 2, "60 ms late (a slow step): the two periods due at 1500 and 1550"},
        {1599, true, 0, "the fraction is kept: the next is due at 1600"},
        {1600, true, 1, "due"},
        {1700, true, 2, "a period missed"},
        {2100, true, PAN_CATCHUP_STEPS, "far behind: no more than the bound"},
        {2149, true, 0, "and the schedule starts afresh, not owed the rest"},
        {2150, true, 1, "a period after the fresh start"},
    };
    PanCadence c;
    StartPanCadence(&c);
    // One cadence runs through all rows in order, so a row cannot be moved or removed without
    // changing what later rows expect.
    for (const Event& e : events)
        EXPECT_EQ(e.periods, PanStepsDue(&c, e.t, e.outside)) << "t=" << e.t << ": " << e.what;
}

// A thread that rests outside the dead zone, `count` lines a period: each
// step costs `cost` ms a line, then it sleeps the wait the cadence gives
// (plus `late` ms of wake-up delay); with `moveEvery` the pointer also moves
// that often. Lines sent in `ms`, and the most sent by one step.
struct Rested { int lines; int most; };
// Plays the thread on an invented clock. The next event is the earlier of the wake-up and the next
// pointer move; the cadence is asked at that time, the cost of the lines sent is added, and the
// wait is then measured from the end of the step.
static Rested LinesWhileResting(uint32_t start, uint32_t ms, int count, uint32_t cost, uint32_t late,
                                uint32_t moveEvery)
{
    PanCadence c;
    StartPanCadence(&c);
    Rested r = {0, 0};
    uint32_t wake = start, nextMove = start + moveEvery;
    for (;;) {
        // The signed difference compares two times correctly across the wrap of the counter as
        // long as they lie less than 2^31 ms apart. A plain comparison would fail in the run that
        // crosses the wrap.
        bool byMove = moveEvery && (int32_t)(nextMove - wake) < 0;
        uint32_t t = byMove ? nextMove : wake;
        if (t - start >= ms)
            return r;
        if (byMove)
            nextMove += moveEvery;
        // The pointer counts as outside the dead zone at every event. The answer is a number of
        // periods, each worth count lines.
        if (int32_t n = PanStepsDue(&c, t, true)) {
            r.lines += n * count;
            r.most = n * count > r.most ? n * count : r.most;
            t += n * count * cost;
        }
        uint32_t w = PanStepWait(&c, t);
        // A wait of 0 would let the thread wake again and again without a pause, and one longer
        // than a period would miss a step.
        EXPECT_GE(w, 1u);
        EXPECT_LE(w, (uint32_t)PAN_STEP_MS);
        // the wake-up is armed afresh after every event
        wake = t + w + late;
        while (moveEvery && (int32_t)(nextMove - t) < 0)
            nextMove += moveEvery;  // moves queued during a step come as one
    }
}

TEST(PanCadence, TheDistanceSetsTheSpeedWhateverAStepCosts)
{
    // Two seconds at rest: 40 lines near the anchor, 120 far out, until the
    // window's own cost per line allows no more; never more than the bound
    // at once.
    struct Case { int count; uint32_t cost, late, moveEvery; int minLines, maxLines; const char* what; };
    // At 50 ms a period two seconds hold 40 steps, which is 40 lines near and 120 far out. At 18
    // ms a line a far step costs 54 ms, more than its period, so the window sets the limit: 2000 /
    // 18 = 111. At 40 ms a line that would be 50, and the upper bound lies above it because a step
    // begun before the end counts with all its lines.
    const Case cases[] = {
        {1, 0, 0, 0, 40, 40, "instant window, near: 20 lines a second"},
        {PAN_FAST_COUNT, 0, 0, 0, 120, 120, "instant window, far: 60 lines a second"},
        {1, 1, 3, 0, 40, 40, "1 ms a line, woken 3 ms late: the same pace"},
        {1, 18, 9, 0, 40, 40, "18 ms a line (an Edit), woken 9 ms late"},
        {PAN_FAST_COUNT, 5, 0, 0, 117, 120, "5 ms a line, far"},
        {PAN_FAST_COUNT, 10, 0, 0, 114, 120, "10 ms a line, far: 600 ms of every second"},
        {PAN_FAST_COUNT, 10, 30, 0, 114, 120, "10 ms a line, far, and 30 ms to repaint after each step"},
        {PAN_FAST_COUNT, 18, 0, 0, 105, 111, "18 ms a line, far: as fast as the window goes"},
        {PAN_FAST_COUNT, 18, 15, 0, 100, 111, "the same, woken 15 ms late"},
        {PAN_FAST_COUNT, 40, 0, 0, 45, 56, "40 ms a line, far: the window's pace"},
        {1, 0, 0, 3, 40, 40, "the pointer moving every 3 ms: no faster than resting"},
        {1, 18, 2, 7, 40, 40, "18 ms a line, moving every 7 ms"},
    };
    for (const Case& c : cases) {
        Rested r = LinesWhileResting(1000, 2000, c.count, c.cost, c.late, c.moveEvery);
        EXPECT_GE(r.lines, c.minLines) << c.what;
        EXPECT_LE(r.lines, c.maxLines) << c.what;
        // Catching up may join several periods into one step, but not more than the bound, however
        // slow the window is.
        EXPECT_LE(r.most, PAN_CATCHUP_STEPS * c.count) << c.what;
    }
}

TEST(PanCadence, WithoutCatchingUpALateStepStartsAfresh)
{
    // The controller's pan over another process's window: one period's
    // lines a step, however late.
    PanCadence c;
    // The second argument bounds the periods one step may make up for. With 1, the call at 130
    // owes the periods of 50 and 100, sends one and starts afresh, so the next is due at 180. At
    // 240 only the period of 230 is owed; nothing is given up, the pace is kept and 280 comes
    // next.
    StartPanCadence(&c, 1);
    EXPECT_EQ(1, PanStepsDue(&c, 0, true));
    EXPECT_EQ(1, PanStepsDue(&c, 130, true)) << "80 ms late";
    EXPECT_EQ(0, PanStepsDue(&c, 179, true)) << "afresh from 130";
    EXPECT_EQ(1, PanStepsDue(&c, 180, true));
    EXPECT_EQ(1, PanStepsDue(&c, 240, true)) << "10 ms late keeps the pace";
    EXPECT_EQ(0, PanStepsDue(&c, 279, true));
    EXPECT_EQ(1, PanStepsDue(&c, 280, true));
}

TEST(PanCadence, TickCountWrapChangesNothing)
{
    for (uint32_t cost : {0u, 18u, 54u}) {
        Rested a = LinesWhileResting(1000, 2000, PAN_FAST_COUNT, cost, 1, 0);
        // This start lies 1024 ms before the counter wraps, so the wrap falls in the middle of the
        // two seconds. The number of lines must be the same as in the run that does not cross it.
        Rested b = LinesWhileResting(0xFFFFFC00u, 2000, PAN_FAST_COUNT, cost, 1, 0);
        EXPECT_EQ(a.lines, b.lines) << "steps of " << cost << " ms a line across the wrap";
    }
    // A schedule read 30 days later (a pan left resting in the dead zone)
    // neither waits for ages nor bursts.
    PanCadence c;
    StartPanCadence(&c);
    EXPECT_EQ(1, PanStepsDue(&c, 10, true));
    // Thirty days are 2592000000 ms, more than 2^31. The signed difference to the old due time is
    // then negative and would look like a step not yet due, so the cadence has to recognise this
    // case and send one period's lines.
    uint32_t later = 10 + 30u * 24 * 3600 * 1000;
    EXPECT_EQ(1, PanStepsDue(&c, later, true));
    EXPECT_EQ(0, PanStepsDue(&c, later + 1, true));
    // The schedule has started again at the late time, so 1 ms after it 49 ms remain.
    EXPECT_EQ((uint32_t)PAN_STEP_MS - 1, PanStepWait(&c, later + 1));
}

// The pan object: what each operation tells its owner to do.
TEST(PanSession, BeginMoveWakeAndEndSayWhatToDo)
{
    PanSession s = {};
    const Point32 anchor = {300, 250};
    PanDo d = PanSessionBegin(&s, anchor);
    EXPECT_TRUE(s.fActive);
    EXPECT_FALSE(d.fStep) << "the first move only starts the pan";
    EXPECT_TRUE(d.fCursor);
    EXPECT_EQ(IDCUR_PAN, d.idCursor);

    // In the dead zone: the neutral cursor, no step, no wake-up.
    d = PanSessionAt(&s, {310, 255}, 1000, true);
    EXPECT_FALSE(d.fStep);
    EXPECT_TRUE(d.fCursor);
    EXPECT_EQ(IDCUR_PAN, d.idCursor);
    // PanSessionAfter is told whether a step was taken. With none due ahead, the owner must stop
    // its wake-up and not leave it running.
    EXPECT_EQ(PAN_WAKE_KILL, PanSessionAfter(&s, 1000, d.fStep).kind);

    // Out to the right and down: a step at once, its cursor, and a wake-up
    // one period on, armed afresh.
    d = PanSessionAt(&s, {360, 270}, 1010, true);
    EXPECT_TRUE(d.fStep);
    EXPECT_EQ(1, d.step.hStep);
    EXPECT_EQ(PAN_FAST_COUNT, d.step.hCount);
    EXPECT_EQ(1, d.step.vStep);
    EXPECT_EQ(1, d.step.vCount);
    EXPECT_EQ(IDCUR_PAN_SE, d.idCursor);
    PanWake w = PanSessionAfter(&s, 1012, d.fStep);
    EXPECT_EQ(PAN_WAKE_ARM, w.kind);
    // The step was due at 1010 and the next is due at 1060. Asked at 1012, the session gives 48
    // ms, so the time a step takes does not slow the pace.
    EXPECT_EQ((uint32_t)PAN_STEP_MS - 2, w.msWait) << "the step took 2 ms of the period";
    EXPECT_TRUE(w.fAfresh);

    // A move before it is due: the cursor follows, no step, the armed
    // wake-up stays.
    d = PanSessionAt(&s, {361, 270}, 1030, true);
    EXPECT_FALSE(d.fStep);
    EXPECT_TRUE(d.fCursor);
    w = PanSessionAfter(&s, 1030, d.fStep);
    EXPECT_EQ(PAN_WAKE_ARM, w.kind);
    EXPECT_FALSE(w.fAfresh);

    // The wake-up when due: a step, and the cursor with it.
    d = PanSessionAt(&s, {361, 270}, 1060, false);
    EXPECT_TRUE(d.fStep);
    EXPECT_TRUE(d.fCursor);
    // An early wake-up shows nothing.
    d = PanSessionAt(&s, {361, 270}, 1070, false);
    // The last step was due at 1060 and the next falls at 1110. A wake-up at 1070 must not even
    // set the cursor, unlike a pointer move at such a time.
    EXPECT_FALSE(d.fStep);
    EXPECT_FALSE(d.fCursor);

    // Ended: nothing more, whatever comes.
    EXPECT_EQ(PAN_WAKE_KILL, PanSessionEnd(&s).kind);
    EXPECT_FALSE(s.fActive);
    d = PanSessionAt(&s, {400, 400}, 2000, true);
    EXPECT_FALSE(d.fStep);
    EXPECT_FALSE(d.fCursor);
    // Even when told that a step was taken, an ended session asks for the wake-up to be stopped.
    EXPECT_EQ(PAN_WAKE_KILL, PanSessionAfter(&s, 2000, true).kind);
}

TEST(PanSession, EndedDuringItsStepArmsNoWakeUp)
{
    // A request may run a loop of its own in which the button-up ends the
    // pan: after the step there is nothing to wake.
    PanSession s = {};
    PanSessionBegin(&s, {0, 0});
    PanDo d = PanSessionAt(&s, {0, 100}, 10, true);
    ASSERT_TRUE(d.fStep);
    PanSessionEnd(&s);
    // d.fStep was set before the pan ended and is still true. The session's own state must decide,
    // or a wake-up would be armed for a pan that is over.
    EXPECT_EQ(PAN_WAKE_KILL, PanSessionAfter(&s, 12, d.fStep).kind);
}

// The launch code adds 1 for Shift and 2 for Ctrl, and 0 means that nothing is launched. Alt does
// not change a launch. Without Shift and Ctrl, Alt takes away the double-click check but leaves
// panning, so Alt with the middle button can still start a pan.
TEST(ChooseMiddleClickAction, ModifierTable)
{
    struct Case { bool shift, ctrl, alt; int32_t launch; bool dbl, pan; };
    const Case cases[] = {
        {true, true, false, 3, false, false}, {true, true, true, 3, false, false},
        {false, true, false, 2, false, false}, {false, true, true, 2, false, false},
        {true, false, false, 1, false, false}, {true, false, true, 1, false, false},
        {false, false, false, 0, true, true}, {false, false, true, 0, false, true},
    };
    for (const Case& c : cases) {
        MiddleClickAction a = ChooseMiddleClickAction(c.shift, c.ctrl, c.alt);
        EXPECT_EQ(c.launch, a.launchCode) << c.shift << c.ctrl << c.alt;
        EXPECT_EQ(c.dbl, a.consultDoubleClick) << c.shift << c.ctrl << c.alt;
        EXPECT_EQ(c.pan, a.consultPanSwitch) << c.shift << c.ctrl << c.alt;
    }
}

}  // namespace
