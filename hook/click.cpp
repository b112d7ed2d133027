// Middle-button press: a launch request with Shift/Ctrl, otherwise an
// optional left double click and the neutral pan cursor.
#include "hook_internal.h"

#include "delivery.h"

void HandleMiddleDown(const MSG*)
{
    BYTE abKeyState[256];
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));
    PointerFacts pointer;
    GatherPointerFacts(&pointer, NULL);
    MiddlePressOutcome o = ActOnMiddlePress(KeyDown(abKeyState, VK_SHIFT), KeyDown(abKeyState, VK_CONTROL),
                                            KeyDown(abKeyState, VK_MENU), pointer);
    if (o.launchCode != LAUNCH_NONE)
        AskController(UM_LAUNCH, (WPARAM)o.launchCode);
    else if (o.fShowPanCursor)
        SetCursor((HCURSOR)AskController(UM_GETCURSOR, IDCUR_PAN));
}
