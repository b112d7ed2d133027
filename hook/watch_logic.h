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

// A bar with room to move: a valid range longer than its page.
bool IsReadable(const ScrollView& v);
// Some readable bar can still move toward larger positions (down, right)
// or smaller ones.
bool CanMove(const ScrollView& v, bool fIncrease);
// Some bar readable both times stands elsewhere.
bool HasMoved(const ScrollView& before, const ScrollView& after);
// Some bar went on past where it stood after the requests, in their direction.
bool MovedFurther(const ScrollView& after, const ScrollView& now, bool fIncrease);

enum ClassAnswer { ANSWER_UNKNOWN = 0, ANSWER_NEEDS_REQUESTS = 1, ANSWER_SCROLLS_ITSELF = 2 };

// The answers of one process, by a 64-bit hash of the class name (a class
// name is up to 255 bytes; 16 bytes an entry keeps the table small in
// every process). When it is full a new class is not remembered: each of
// its notches is watched afresh, which costs only the wait.
enum { CLASS_MEMORY_SIZE = 64 };
struct ClassMemoryEntry {
    volatile int32_t nState;  // 0 free, 1 being written, 2 ready
    volatile int32_t nAnswer;
    uint64_t hash;
};
struct ClassMemory {
    ClassMemoryEntry entries[CLASS_MEMORY_SIZE];
};

uint64_t HashClassName(const char* className);
ClassAnswer RecallClass(const ClassMemory* memory, uint64_t hash);
// Threads may remember at once: a free entry is claimed by an interlocked
// exchange. False when the table is full.
bool RememberClass(ClassMemory* memory, uint64_t hash, ClassAnswer answer);

// Where the last requests of a thread left the window they went to: a
// smooth scroller moves only after the look, and the next notch shows it.
enum { SMOOTH_LOOK_MS = 1500 };
struct LastRequests {
    uintptr_t idWindow;  // 0: none
    bool fVertical;
    bool fIncrease;
    ScrollView after;
    uint32_t dwTick;
};

// What one notch over a class without a stored switch shows: readable,
// can move, and whether the window went on past the last requests.
struct NotchWatchFacts {
    ClassAnswer known;
    bool fReadable;
    bool fCanMove;
    bool fMovedPastRequests;
};

enum NotchTiming {
    NOTCH_AT_ONCE,          // the requests now, as for a switch that is on
    NOTCH_NOTHING,          // the window scrolls by itself
    NOTCH_LEARN_NOTHING,    // it does, as the last requests showed: remember, send nothing
    NOTCH_WATCH             // let the application handle the wheel first, then look
};
NotchTiming DecideNotchTiming(const NotchWatchFacts& f);

// The last requests' window went on moving by itself: this notch is the
// same window, axis and run, soon enough.
bool ShowsSmoothScroller(const LastRequests& last, uintptr_t idWindow, bool fVertical, const ScrollView& now,
                         uint32_t tick);

#endif
