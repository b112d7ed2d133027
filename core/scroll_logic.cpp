/*
 * Computes the point beside a window where its scroll bar is probed for, and picks out windows
 * needing special treatment by class name.
 */
#include "scroll_logic.h"

#include "route_logic.h"
#include "settings_rules.h"

Point32 ProbePoint(uint32_t uMsg, Point32 pointer, Rect32 target, int32_t offset)
{
    Point32 p;
    if (uMsg == MSG_HSCROLL) {
        p.x = pointer.x;
        p.y = target.bottom + offset;
    } else {
        // With right 300, offset 10 and the pointer at height 80, the point is (310, 80).
        p.x = target.right + offset;
        p.y = pointer.y;
    }
    return p;
}

bool IsShellGrandparent(const char* grandparentClass)
{
    return TextBeginsWith(grandparentClass, "Progman") || TextBeginsWith(grandparentClass, "CabinetWClass");
}

bool IsMdiClass(const char* targetClass)
{
    return TextEquals(targetClass, "MDIClient") || TextEquals(targetClass, "AfxMDIFrame");
}

AlternationOutcome ApplyWordAlternation(const char* targetClass, int32_t* flag)
{
    if (!TextEquals(targetClass, "OpusWwd"))
        return ALT_NOT_WORD;
    *flag = *flag ? 0 : 1;
    // Starting from flag 0, successive calls yield ALT_TO_PARENT, ALT_DROP, ALT_TO_PARENT and so
    // on.
    return *flag ? ALT_TO_PARENT : ALT_DROP;
}
