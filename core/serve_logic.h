// Who serves an event: the hook library inside the application that
// receives its message, or the controller. No <windows.h>: built natively
// for the unit tests and linked into both deliverables.
//
// A hook library is loaded only into processes of its own bitness. Every
// notch, pan step and press is served by exactly one side: the library when
// the process that receives the event's message is of the flavor's bitness
// (the library runs there and sees the message), the controller, through its
// low-level hook, when that process is of the other bitness (no library
// sees the message). The window served is the one under the pointer either
// way; what decides is who receives the message.
#ifndef ROLVIK_CORE_SERVE_LOGIC_H
#define ROLVIK_CORE_SERVE_LOGIC_H

#include <cstddef>
#include <cstdint>

// What is known of a process: whether it is a 64-bit one. Unknown means not
// asked yet; a process that could not be asked counts as one of the
// flavor's own bitness, left to the library, so nothing is done twice.
enum ProcessKind { PROCESS_UNKNOWN, PROCESS_32, PROCESS_64 };

// IsWow64Process's answer about a process, seen on 64-bit Windows: under
// WOW64 it is a 32-bit one, otherwise a 64-bit one. Not asked: the flavor's
// own kind.
ProcessKind KindFromWow64Answer(bool fSelf64, bool fQueried, bool fUnderWow64);

enum ServingSide { SERVED_BY_LIBRARY, SERVED_BY_CONTROLLER };

// The side that serves an event whose message a process of this kind
// receives, for the flavor given.
ServingSide WhoServes(bool fSelf64, ProcessKind receiver);

// Whether the controller's low-level hook serves an event whose message a
// process of this kind receives (fAsked: its bitness could be asked at all).
// One of the other bitness only while the controller serves that bitness
// itself (fServesOther: its companion is away). Where the library goes in
// thread by thread (fThreadHooks), a process whose bitness nobody could ask
// has no library either, since no side could hook its threads: it is served
// here; with system-wide hooks the library of our bitness is in it.
bool FallbackServes(bool fSelf64, ProcessKind receiver, bool fAsked, bool fServesOther, bool fThreadHooks);

// What each of our processes on 64-bit Windows shows in its window's user
// data, for the other processes and the libraries of both bitnesses to read
// without asking it anything: its bitness, whether the hooks of its own
// bitness are in (ready), and whether it serves the other bitness through
// its low-level hook now. A library of one bitness leaves a notch, a press
// and the start of a pan to a process of the other bitness that says it
// serves this bitness: so at every moment exactly one side takes them,
// also under Wine, where the thread hooks of a killed companion stay and
// its library would otherwise go on serving beside the fallback.
enum : uint32_t {
    SERVING_MAGIC = 0x52560000u,
    SERVING_MAGIC_MASK = 0xFFFF0000u,
    SERVING_64 = 1u,
    SERVING_READY = 2u,
    SERVING_OTHER = 4u
};
uint32_t ServingMarker(bool fSelf64, bool fReady, bool fServesOther);
// Whether the marker is one of ours (not some other window's user data).
bool IsServingMarker(uint32_t marker);
bool MarkerReady(uint32_t marker, bool fOf64);
// Whether a library of this bitness leaves its events to the process that
// shows the marker.
bool OtherBitnessServesUs(bool fSelf64, uint32_t marker);

// The window that receives a mouse event's message: the window holding the
// mouse capture while one does; for a wheel notch, the focus window where
// the system routes the wheel to the focus (Windows before 10, and 10 with
// "scroll inactive windows" off); otherwise the window under the pointer.
// 0 for none.
struct ReceiverFacts {
    bool fWheel;
    bool fWheelToFocus;
    uintptr_t hwndCapture;
    uintptr_t hwndFocus;
    uintptr_t hwndPointer;
};
uintptr_t ReceivingWindow(const ReceiverFacts& f);

// The answer per process id, remembered in a fixed table: the oldest entry
// gives way when it is full. Each entry may keep a handle to its process:
// while it is open the system gives the id to no other process, so a
// remembered answer is never taken for a new process with the old one's id.
enum { PROCESS_KIND_SLOTS = 64 };

struct ProcessKindTable {
    uint32_t pid[PROCESS_KIND_SLOTS];
    uint8_t kind[PROCESS_KIND_SLOTS];
    uintptr_t handle[PROCESS_KIND_SLOTS];
    uint32_t used;  // slots filled so far
    uint32_t next;  // the slot the next new process takes once full
};

void ClearProcessKinds(ProcessKindTable* table);
ProcessKind LookupProcessKind(const ProcessKindTable* table, uint32_t pid);
// Returns the handle that is no longer kept (an entry given way or
// replaced) for the caller to close; 0 when none.
uintptr_t RememberProcessKind(ProcessKindTable* table, uint32_t pid, ProcessKind kind, uintptr_t handle = 0);

#endif
