// Middle-button press: a launch request with Shift/Ctrl, otherwise an
// optional left double click and the neutral pan cursor.
#include "hook_internal.h"
#include "rolvikd.h"
#include "settings_rules.h"

void HandleMiddleDown(const MSG*)
{
    BYTE abKeyState[256];
    if (!GetKeyboardState(abKeyState))
        ZeroMemory(abKeyState, sizeof(abKeyState));
    MiddleClickAction a = ChooseMiddleClickAction(KeyDown(abKeyState, VK_SHIFT), KeyDown(abKeyState, VK_CONTROL),
                                                  KeyDown(abKeyState, VK_MENU));
    if (a.launchCode != LAUNCH_NONE) {
        AskController(UM_LAUNCH, (WPARAM)a.launchCode);
        return;
    }
    if (a.consultDoubleClick) {
        char szText[TEXT_LIMIT];
        QueryRegVakue(HKEY_CURRENT_USER, ROLVIK_KEY_DOUBLECLICK, szText, sizeof(szText));
        if (IsDoubleClickOnText(szText)) {
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        }
    }
    if (a.consultPanSwitch && IsClassEnabled(SWITCH_PAN))
        SetCursor((HCURSOR)AskController(UM_GETCURSOR, IDCUR_PAN));
}
