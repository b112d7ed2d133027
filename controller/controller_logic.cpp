/*
 * Turns the platform code, the tray result and the hooks present into flags, lists of menu edits
 * and an ordered list of shutdown steps. The functions share only constant tables, so one answer
 * reaches another only through the caller: the value from ChoosePresentation selects both the show
 * state and the later menu deletions.
 */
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
    // An empty list has a null pointer, so callers must go by count.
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
    {MENU_EDIT_DELETE, SYSCMD_RESTORE, 0},
};

static const MenuEdit kCommandInsertions[] = {
    {MENU_EDIT_INSERT_TOP, IDD_ABOUT, IDS_MENU_ABOUT},
    {MENU_EDIT_INSERT_TOP, IDD_LAUNCHSETTINGS, IDS_MENU_SETTINGS},
    {MENU_EDIT_INSERT_TOP, IDD_ADJUST, IDS_MENU_ADJUST},
};

static const MenuEdit kTrayDeletions[] = {
    {MENU_EDIT_DELETE, SYSCMD_MINIMIZE, 0},
    {MENU_EDIT_DELETE, SYSCMD_MAXIMIZE, 0},
    {MENU_EDIT_DELETE, SYSCMD_SIZE, 0},
    {MENU_EDIT_DELETE, SYSCMD_MOVE, 0},
};

// The array is taken by reference so that N comes from the table itself: a row added there is
// counted without further change. The list only points at the edits, so the table must be static
// to outlive the call.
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

// There is no bounds check on steps. With only the message hook and the library present, it writes
// unhook, free, delete icon, quit and returns 4; the minimum is 2.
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
    // For example, 0x12345 gives 0x2345.
    return static_cast<uint16_t>(wParam & 0xFFFF);
}
