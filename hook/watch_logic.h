// Watch, then decide: whether the window under the pointer scrolled by
// itself on a wheel message, so that the library's scroll requests would
// scroll it twice. Learned per window class, in each process on its own.
// No <windows.h>: built natively for the unit tests.
#ifndef ROLVIK_HOOK_WATCH_LOGIC_H
#define ROLVIK_HOOK_WATCH_LOGIC_H

#include <cstdint>

// One scroll bar as the platform reports it.
struct ScrollReading {
    bool fValid;
    int32_t nMin, nMax, nPage, nPos;
};

// What can be read of a target in the requests' direction: its own bar and
// the scroll-bar control the requests name (either may be missing).
struct ScrollView {
    ScrollReading own, bar;
};

// Some readable bar (a valid range longer than its page) can still move
// toward larger positions (down, right) or smaller ones.
bool CanMove(const ScrollView& v, bool fIncrease);
// Some bar readable both times stands elsewhere.
bool HasMoved(const ScrollView& before, const ScrollView& after);
// Some bar went on past where it stood after the requests, in their direction.
bool MovedFurther(const ScrollView& after, const ScrollView& now, bool fIncrease);

// What a class does with a plain notch on one axis. One notch's answer is
// checked by the next notch on that axis; notches that disagree leave the
// class watched on every notch, and it keeps no answer.
enum ClassAnswer {
    ANSWER_UNKNOWN = 0,
    ANSWER_NEEDS_REQUESTS = 1,  // settled: two notches agreed
    ANSWER_SCROLLS_ITSELF = 2,  // settled
    ANSWER_NEEDS_ONCE = 3,      // one notch showed it
    ANSWER_SCROLLS_ONCE = 4,
    ANSWER_UNSURE = 5           // notches disagreed
};
// The answer after one more notch that scrolled by itself or did not.
ClassAnswer LearnFromNotch(ClassAnswer known, bool fScrolledItself);

// The answers of one process, by a 64-bit hash of the class name (a class
// name is up to 255 bytes), one per axis (0 vertical, 1 horizontal): most
// programs scroll themselves on the vertical wheel and leave the tilt to
// DefWindowProc. When the table is full a new class is not remembered: each
// of its notches is watched afresh, which costs only the wait.
enum { CLASS_MEMORY_SIZE = 64 };
struct ClassMemoryEntry {
    volatile int32_t nState;  // 0 free, 1 being written, 2 ready
    volatile int32_t anAnswer[2];
    uint64_t hash;
};
struct ClassMemory {
    ClassMemoryEntry entries[CLASS_MEMORY_SIZE];
};

uint64_t HashClassName(const char* className);
ClassAnswer RecallClass(const ClassMemory* memory, uint64_t hash, int axis);
// Threads may remember at once: a free entry is claimed by an interlocked
// exchange. False when the table is full.
bool RememberClass(ClassMemory* memory, uint64_t hash, int axis, ClassAnswer answer);

// A notch teaches only when it is plain: no key held (fKeys: Shift, Ctrl or
// Alt by the thread's key state) and, for WM_MOUSEWHEEL and
// WM_MOUSEHWHEEL, no key or button among the flags of its wParam. The
// wheel driver's message (uWheelMsg) carries its delta there instead.
bool IsPlainNotch(uint32_t message, uintptr_t wParam, uint32_t uWheelMsg, bool fKeys);

// Input other than the wheel, which may move a window as well (keys, button
// presses, a drag, the pan): a look open when it comes teaches nothing.
bool IsOtherInput(uint32_t message, uintptr_t wParam);

// How long after a notch's requests a window that goes on moving by itself
// counts as a smooth scroller that handled the notch too.
enum { SMOOTH_LOOK_MS = 500 };

enum NotchTiming {
    NOTCH_AT_ONCE,       // the requests now, as before the watch
    NOTCH_NOTHING,       // the window scrolls by itself
    NOTCH_WATCH,         // let the application handle the wheel first, then look
    NOTCH_AT_ONCE_LOOK,  // the requests now, then look whether it scrolled as well
    NOTCH_NOTHING_LOOK   // nothing, then look whether it scrolls by itself: the requests when it does not
};
// A notch's look before its requests are settled, at one retrieval of its
// thread. fReturned: the application has returned from the wheel message;
// fLast: the look must settle now (the next notch came, or the bound below
// passed since the wheel message's retrieval); fMoved: the window moved by
// itself since then; fMayMoveLate: it scrolled itself on the one notch seen
// so far, so it may still start to move after the handler (an animation).
enum HeldStep {
    HELD_WAIT,      // keep looking
    HELD_SCROLLED,  // it scrolled by itself: no requests (more)
    HELD_SERVE      // the requests now, unless sent already
};
HeldStep DecideHeldStep(bool fReturned, bool fLast, bool fMoved, bool fMayMoveLate);
// The longest a look waits for the handler to return, or for a window that
// scrolled itself once to move: a handler in a long modal loop, or a program
// that retrieves everything but the wheel deeper in its stack, would hold
// the notch for good.
enum { HELD_BOUND_MS = 250 };

// Whether the decision needs the window's bars read: a settled class, or a
// notch that teaches nothing, is decided by what is known.
bool NeedsView(ClassAnswer known, bool fTeaches);
// fCanMove: some readable bar can move in the notch's direction (a window
// at the end of its range cannot show what it would do).
NotchTiming DecideNotchTiming(ClassAnswer known, bool fTeaches, bool fCanMove);

#endif
