// DecideWheelAction takes a wheel message's wParam, the lines-per-notch
// setting and two texts of other programs' windows. Whatever they hold, the
// result is one of the three kinds with a scroll code of 0 to 3 and a count
// of at most 400 requests (two notches of 100 lines, doubled with Shift),
// the carried remainder stays below one request, and it follows the
// exclusions; routing and the platform code take any numbers.
#include "fuzz_input.h"
#include "route_logic.h"
#include "wheel_logic.h"
#include "protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    WheelInput w;
    uint32_t pick = in.U32();
    w.platform = (pick & 3) == 0 ? PLATFORM_95 : (pick & 3) == 1 ? PLATFORM_400 : (int32_t)in.U32();
    w.uWheelMsg = (pick & 4) ? 0xC000u + (in.U32() & 0x3FFF) : in.U32();
    w.message = (pick & 8) ? w.uWheelMsg : (pick & 16) ? ((pick & 1024) ? MSG_MOUSEHWHEEL : MSG_MOUSEWHEEL)
                                                       : in.U32();
    w.wParam = in.U32();
    w.linesPerNotch = (int32_t)in.U32();
    w.shift = pick & 32;
    w.ctrl = pick & 64;
    w.alt = pick & 128;
    std::vector<char> cls = in.Text();
    std::vector<char> title = in.Text();
    w.focusClass = (pick & 256) ? nullptr : cls.data();
    w.activeTitle = (pick & 512) ? nullptr : title.data();
    w.idPointerWindow = in.U32() & 3;
    w.tick = in.U32();

    // Carried over from earlier inputs, as in a process.
    static WheelCarry s_carry;
    WheelAction a = DecideWheelAction(w, (pick & 2048) ? nullptr : &s_carry);
    for (const WheelRun& r : s_carry.axis)
        FUZZ_CHECK(r.nUnits >= 0 && r.nUnits < 120);
    FUZZ_CHECK(a.nKind == WA_NONE || a.nKind == WA_ARROWKEY || a.nKind == WA_SCROLL);
    FUZZ_CHECK(a.nCode <= CODE_PAGEDOWN);
    FUZZ_CHECK(a.nCount >= 0 && a.nCount <= 2 * WHEEL_MAX_REQUESTS);
    if (a.nKind == WA_SCROLL) {
        FUZZ_CHECK((a.nCode >= CODE_PAGEUP) == (w.linesPerNotch < 0));
        bool horizontal = w.message == MSG_MOUSEHWHEEL && w.message != w.uWheelMsg;
        FUZZ_CHECK(a.fDown == ((a.nCode & 1) != 0) != horizontal);
        FUZZ_CHECK(!w.shift || a.nCount % 2 == 0);
    }
    const char* c = w.focusClass ? w.focusClass : "";
    if (strncmp(c, "Progman", 7) == 0 || strncmp(c, "Shell_TrayWnd", 13) == 0)
        FUZZ_CHECK(a.nKind == WA_NONE);

    Route r = ClassifyMessage(w.platform, w.message, w.uWheelMsg);
    FUZZ_CHECK(r >= ROUTE_NONE && r <= ROUTE_HWHEEL);
    if (r == ROUTE_WHEEL)
        FUZZ_CHECK(w.platform == PLATFORM_95 || w.platform == PLATFORM_400);
    if (r == ROUTE_HWHEEL)
        FUZZ_CHECK(w.platform == PLATFORM_400);
    int32_t code = MapPlatformCode(in.U32(), in.U32());
    FUZZ_CHECK(code == PLATFORM_95 || code == PLATFORM_400 || code == PLATFORM_OTHER);
    return 0;
}
