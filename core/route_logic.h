// Which branch a retrieved message takes, and the platform generation. No
// <windows.h>: built natively for the unit tests and linked into both
// deliverables.
#ifndef ROLVIK_CORE_ROUTE_LOGIC_H
#define ROLVIK_CORE_ROUTE_LOGIC_H

#include <cstdint>

// Message numbers the decisions know (same values as <windows.h>).
enum {
    MSG_MOUSEMOVE = 512,
    MSG_MBUTTONDOWN = 519,
    MSG_MBUTTONUP = 520,
    MSG_MOUSEWHEEL = 522,
    MSG_MOUSEHWHEEL = 526,
    MSG_HSCROLL = 276,
    MSG_VSCROLL = 277
};

enum { CODE_LINEUP = 0, CODE_LINEDOWN = 1, CODE_PAGEUP = 2, CODE_PAGEDOWN = 3 };

enum Route { ROUTE_NONE, ROUTE_MBUTTONDOWN, ROUTE_MOUSEMOVE, ROUTE_MBUTTONUP, ROUTE_WHEEL, ROUTE_HWHEEL };

Route ClassifyMessage(int32_t platform, uint32_t message, uint32_t uWheelMsg);

// Maps GetVersionExA's platform id and major version to 95, 400 or 0.
int32_t MapPlatformCode(uint32_t platformId, uint32_t majorVersion);

// A message is acted on only when it is being removed from the queue; a peek
// without removal must not scroll or launch a second time.
bool ShouldRoute(int nCode, uintptr_t removeFlag);

#endif
