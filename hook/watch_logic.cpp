#include "watch_logic.h"

// The largest position a bar can take: its range less one page.
static int32_t TopPosition(const ScrollReading& r)
{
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

bool IsReadable(const ScrollView& v)
{
    return BarReadable(v.own) || BarReadable(v.bar);
}

bool CanMove(const ScrollView& v, bool fIncrease)
{
    return BarCanMove(v.own, fIncrease) || BarCanMove(v.bar, fIncrease);
}

static bool BarMoved(const ScrollReading& a, const ScrollReading& b)
{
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
        for (const unsigned char* p = (const unsigned char*)className; *p; ++p) {
            h ^= *p;
            h *= 1099511628211ull;
        }
    }
    return h;
}

enum { ENTRY_FREE = 0, ENTRY_WRITING = 1, ENTRY_READY = 2 };

static ClassMemoryEntry* FindReady(const ClassMemory* memory, uint64_t hash)
{
    for (int i = 0; i < CLASS_MEMORY_SIZE; ++i) {
        ClassMemoryEntry* e = (ClassMemoryEntry*)&memory->entries[i];
        if (e->nState == ENTRY_READY && e->hash == hash)
            return e;
    }
    return 0;
}

ClassAnswer RecallClass(const ClassMemory* memory, uint64_t hash)
{
    ClassMemoryEntry* e = FindReady(memory, hash);
    return e ? (ClassAnswer)e->nAnswer : ANSWER_UNKNOWN;
}

bool RememberClass(ClassMemory* memory, uint64_t hash, ClassAnswer answer)
{
    if (ClassMemoryEntry* e = FindReady(memory, hash)) {
        // One aligned store: a reader sees the old answer or the new one.
        e->nAnswer = answer;
        return true;
    }
    for (int i = 0; i < CLASS_MEMORY_SIZE; ++i) {
        ClassMemoryEntry* e = &memory->entries[i];
        if (__sync_bool_compare_and_swap(&e->nState, ENTRY_FREE, ENTRY_WRITING)) {
            e->hash = hash;
            e->nAnswer = answer;
            __sync_synchronize();
            e->nState = ENTRY_READY;
            return true;
        }
    }
    return false;
}

NotchTiming DecideNotchTiming(const NotchWatchFacts& f)
{
    if (f.known == ANSWER_SCROLLS_ITSELF)
        return NOTCH_NOTHING;
    if (!f.fReadable)
        return NOTCH_AT_ONCE;
    if (f.fMovedPastRequests)
        return NOTCH_LEARN_NOTHING;
    if (f.known == ANSWER_NEEDS_REQUESTS)
        return NOTCH_AT_ONCE;
    // At the end of its range the window cannot show what it would do.
    return f.fCanMove ? NOTCH_WATCH : NOTCH_AT_ONCE;
}

bool ShowsSmoothScroller(const LastRequests& last, uintptr_t idWindow, bool fVertical, const ScrollView& now,
                         uint32_t tick)
{
    if (!last.idWindow || last.idWindow != idWindow || last.fVertical != fVertical)
        return false;
    if (tick - last.dwTick >= SMOOTH_LOOK_MS)
        return false;
    return MovedFurther(last.after, now, last.fIncrease);
}
