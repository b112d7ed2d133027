// What a middle-button press does. No <windows.h>: built natively for the
// unit tests and linked into both deliverables.
#ifndef ROLVIK_CORE_CLICK_LOGIC_H
#define ROLVIK_CORE_CLICK_LOGIC_H

#include <cstdint>

struct MiddleClickAction {
    int32_t launchCode;        // 0 none, 1 Shift, 2 Ctrl, 3 Shift+Ctrl
    bool consultDoubleClick;
    bool consultPanSwitch;
};

MiddleClickAction ChooseMiddleClickAction(bool shift, bool ctrl, bool alt);

#endif
