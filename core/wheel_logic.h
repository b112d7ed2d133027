// The wheel decision: what one wheel message does, with the remainder a run
// of fine-grained messages carries. No <windows.h>: built natively for the
// unit tests and linked into both deliverables.
#ifndef ROLVIK_CORE_WHEEL_LOGIC_H
#define ROLVIK_CORE_WHEEL_LOGIC_H

#include <cstddef>
#include <cstdint>

enum WheelKind { WA_NONE, WA_ARROWKEY, WA_SCROLL };

struct WheelAction {
    WheelKind nKind;
    bool fDown;        // bit 15 of the delta word: toward the user, or left
    int32_t nCount;    // requests, or arrow keys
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

// What a run of wheel messages on one axis has turned but not yet sent.
struct WheelRun {
    int32_t nUnits;     // delta x units per notch not yet sent, 0 to 119
    int32_t nRun;       // the run: its direction (+-1), times 2 for arrow keys; 0 none
    uintptr_t idWindow; // the window under the pointer
    uint32_t dwTick;    // tick count of the run's last message
};

// One run per axis: a touchpad's diagonal scroll interleaves vertical and
// horizontal messages, and neither may drop the other's remainder. The
// owner keeps one per place the wheel is handled.
enum { WHEEL_AXIS_VERTICAL = 0, WHEEL_AXIS_HORIZONTAL = 1 };
struct WheelCarry {
    WheelRun axis[2];
};

// Adds one message to the run and returns the requests it completes: the
// whole part of the run's delta x unitsPerNotch / 120, less what earlier
// messages sent. The remainder is dropped when the run changes (direction or
// kind), the window changes or the run paused.
int32_t CarryWheel(WheelRun* run, int32_t nRun, uint32_t magnitude, int32_t unitsPerNotch, uintptr_t idWindow,
                   uint32_t tick);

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

// The action of one wheel message; scrolls and arrow keys add to carry
// (NULL: the message stands alone). A delta of 0 turned nothing: WA_NONE,
// and the carry stays as it was.
WheelAction DecideWheelAction(const WheelInput& in, WheelCarry* carry);

// strtoul base 10 over at most len bytes (stops at the first NUL), read as signed.
int32_t ParseWheelScrollLines(const char* text, size_t len);

// Lines (and characters) per notch when the system setting is missing or
// unreadable.
enum { DEFAULT_WHEEL_LINES = 3 };

#endif
