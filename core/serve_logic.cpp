/*
 * Packs a process's serving state into one marker and decides from it which side takes an event;
 * both flag readers validate through IsServingMarker first.
 */
#include "serve_logic.h"

ServingSide WhoServes(bool fSelf64, ProcessKind receiver)
{
    // PROCESS_UNKNOWN matches neither bitness, so it falls to the library.
    return receiver == (fSelf64 ? PROCESS_32 : PROCESS_64) ? SERVED_BY_CONTROLLER : SERVED_BY_LIBRARY;
}

uint32_t ServingMarker(bool fSelf64, bool fReady, bool fServesOther)
{
    return SERVING_MAGIC | (fSelf64 ? SERVING_64 : 0u) | (fReady ? SERVING_READY : 0u) |
           (fServesOther ? SERVING_OTHER : 0u);
}

bool IsServingMarker(uint32_t marker)
{
    // Any bit beyond the three flags disqualifies the value, as in 0x52560008.
    return (marker & SERVING_MAGIC_MASK) == SERVING_MAGIC &&
           (marker & ~(SERVING_MAGIC_MASK | SERVING_64 | SERVING_READY | SERVING_OTHER)) == 0;
}

bool MarkerReady(uint32_t marker, bool fOf64)
{
    return IsServingMarker(marker) && ((marker & SERVING_64) != 0) == fOf64 && (marker & SERVING_READY) != 0;
}

bool OtherBitnessServesUs(bool fSelf64, uint32_t marker)
{
    // SERVING_READY is not consulted: 0x52560004 alone makes a 64-bit library yield.
    return IsServingMarker(marker) && ((marker & SERVING_64) != 0) != fSelf64 && (marker & SERVING_OTHER) != 0;
}

