#include "controller_logic.h"

#include "controller_texts.h"
#include "protocol.h"

HookChoice ChooseHooks(int32_t platform)
{
    HookChoice choice;
    choice.fGetMessage = true;
    choice.fCallWndProc = platform == PLATFORM_400;
    return choice;
}

ClassList PlanFirstSettings(int32_t platform, bool fScrollKeyAbsent)
{
    if (platform == PLATFORM_400 && fScrollKeyAbsent)
        return WheelAwareClasses();
    ClassList none;
    none.names = nullptr;
    none.count = 0;
    return none;
}

Presentation ChoosePresentation(bool fTrayAdded)
{
    return fTrayAdded ? PRESENT_TRAY : PRESENT_MINIMIZED;
}

int PresentationShowState(Presentation presentation)
{
    return presentation == PRESENT_TRAY ? SHOWSTATE_HIDE : SHOWSTATE_MINIMIZE;
}

static const MenuEdit kStandardDeletions[] = {
    {MENU_EDIT_DELETE, SYSCMD_RESTORE, nullptr},
};

static const MenuEdit kCommandInsertions[] = {
    {MENU_EDIT_INSERT_TOP, IDD_ABOUT, TEXT_MENU_ABOUT},
    {MENU_EDIT_INSERT_TOP, IDD_LAUNCHSETTINGS, TEXT_MENU_SETTINGS},
    {MENU_EDIT_INSERT_TOP, IDD_ADJUST, TEXT_MENU_ADJUST},
};

static const MenuEdit kTrayDeletions[] = {
    {MENU_EDIT_DELETE, SYSCMD_MINIMIZE, nullptr},
    {MENU_EDIT_DELETE, SYSCMD_MAXIMIZE, nullptr},
    {MENU_EDIT_DELETE, SYSCMD_SIZE, nullptr},
    {MENU_EDIT_DELETE, SYSCMD_MOVE, nullptr},
};

template <size_t N>
static MenuEditList ListOf(const MenuEdit (&edits)[N])
{
    MenuEditList list;
    list.edits = edits;
    list.count = N;
    return list;
}

MenuEditList StandardMenuDeletions()
{
    return ListOf(kStandardDeletions);
}

MenuEditList CommandMenuInsertions()
{
    return ListOf(kCommandInsertions);
}

MenuEditList PresentationMenuDeletions(Presentation presentation)
{
    if (presentation == PRESENT_TRAY)
        return ListOf(kTrayDeletions);
    MenuEditList none;
    none.edits = nullptr;
    none.count = 0;
    return none;
}

size_t PlanShutdown(bool fLowLevelHook, bool fMsgHook, bool fCallHook, bool fLibrary, ShutdownStep* steps)
{
    size_t n = 0;
    if (fLowLevelHook)
        steps[n++] = SHUTDOWN_UNHOOK_LOWLEVEL;
    if (fMsgHook)
        steps[n++] = SHUTDOWN_UNHOOK_GETMESSAGE;
    if (fCallHook)
        steps[n++] = SHUTDOWN_UNHOOK_CALLWNDPROC;
    if (fLibrary)
        steps[n++] = SHUTDOWN_FREE_LIBRARY;
    steps[n++] = SHUTDOWN_DELETE_TRAY_ICON;
    steps[n++] = SHUTDOWN_POST_QUIT;
    return n;
}

uintptr_t AdjustLinkAnswer(bool fDialogOpen)
{
    return fDialogOpen ? 1 : 0;
}

uint16_t CursorIdFromWParam(uintptr_t wParam)
{
    return static_cast<uint16_t>(wParam & 0xFFFF);
}
