// Pure decisions of the two processes on 64-bit Windows: the controller the
// user started and its companion, the other flavor's Rolvik.exe, each
// hooking the GUI threads of its own bitness one by one. No <windows.h>:
// built natively for the unit tests and linked into Rolvik.exe.
#ifndef ROLVIK_COMPANION_LOGIC_H
#define ROLVIK_COMPANION_LOGIC_H

#include <cstddef>
#include <cstdint>

// How the library's two hooks go in: system-wide (Windows 95, NT 4.0 and
// 32-bit successors: nothing changes there), or on 64-bit Windows into the
// GUI threads of the flavor's own bitness only, one thread hook each, so
// that no hook of one bitness is ever called for a thread of the other.
enum HookMode { HOOKS_SYSTEM_WIDE, HOOKS_PER_THREAD };
HookMode ChooseHookMode(bool fOn64BitWindows);

// The command line of a companion: the switch, a blank, in decimal the
// value of the handle to the controller's process that the companion
// inherits (a handle, not a process id: an id may be given to another
// process once its own has ended; 64-bit Windows keeps handle values
// within 32 bits for this). The parsed value, or 0 when the line is not that.
uint32_t ParseCompanionSwitch(const char* pszCommandLine);
// The companion's command line for that handle value, quoted path first;
// false when it does not fit.
bool FormatCompanionCommand(const char* pszPath, uint32_t hController, char* pszOut, size_t cbOut);

// The other flavor's Rolvik.exe of the same package, from this program's
// own path: the 64-bit one is in "x64\" beside the 32-bit one, which is in
// the folder above the 64-bit one. isLead tells a double-byte character's
// lead byte (a trail byte may be a backslash on code page 932). False when
// the 64-bit program is not in a folder named x64, or it does not fit.
typedef bool (*LeadByteFn)(unsigned char b);
bool CompanionPath(const char* pszSelf, bool fSelf64, LeadByteFn isLead, char* pszOut, size_t cbOut);

// The pause before a companion that ended is started again: 1 s, doubling
// with every end in a row, at most a minute. An end after the companion
// had served for COMPANION_STEADY_MS starts the count afresh.
enum { COMPANION_PAUSE_FIRST_MS = 1000, COMPANION_PAUSE_MAX_MS = 60000, COMPANION_STEADY_MS = 60000 };
uint32_t CompanionRestartPause(uint32_t nEndsInARow);

// --- the hooked threads --------------------------------------------------
// Every GUI thread seen is remembered once, with a handle that keeps its id
// from being reused while it is in the table: the threads of the own
// bitness with their two hooks, the others with none so that they are not
// asked about again. Ended threads are swept out; past the limit a new
// thread is not hooked (and not served) until a sweep frees a slot.
enum { THREAD_HOOK_LIMIT = 1024 };

struct HookedThread {
    uint32_t tid;
    uintptr_t hThread;
    uintptr_t hhkGetMessage;
    uintptr_t hhkCallWndProc;
};

struct ThreadTable {
    HookedThread entries[THREAD_HOOK_LIMIT];
    uint32_t count;
    uint32_t refused;  // threads not taken because the table was full
};

void ClearThreadTable(ThreadTable* table);
// The entry of that thread, or NULL.
HookedThread* FindThread(ThreadTable* table, uint32_t tid);
// A new entry for the thread; NULL (and one more refusal) when full.
HookedThread* AddThread(ThreadTable* table, uint32_t tid);
// Drops the entry (the last one takes its place).
void RemoveThread(ThreadTable* table, HookedThread* entry);

#endif
