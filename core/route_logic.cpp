/*
 * Sorts a mouse message into a branch by its number and the platform code, derives that code from
 * the system's version numbers, and tells whether a retrieved message counts.
 */
#include "route_logic.h"

#include "protocol.h"

Route ClassifyMessage(int32_t platform, uint32_t message, uint32_t uWheelMsg)
{
    if (message == MSG_MBUTTONDOWN)
        return ROUTE_MBUTTONDOWN;
    if (message == MSG_MOUSEMOVE)
        return ROUTE_MOUSEMOVE;
    if (message == MSG_MBUTTONUP)
        return ROUTE_MBUTTONUP;
    // A uWheelMsg of 0 means none was registered; without the test, message 0 would pass as a
    // wheel notch.
    if (platform == PLATFORM_95 && uWheelMsg != 0 && message == uWheelMsg)
        return ROUTE_WHEEL;
    if (platform == PLATFORM_400 && message == MSG_MOUSEWHEEL)
        return ROUTE_WHEEL;
    if (platform == PLATFORM_400 && message == MSG_MOUSEHWHEEL)
        return ROUTE_HWHEEL;
    return ROUTE_NONE;
}

int32_t MapPlatformCode(uint32_t platformId, uint32_t majorVersion)
{
    if (platformId == 1)
        return PLATFORM_95;
    // Version 3 gives 95, version 4 gives 400.
    if (platformId == 2)
        return majorVersion < 4 ? PLATFORM_95 : PLATFORM_400;
    return PLATFORM_OTHER;
}

bool ShouldRoute(int nCode, uintptr_t removeFlag)
{
    return nCode >= 0 && (removeFlag & 1) != 0;  // PM_REMOVE
}
