// Pure decisions of the hook library. No <windows.h>: built natively for tests
// and linked into RolvikD.
#ifndef ROLVIK_HOOK_LOGIC_H
#define ROLVIK_HOOK_LOGIC_H

#include <cstdint>
#include <cstddef>

// Message numbers the router knows (same values as <windows.h>).
enum {
    MSG_MOUSEMOVE = 512,
    MSG_MBUTTONDOWN = 519,
    MSG_MBUTTONUP = 520,
    MSG_MOUSEWHEEL = 522,
    MSG_MOUSEHWHEEL = 526,
    MSG_HSCROLL = 276,
    MSG_VSCROLL = 277,
    MSG_SETCURSOR = 32,
    MSG_NCHITTEST = 132,
    MSG_TIMER = 275
};

enum { CODE_LINEUP = 0, CODE_LINEDOWN = 1, CODE_PAGEUP = 2, CODE_PAGEDOWN = 3, CODE_ENDSCROLL = 8 };

enum Route { ROUTE_NONE, ROUTE_MBUTTONDOWN, ROUTE_MOUSEMOVE, ROUTE_MBUTTONUP, ROUTE_WHEEL, ROUTE_HWHEEL };

Route ClassifyMessage(int32_t platform, uint32_t message, uint32_t uWheelMsg);

// Maps GetVersionExA's platform id and major version to 95, 400 or 0.
int32_t MapPlatformCode(uint32_t platformId, uint32_t majorVersion);

// A message is acted on only when it is being removed from the queue; a peek
// without removal must not scroll or launch a second time.
bool ShouldRoute(int nCode, uintptr_t removeFlag);

// --- wheel ---------------------------------------------------------------
enum WheelKind { WA_NONE, WA_ARROWKEY, WA_SCROLL };

struct WheelAction {
    WheelKind nKind;
    bool fDown;        // bit 15 of the delta word: toward the user, or left
    int32_t nCount;
    uint16_t nCode;    // of WM_VSCROLL, or of WM_HSCROLL for the horizontal wheel
};

// Requests per notch are bounded so that an absurd setting cannot hold an
// application thread for minutes: 100 lines (the most the system's own mouse
// settings offer), doubled with Shift. One message counts for at most two
// notches' worth, whatever delta a driver reports.
enum { WHEEL_MAX_LINES = 100, WHEEL_MAX_REQUESTS = 2 * WHEEL_MAX_LINES };

// The platform's unit of one notch; finer wheels send parts of it.
enum { WHEEL_DELTA_UNIT = 120 };
// A run of wheel messages ends after this long without one.
enum { WHEEL_PAUSE_MS = 1000 };

// What a run of wheel messages has turned but not yet scrolled. The owner
// keeps one per place the wheel is handled; nothing else survives a notch.
struct WheelCarry {
    int32_t nUnits;     // delta x lines per notch not yet sent, 0 to 119
    int32_t nRun;       // direction of the run: 0 none, +-1 vertical, +-2 horizontal
    uintptr_t idWindow; // the window under the pointer
    uint32_t dwTick;    // tick count of the run's last message
};

// Adds one message to the run and returns the requests it completes: the
// whole part of the run's delta x unitsPerNotch / 120, less what earlier
// messages sent. The remainder is dropped when the direction reverses, the
// window changes or the run paused. direction: +-1 vertical, +-2 horizontal.
int32_t CarryWheel(WheelCarry* carry, int32_t direction, uint32_t magnitude, int32_t unitsPerNotch,
                   uintptr_t idWindow, uint32_t tick);

struct WheelInput {
    int32_t platform;
    uint32_t message;
    uintptr_t wParam;
    uint32_t uWheelMsg;
    int32_t linesPerNotch;    // characters per notch for the horizontal wheel
    const char* focusClass;   // class of the window the message went to
    const char* activeTitle;  // title of the thread's active window
    bool shift, ctrl, alt;
    uintptr_t idPointerWindow;  // the window under the pointer
    uint32_t tick;
};

// The action of one wheel message; a scroll adds to carry (NULL: the message
// stands alone).
WheelAction DecideWheelAction(const WheelInput& in, WheelCarry* carry);

// strtoul base 10 over at most len bytes (stops at the first NUL), read as signed.
int32_t ParseWheelScrollLines(const char* text, size_t len);

// Lines (and characters) per notch when the system setting is missing or
// unreadable.
enum { DEFAULT_WHEEL_LINES = 3 };

// --- scroll delivery -----------------------------------------------------
struct Point32 { int32_t x, y; };
struct Rect32 { int32_t left, top, right, bottom; };

Point32 ProbePoint(uint32_t uMsg, Point32 pointer, Rect32 target, int32_t offset);
enum { PROBE_OFFSET = 10 };

// Shell test on the grandparent's class name.
bool IsShellGrandparent(const char* grandparentClass);
// MDI frames are left alone.
bool IsMdiClass(const char* targetClass);

enum AlternationOutcome { ALT_NOT_WORD, ALT_TO_PARENT, ALT_DROP };
// For an "OpusWwd" target flips *flag; yields where the delivery goes.
AlternationOutcome ApplyWordAlternation(const char* targetClass, int32_t* flag);

// --- pan -----------------------------------------------------------------
struct PanStep {
    int32_t hStep;   // -1 left, 0, +1 right
    int32_t vStep;   // -1 up, 0, +1 down
    int32_t idCursor;
    int32_t hCount;  // requests on the horizontal axis (0 when not moving)
    int32_t vCount;
};

PanStep ClassifyPanOffset(int32_t dx, int32_t dy);
enum { PAN_DEAD_ZONE = 16, PAN_FAST_ZONE = 48, PAN_FAST_COUNT = 3 };

// While the pointer rests outside the dead zone the steps repeat at a fixed
// pace, whatever the pace of the application's message loop: the distance
// sets the speed (three requests a step far out scroll three times as fast),
// not the machine. Times are millisecond ticks that may wrap.
enum { PAN_STEP_MS = 50 };

struct PanCadence {
    int32_t fScheduled;  // a step was taken in this pan, so tDue holds
    uint32_t tDue;       // when the next step is due
};

void StartPanCadence(PanCadence* c);

// Whether a step goes out now, for a pointer move or a wake-up at `now`;
// when it says yes the schedule moves on by one period. The first step
// outside the dead zone goes at once unless the last one is less than a
// period ago, so moving the pointer about never steps faster than resting.
// A schedule a whole period behind (a rest in the dead zone, a step that
// took longer than the period) starts afresh instead of catching up.
bool PanStepDue(PanCadence* c, uint32_t now, bool fOutside);

// How long to sleep until the next step is due: 1 to PAN_STEP_MS.
uint32_t PanStepWait(const PanCadence* c, uint32_t now);

// Each thread that pans has its own one-shot wake-up timer (thread timers
// belong to the thread that sets them); a few slots, by thread id.
struct PanTimerSlot {
    uint32_t idThread;  // 0: free
    uintptr_t idTimer;  // 0: none armed
};
enum { PAN_TIMER_SLOTS = 4 };

// The slot of this thread; with fClaim a free one is taken when it has none.
// -1 when there is none (all taken).
int FindPanTimerSlot(PanTimerSlot* slots, uint32_t idThread, bool fClaim);

// A retrieved thread message (window NULL) that is this thread's pan timer.
bool IsPanTimerTick(const PanTimerSlot* slots, uint32_t idThread, uint32_t message, bool fNoWindow,
                    uintptr_t wParam);

// --- middle click --------------------------------------------------------
struct MiddleClickAction {
    int32_t launchCode;        // 0 none, 1 Shift, 2 Ctrl, 3 Shift+Ctrl
    bool consultDoubleClick;
    bool consultPanSwitch;
};

MiddleClickAction ChooseMiddleClickAction(bool shift, bool ctrl, bool alt);

#endif
