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

// What is known of a process: whether it is a 64-bit one; unknown means not
// asked yet (controller/lowlevel_logic.h asks, for the fallback).
enum ProcessKind { PROCESS_UNKNOWN, PROCESS_32, PROCESS_64 };

enum ServingSide { SERVED_BY_LIBRARY, SERVED_BY_CONTROLLER };

// The side that serves an event whose message a process of this kind
// receives, for the flavor given.
ServingSide WhoServes(bool fSelf64, ProcessKind receiver);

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

#endif
