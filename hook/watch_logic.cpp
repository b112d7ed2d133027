/*
 * Decides, from plain values handed in, what a wheel notch should cause and what it teaches about
 * a window class. The bar readings, taken before and after the application's handling, become "can
 * move" and "moved" facts. Those facts and the class's remembered answer choose the notch's
 * timing, then each step of an open look. The outcome goes through LearnFromNotch into a
 * ClassMemory owned by the caller, the one state here that threads share.
 */
#include "watch_logic.h"

// The largest position a bar can take: its range less one page.
static int32_t TopPosition(const ScrollReading& r)
{
    // The page counts positions, so the last one still shows nMax: range 0 to 99 with page 10 tops
    // out at 90. A page of 0 leaves nMax itself.
    int32_t page = r.nPage > 0 ? r.nPage - 1 : 0;
    return r.nMax - page;
}

static bool BarReadable(const ScrollReading& r)
{
    return r.fValid && r.nMax > r.nMin && TopPosition(r) > r.nMin;
}

static bool BarCanMove(const ScrollReading& r, bool fIncrease)
{
    if (!BarReadable(r))
        return false;
    return fIncrease ? r.nPos < TopPosition(r) : r.nPos > r.nMin;
}

bool CanMove(const ScrollView& v, bool fIncrease)
{
    return BarCanMove(v.own, fIncrease) || BarCanMove(v.bar, fIncrease);
}

static bool BarMoved(const ScrollReading& a, const ScrollReading& b)
{
    // A bar that appeared or vanished between the two readings proves no move.
    return BarReadable(a) && BarReadable(b) && a.nPos != b.nPos;
}

bool HasMoved(const ScrollView& before, const ScrollView& after)
{
    return BarMoved(before.own, after.own) || BarMoved(before.bar, after.bar);
}

static bool BarFurther(const ScrollReading& a, const ScrollReading& b, bool fIncrease)
{
    if (!BarReadable(a) || !BarReadable(b))
        return false;
    return fIncrease ? b.nPos > a.nPos : b.nPos < a.nPos;
}

bool MovedFurther(const ScrollView& after, const ScrollView& now, bool fIncrease)
{
    return BarFurther(after.own, now.own, fIncrease) || BarFurther(after.bar, now.bar, fIncrease);
}

uint64_t HashClassName(const char* className)
{
    // FNV-1a over the name's bytes.
    uint64_t h = 14695981039346656037ull;
    if (className) {
        // Unsigned bytes matter: a sign-extended character above 0x7F would flip the upper bits of
        // the hash.
        for (const unsigned char* p = (const unsigned char*)className; *p; ++p) {
            h ^= *p;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Two equal notches settle a class: unknown, needs once, needs requests. A differing second one
// gives unsure, which like the settled answers is never left again.
ClassAnswer LearnFromNotch(ClassAnswer known, bool fScrolledItself)
{
    switch (known) {
    case ANSWER_UNKNOWN:
        return fScrolledItself ? ANSWER_SCROLLS_ONCE : ANSWER_NEEDS_ONCE;
    case ANSWER_NEEDS_ONCE:
        return fScrolledItself ? ANSWER_UNSURE : ANSWER_NEEDS_REQUESTS;
    case ANSWER_SCROLLS_ONCE:
        return fScrolledItself ? ANSWER_SCROLLS_ITSELF : ANSWER_UNSURE;
    default:
        return known;
    }
}

enum { ENTRY_FREE = 0, ENTRY_WRITING = 1, ENTRY_READY = 2 };

static ClassMemoryEntry* FindReady(const ClassMemory* memory, uint64_t hash)
{
    for (int i = 0; i < CLASS_MEMORY_SIZE; ++i) {
        ClassMemoryEntry* e = (ClassMemoryEntry*)&memory->entries[i];
        // The state is tested before the hash, since an entry still being written may hold a
        // half-stored one.
        if (e->nState == ENTRY_READY && e->hash == hash)
            return e;
    }
    return 0;
}

ClassAnswer RecallClass(const ClassMemory* memory, uint64_t hash, int axis)
{
    ClassMemoryEntry* e = FindReady(memory, hash);
    return e ? (ClassAnswer)e->anAnswer[axis & 1] : ANSWER_UNKNOWN;
}

bool RememberClass(ClassMemory* memory, uint64_t hash, int axis, ClassAnswer answer)
{
    if (ClassMemoryEntry* e = FindReady(memory, hash)) {
        // One aligned store: a reader sees the old answer or the new one.
        e->anAnswer[axis & 1] = answer;
        return true;
    }
    for (int i = 0; i < CLASS_MEMORY_SIZE; ++i) {
        ClassMemoryEntry* e = &memory->entries[i];
        if (__sync_bool_compare_and_swap(&e->nState, ENTRY_FREE, ENTRY_WRITING)) {
            e->hash = hash;
            e->anAnswer[0] = e->anAnswer[1] = ANSWER_UNKNOWN;
            e->anAnswer[axis & 1] = answer;
            // The hash and both answers must be visible before the entry reads as ready.
            __sync_synchronize();
            e->nState = ENTRY_READY;
            return true;
        }
    }
    return false;
}

// The flags of WM_MOUSEWHEEL's low word: MK_LBUTTON to MK_XBUTTON2.
enum { WHEEL_KEY_FLAGS = 0xFFFF, MOVE_BUTTON_FLAGS = 0x73 };

bool IsPlainNotch(uint32_t message, uintptr_t wParam, uint32_t uWheelMsg, bool fKeys)
{
    if (fKeys)
        return false;
    // Without the test for zero, an unset uWheelMsg would match message 0.
    return (uWheelMsg && message == uWheelMsg) || (wParam & WHEEL_KEY_FLAGS) == 0;
}

bool IsOtherInput(uint32_t message, uintptr_t wParam)
{
    // WM_KEYDOWN to WM_UNICHAR, the client buttons, the X buttons and the
    // non-client buttons; a move only with a button held (a drag, the pan).
    // The wheel is not: a notch ends the look of the one before it.
    if (message == 0x0200)
        return (wParam & MOVE_BUTTON_FLAGS) != 0;
    // The gap at 0x020A leaves out WM_MOUSEWHEEL.
    return (message >= 0x0100 && message <= 0x0109) || (message >= 0x0201 && message <= 0x0209) ||
           (message >= 0x020B && message <= 0x020D) || (message >= 0x00A1 && message <= 0x00AD);
}

HeldStep DecideHeldStep(bool fReturned, bool fLast, bool fMoved, bool fMayMoveLate)
{
    // Until the handler returns, even a visible move is not judged, unless the look must settle
    // now.
    if (!fReturned && !fLast)
        return HELD_WAIT;
    // Whatever moved it so far was the application's handling of the notch.
    if (fMoved)
        return HELD_SCROLLED;
    return fMayMoveLate && !fLast ? HELD_WAIT : HELD_SERVE;
}

bool NeedsView(ClassAnswer known, bool fTeaches)
{
    return fTeaches && known != ANSWER_NEEDS_REQUESTS && known != ANSWER_SCROLLS_ITSELF;
}

NotchTiming DecideNotchTiming(ClassAnswer known, bool fTeaches, bool fCanMove)
{
    bool fScrolls = known == ANSWER_SCROLLS_ITSELF || known == ANSWER_SCROLLS_ONCE;
    // Settled classes end here; an unsettled one that cannot be observed follows its latest
    // answer, and unknown or unsure gets the requests.
    if (!NeedsView(known, fTeaches) || !fCanMove)
        return fScrolls ? NOTCH_NOTHING : NOTCH_AT_ONCE;
    if (known == ANSWER_NEEDS_ONCE)
        return NOTCH_AT_ONCE_LOOK;
    // Unknown and unsure classes are watched before anything is sent.
    return fScrolls ? NOTCH_NOTHING_LOOK : NOTCH_WATCH;
}
