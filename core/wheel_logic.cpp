/*
 * Turns one wheel message into scroll requests, arrow keys or nothing. DecideWheelAction first
 * sets aside the windows to be left alone, takes direction and size from the message, and lets
 * CarryWheel convert the size into whole requests. The fraction left over stays in the caller's
 * WheelCarry, one run per axis, so the same carry must be passed each time for small deltas to add
 * up.
 */
#include "wheel_logic.h"

#include "protocol.h"
#include "route_logic.h"
#include "settings_rules.h"

int32_t CarryWheel(WheelRun* run, int32_t nRun, uint32_t magnitude, int32_t unitsPerNotch, uintptr_t idWindow,
                   uint32_t tick)
{
    // A new direction, window or a long pause drops the remainder. The unsigned subtraction
    // survives the tick count's wrap: 5 - 0xFFFFFFFB is 10.
    if (run->nRun != nRun || run->idWindow != idWindow || tick - run->dwTick >= WHEEL_PAUSE_MS)
        run->nUnits = 0;
    run->nRun = nRun;
    run->idWindow = idWindow;
    run->dwTick = tick;
    if (unitsPerNotch <= 0)
        return 0;
    if (unitsPerNotch > WHEEL_MAX_LINES)
        unitsPerNotch = WHEEL_MAX_LINES;
    if (magnitude > 0x8000)
        magnitude = 0x8000;
    // At most 119 + 32768 x 100: no overflow.
    uint32_t total = (uint32_t)run->nUnits + magnitude * (uint32_t)unitsPerNotch;
    // At 3 units per notch, a magnitude of 30 makes 90: no request, 90 kept. The next 30 makes
    // 180: one request, 60 kept.
    uint32_t count = total / WHEEL_DELTA_UNIT;
    run->nUnits = (int32_t)(total % WHEEL_DELTA_UNIT);
    if (count > WHEEL_MAX_REQUESTS) {
        count = WHEEL_MAX_REQUESTS;
        run->nUnits = 0;
    }
    return (int32_t)count;
}

WheelAction DecideWheelAction(const WheelInput& in, WheelCarry* carry)
{
    WheelAction a = {WA_NONE, false, 0, CODE_LINEUP};
    const char* cls = in.focusClass ? in.focusClass : "";
    const char* title = in.activeTitle ? in.activeTitle : "";

    if (TextBeginsWith(cls, "Progman") || TextBeginsWith(cls, "Shell_TrayWnd"))
        return a;

    bool driverForm = in.uWheelMsg != 0 && in.message == in.uWheelMsg;
    bool horizontal = !driverForm && in.message == MSG_MOUSEHWHEEL;
    // WM_MOUSEWHEEL keeps key states in the low word and the delta in the high one; the driver's
    // message has the delta in the low word.
    uint32_t delta = driverForm ? (uint32_t)(in.wParam & 0xFFFF) : (uint32_t)((in.wParam >> 16) & 0xFFFF);
    if (delta == 0)
        return a;
    a.fDown = (delta & 0x8000) != 0;
    // The delta is 16-bit two's complement: 0xFF88 gives 0x10000 - 0xFF88 = 120, downward.
    uint32_t magnitude = a.fDown ? 0x10000 - delta : delta;

    // Down and right take the odd codes (SB_LINEDOWN, SB_LINERIGHT, SB_PAGEDOWN, SB_PAGERIGHT).
    bool oddCode = horizontal ? !a.fDown : a.fDown;
    bool pages = in.linesPerNotch < 0;
    a.nCode = (uint16_t)((pages ? CODE_PAGEUP : CODE_LINEUP) + (oddCode ? 1 : 0));

    // "ｴｸｽﾌﾟﾛｰﾗ" in half-width katakana
    static const char kExplorer[] = "\xB4\xB8\xBD\xCC\xDF\xDB\xB0\xD7";
    if (TextBeginsWith(title, kExplorer) || TextBeginsWith(title, "CPS Task Manager Tab") ||
        TextEndsWith(title, kExplorer))
        return a;
    bool arrows = TextBeginsWith(title, "NifTerm") && (in.ctrl || in.alt);
    // The terminal's arrow keys answer the vertical wheel only.
    if (arrows && horizontal)
        return a;
    if (!arrows && in.platform == PLATFORM_400 &&
        (TextBeginsWith(cls, "OpusApp") || TextBeginsWith(cls, "OpusDesk") || TextBeginsWith(cls, "OpusMwd")))
        return a;

    // Without a carry the remainder goes into this local and is lost on return.
    WheelCarry alone = {};
    WheelRun* run = &(carry ? carry : &alone)->axis[horizontal ? WHEEL_AXIS_HORIZONTAL : WHEEL_AXIS_VERTICAL];
    int32_t sign = a.fDown ? -1 : 1;
    if (arrows) {
        // One arrow key per whole notch, by the same carry as the lines.
        a.nKind = WA_ARROWKEY;
        a.nCount = CarryWheel(run, 2 * sign, magnitude, 1, in.idPointerWindow, in.tick);
        return a;
    }
    int32_t count = CarryWheel(run, sign, magnitude, pages ? 1 : in.linesPerNotch, in.idPointerWindow, in.tick);
    // Doubled after the carry, so the remainder is unaffected and the count may reach twice
    // WHEEL_MAX_REQUESTS.
    if (in.shift)
        count *= 2;
    a.nCount = count;
    a.nKind = WA_SCROLL;
    return a;
}

int32_t ParseWheelScrollLines(const char* text, size_t len)
{
    if (!text)
        return 0;
    size_t i = 0;
    while (i < len && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    bool anyDigit = false;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) {
        anyDigit = true;
        // Once past 32 bits the value stops growing, so it cannot overflow; further digits are
        // only skipped.
        if (value <= 0xFFFFFFFFull)
            value = value * 10 + (uint64_t)(text[i] - '0');
    }
    if (!anyDigit)
        return 0;
    uint32_t magnitude = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)value;
    // Both "-1" and "4294967295" end up as -1, meaning pages.
    uint32_t bits = negative ? (uint32_t)(0u - magnitude) : magnitude;
    return (int32_t)bits;
}
