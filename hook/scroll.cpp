// Scroll delivery for the hook library's own callers, with its per-process
// "OpusWwd" alternation flag.
#include "hook_internal.h"

void SendScroll(int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove)
{
    PointerFacts pointer;
    GatherPointerFacts(&pointer, NULL);
    DeliverScroll(pointer, nMode, nCount, uMsg, nCode, lParamMove, &g_state.fSkipWordWindow);
}
