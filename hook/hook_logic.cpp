/*
 * Turns message numbers, key states, class names and pointer offsets into decisions for the caller
 * to carry out. State that outlasts a call (wheel remainder, pan schedule, timer slots, the
 * "OpusWwd" flag) is passed in by pointer and changed in place. DecideWheelAction settles which
 * windows get no scroll before it lets CarryWheel touch the run. For a pan, ClassifyPanOffset
 * gives direction and speed, while PanStepDue and PanStepWait read one PanCadence, which
 * StartPanCadence must have reset first.
 */
#include "hook_logic.h"
#include "settings_rules.h"
#include "protocol.h"

Route ClassifyMessage(int32_t platform, uint32_t message, uint32_t uWheelMsg)
{
    if (message == MSG_MBUTTONDOWN)
        return ROUTE_MBUTTONDOWN;
    if (message == MSG_MOUSEMOVE)
        return ROUTE_MOUSEMOVE;
    if (message == MSG_MBUTTONUP)
        return ROUTE_MBUTTONUP;
    // Without the zero test, message 0 (WM_NULL) would count as a wheel while no wheel message is
    // registered.
    if (platform == PLATFORM_95 && uWheelMsg != 0 && message == uWheelMsg)
        return ROUTE_WHEEL;
    if (platform == PLATFORM_400 && message == MSG_MOUSEWHEEL)
        return ROUTE_WHEEL;
    if (platform == PLATFORM_400 && message == MSG_MOUSEHWHEEL)
        return ROUTE_HWHEEL;
    return ROUTE_NONE;
}

int32_t MapPlatformCode(uint32_t platformId, uint32_t majorVersion)
{
    if (platformId == 1)
        return PLATFORM_95;
    if (platformId == 2)
        return majorVersion < 4 ? PLATFORM_95 : PLATFORM_400;
    return PLATFORM_OTHER;
}

bool ShouldRoute(int nCode, uintptr_t removeFlag)
{
    return nCode >= 0 && (removeFlag & 1) != 0;  // PM_REMOVE
}

int32_t CarryWheel(WheelCarry* carry, int32_t direction, uint32_t magnitude, int32_t unitsPerNotch,
                   uintptr_t idWindow, uint32_t tick)
{
    // The unsigned difference stays right when the tick count wraps: 5 after 0xFFFFFFFB is 10 ms.
    // A zeroed carry has nRun 0, which matches no direction, so it starts a new run.
    if (carry->nRun != direction || carry->idWindow != idWindow || tick - carry->dwTick >= WHEEL_PAUSE_MS)
        carry->nUnits = 0;
    carry->nRun = direction;
    carry->idWindow = idWindow;
    carry->dwTick = tick;
    if (unitsPerNotch <= 0)
        return 0;
    if (unitsPerNotch > WHEEL_MAX_LINES)
        unitsPerNotch = WHEEL_MAX_LINES;
    if (magnitude > 0x8000)
        magnitude = 0x8000;
    // At most 119 + 32768 x 100: no overflow.
    uint32_t total = (uint32_t)carry->nUnits + magnitude * (uint32_t)unitsPerNotch;
    // With 3 lines per notch, a delta of 30 makes 90: no request, 90 kept. The next 30 makes 180:
    // one request, 60 kept.
    uint32_t count = total / WHEEL_DELTA_UNIT;
    carry->nUnits = (int32_t)(total % WHEEL_DELTA_UNIT);
    // What the cap cuts off is lost, remainder included, so it cannot trickle into later messages:
    // 100 lines at delta 360 makes 300, sent as 200.
    if (count > WHEEL_MAX_REQUESTS) {
        count = WHEEL_MAX_REQUESTS;
        carry->nUnits = 0;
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
    // The registered message has its delta in the low word of wParam, the system's wheel messages
    // in the high word.
    uint32_t delta = driverForm ? (uint32_t)(in.wParam & 0xFFFF) : (uint32_t)((in.wParam >> 16) & 0xFFFF);
    a.fDown = (delta & 0x8000) != 0;
    // Two's complement by hand: 0xFF88 gives 0x78, one notch of 120.
    uint32_t magnitude = a.fDown ? 0x10000 - delta : delta;

    // Down and right take the odd codes (SB_LINEDOWN, SB_LINERIGHT, SB_PAGEDOWN, SB_PAGERIGHT).
    bool oddCode = horizontal ? !a.fDown : a.fDown;
    // The system's "one page per notch" setting, 0xFFFFFFFF, is -1 when read as signed.
    bool pages = in.linesPerNotch < 0;
    a.nCode = (uint16_t)((pages ? CODE_PAGEUP : CODE_LINEUP) + (oddCode ? 1 : 0));

    // "ｴｸｽﾌﾟﾛｰﾗ" in half-width katakana
    static const char kExplorer[] = "\xB4\xB8\xBD\xCC\xDF\xDB\xB0\xD7";
    if (TextBeginsWith(title, kExplorer) || TextBeginsWith(title, "CPS Task Manager Tab") ||
        TextEndsWith(title, kExplorer))
        return a;
    if (TextBeginsWith(title, "NifTerm") && (in.ctrl || in.alt)) {
        // The terminal's arrow keys answer the vertical wheel only.
        if (!horizontal)
            a.nKind = WA_ARROWKEY;
        return a;
    }
    if (in.platform == PLATFORM_400 &&
        (TextBeginsWith(cls, "OpusApp") || TextBeginsWith(cls, "OpusDesk") || TextBeginsWith(cls, "OpusMwd")))
        return a;

    // Without a caller's carry the remainder is lost on return, so a part notch too small for one
    // request does nothing.
    WheelCarry alone = {0, 0, 0, 0};
    int32_t direction = (horizontal ? 2 : 1) * (a.fDown ? -1 : 1);
    // In page mode a notch is one unit, hence one page request.
    int32_t count = CarryWheel(carry ? carry : &alone, direction, magnitude, pages ? 1 : in.linesPerNotch,
                               in.idPointerWindow, in.tick);
    // Doubling after the carry keeps the remainder in undoubled units; the most one message can
    // ask for is thus 400.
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
        // Further digits are consumed but no longer added once the value passes 32 bits, so the
        // 64-bit sum cannot overflow however long the text.
        if (value <= 0xFFFFFFFFull)
            value = value * 10 + (uint64_t)(text[i] - '0');
    }
    if (!anyDigit)
        return 0;
    // A positive number too large for 32 bits saturates to 0xFFFFFFFF and comes out as -1, just as
    // "-1" does.
    uint32_t magnitude = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)value;
    uint32_t bits = negative ? (uint32_t)(0u - magnitude) : magnitude;
    return (int32_t)bits;
}

Point32 ProbePoint(uint32_t uMsg, Point32 pointer, Rect32 target, int32_t offset)
{
    Point32 p;
    if (uMsg == MSG_HSCROLL) {
        p.x = pointer.x;
        p.y = target.bottom + offset;
    } else {
        // Every message but MSG_HSCROLL lands here: right edge 300, offset 10 and pointer y 80
        // probe (310, 80).
        p.x = target.right + offset;
        p.y = pointer.y;
    }
    return p;
}

bool IsShellGrandparent(const char* grandparentClass)
{
    return TextBeginsWith(grandparentClass, "Progman") || TextBeginsWith(grandparentClass, "CabinetWClass");
}

bool IsMdiClass(const char* targetClass)
{
    return TextEquals(targetClass, "MDIClient") || TextEquals(targetClass, "AfxMDIFrame");
}

AlternationOutcome ApplyWordAlternation(const char* targetClass, int32_t* flag)
{
    if (!TextEquals(targetClass, "OpusWwd"))
        return ALT_NOT_WORD;
    *flag = *flag ? 0 : 1;
    // From a flag of 0 the first call yields ALT_TO_PARENT and the second ALT_DROP, so every other
    // delivery is dropped.
    return *flag ? ALT_TO_PARENT : ALT_DROP;
}

static void ClassifyAxis(int32_t offset, int32_t* step, int32_t* count)
{
    // Both limits are exclusive: 16 is still at rest, 17 to 48 make one request, 49 makes three.
    if (offset > PAN_DEAD_ZONE) {
        *step = 1;
        *count = offset > PAN_FAST_ZONE ? PAN_FAST_COUNT : 1;
    } else if (offset < -PAN_DEAD_ZONE) {
        *step = -1;
        *count = offset < -PAN_FAST_ZONE ? PAN_FAST_COUNT : 1;
    } else {
        *step = 0;
        *count = 0;
    }
}

PanStep ClassifyPanOffset(int32_t dx, int32_t dy)
{
    PanStep s;
    ClassifyAxis(dx, &s.hStep, &s.hCount);
    ClassifyAxis(dy, &s.vStep, &s.vCount);
    // Indexed by [vStep + 1][hStep + 1].
    static const int32_t kCursor[3][3] = {
        {IDCUR_PAN_NW, IDCUR_PAN_N, IDCUR_PAN_NE},
        {IDCUR_PAN_W, IDCUR_PAN, IDCUR_PAN_E},
        {IDCUR_PAN_SW, IDCUR_PAN_S, IDCUR_PAN_SE},
    };
    // Steps of -1 to 1 become indexes 0 to 2: dx 20, dy -20 picks row 0, column 2, the NE cursor.
    s.idCursor = kCursor[s.vStep + 1][s.hStep + 1];
    return s;
}

void StartPanCadence(PanCadence* c)
{
    c->fScheduled = 0;
    c->tDue = 0;
}

bool PanStepDue(PanCadence* c, uint32_t now, bool fOutside)
{
    // The schedule stays as it is in the dead zone, so dipping in and out within a period cannot
    // win an early step.
    if (!fOutside)
        return false;
    // Read as signed, the difference holds across a tick wrap: positive is time left, negative is
    // time overdue.
    int32_t ahead = (int32_t)(c->tDue - now);
    if (!c->fScheduled || ahead > PAN_STEP_MS || ahead <= -PAN_STEP_MS) {
        c->fScheduled = 1;
        c->tDue = now + PAN_STEP_MS;
        return true;
    }
    if (ahead > 0)
        return false;
    // Counting from the due time, not from now, keeps lateness from adding up: due at 100 and
    // taken at 110, the next is due at 150.
    c->tDue += PAN_STEP_MS;
    return true;
}

uint32_t PanStepWait(const PanCadence* c, uint32_t now)
{
    int32_t ahead = (int32_t)(c->tDue - now);
    if (!c->fScheduled || ahead > PAN_STEP_MS)
        return PAN_STEP_MS;
    return ahead < 1 ? 1 : (uint32_t)ahead;
}

int FindPanTimerSlot(PanTimerSlot* slots, uint32_t idThread, bool fClaim)
{
    int iFree = -1;
    for (int i = 0; i < PAN_TIMER_SLOTS; ++i) {
        // An existing slot wins even when a free one comes earlier, so the scan must finish before
        // anything is claimed.
        if (slots[i].idThread == idThread)
            return i;
        if (!slots[i].idThread && iFree < 0)
            iFree = i;
    }
    if (!fClaim || iFree < 0 || !idThread)
        return -1;
    slots[iFree].idThread = idThread;
    slots[iFree].idTimer = 0;
    return iFree;
}

bool IsPanTimerTick(const PanTimerSlot* slots, uint32_t idThread, uint32_t message, bool fNoWindow,
                    uintptr_t wParam)
{
    // A zero wParam would match a slot with no timer armed, and a zero thread id a free slot.
    if (message != MSG_TIMER || !fNoWindow || !wParam || !idThread)
        return false;
    for (int i = 0; i < PAN_TIMER_SLOTS; ++i)
        if (slots[i].idThread == idThread && slots[i].idTimer == wParam)
            return true;
    return false;
}

MiddleClickAction ChooseMiddleClickAction(bool shift, bool ctrl, bool alt)
{
    MiddleClickAction a = {LAUNCH_NONE, false, false};
    // Both keys are tested first, or the single-key branches would take the combination. Alt
    // matters only without Shift and Ctrl, where it rules out the double click but not the pan.
    if (shift && ctrl)
        a.launchCode = LAUNCH_SHIFTCTRL;
    else if (ctrl)
        a.launchCode = LAUNCH_CTRL;
    else if (shift)
        a.launchCode = LAUNCH_SHIFT;
    else {
        a.consultDoubleClick = !alt;
        a.consultPanSwitch = true;
    }
    return a;
}
