/*
 * Maps the modifier keys held during a middle press to a launch code or, without Shift and Ctrl,
 * to the settings to consult.
 */
#include "click_logic.h"

#include "protocol.h"

MiddleClickAction ChooseMiddleClickAction(bool shift, bool ctrl, bool alt)
{
    MiddleClickAction a = {LAUNCH_NONE, false, false};
    if (shift && ctrl)
        a.launchCode = LAUNCH_SHIFTCTRL;
    else if (ctrl)
        a.launchCode = LAUNCH_CTRL;
    else if (shift)
        a.launchCode = LAUNCH_SHIFT;
    else {
        a.consultDoubleClick = !alt;
        a.consultPanSwitch = true;
    }
    return a;
}
