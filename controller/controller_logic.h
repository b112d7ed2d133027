// Pure decisions of the controller's start-up and shutdown. No <windows.h>:
// built natively for the unit tests and linked into Rolvik.exe, whose glue
// only gathers the inputs and carries the answers out.
#ifndef ROLVIK_CONTROLLER_LOGIC_H
#define ROLVIK_CONTROLLER_LOGIC_H

#include <cstddef>
#include <cstdint>

#include "wheel_aware_classes.h"

// Standard window-menu commands (same values as <windows.h>).
enum {
    SYSCMD_SIZE = 0xF000,
    SYSCMD_MOVE = 0xF010,
    SYSCMD_MINIMIZE = 0xF020,
    SYSCMD_MAXIMIZE = 0xF030,
    SYSCMD_CLOSE = 0xF060,
    SYSCMD_RESTORE = 0xF120
};

// Show states handed to ShowWindow (same values as <windows.h>).
enum { SHOWSTATE_HIDE = 0, SHOWSTATE_MINIMIZE = 6 };

// --- hooks ---------------------------------------------------------------
struct HookChoice {
    bool fGetMessage;   // WH_GETMESSAGE with GetMsgProc
    bool fCallWndProc;  // WH_CALLWNDPROC with CallWndProc
};

// The message hook goes in on every platform code; the call-window-procedure
// hook only on 400, where the cursor must be held during a pan.
HookChoice ChooseHooks(int32_t platform);

// --- first settings ------------------------------------------------------
// On 400 the platform's wheel-aware controls scroll by the wheel themselves,
// and the hook passes the wheel message on to them: with their scroll
// switches on every notch would scroll them twice. So a profile that has no
// scroll switches at all yet (the "Class\Scroll" key is absent: a first
// start, or the user removed the settings) gets theirs stored as "FALSE".
// On 95 those controls do not know the driver's message and Rolvik's
// requests are their only scrolling: nothing is stored there, nor on 0. A
// profile that has the key, even empty, is the user's and is left alone.
// The classes whose scroll switch is to be stored off; empty when none.
ClassList PlanFirstSettings(int32_t platform, bool fScrollKeyAbsent);

// --- presentation --------------------------------------------------------
enum Presentation { PRESENT_TRAY, PRESENT_MINIMIZED };

// A refused tray icon leaves the minimized window as the only way in.
Presentation ChoosePresentation(bool fTrayAdded);
int PresentationShowState(Presentation presentation);

// --- command menu --------------------------------------------------------
// The window menu of the hidden window is the command menu. Its composition is
// a list of edits made to the platform's standard window menu.
enum MenuEditKind {
    MENU_EDIT_DELETE,     // DeleteMenu by command
    MENU_EDIT_INSERT_TOP  // InsertMenuA at position 0, a plain string item
};

struct MenuEdit {
    MenuEditKind kind;
    uint32_t id;
    uint32_t idText;  // the item's string id, insertions only (0 otherwise)
};

struct MenuEditList {
    const MenuEdit* edits;
    size_t count;
};

// Right after the window exists: Restore can never apply, the window refuses
// to be opened.
MenuEditList StandardMenuDeletions();
// The three commands, in the order of insertion (105, 107, 109), so that the
// menu begins 109, 107, 105.
MenuEditList CommandMenuInsertions();
// Once the tray add has been tried: in the tray presentation the window is
// never shown, so Minimize, Maximize, Size and Move go too.
MenuEditList PresentationMenuDeletions(Presentation presentation);

// --- shutdown ------------------------------------------------------------
enum ShutdownStep {
    SHUTDOWN_UNHOOK_LOWLEVEL,
    SHUTDOWN_UNHOOK_GETMESSAGE,
    SHUTDOWN_UNHOOK_CALLWNDPROC,
    SHUTDOWN_FREE_LIBRARY,
    SHUTDOWN_DELETE_TRAY_ICON,
    SHUTDOWN_POST_QUIT
};
enum { SHUTDOWN_MAX_STEPS = 6 };

// The hooks go before the library that holds their procedures, the
// low-level one (64-bit Windows) first, as it was installed last; the tray
// icon is removed whether or not it was added. Fills steps (room for
// SHUTDOWN_MAX_STEPS) and returns how many there are.
size_t PlanShutdown(bool fLowLevelHook, bool fMsgHook, bool fCallHook, bool fLibrary, ShutdownStep* steps);

// --- protocol answers ----------------------------------------------------
// UM_ADJUSTLINK wParam 0: a plain 1 or 0, so that no handle value can make an
// open dialog look closed to a reader of the low word.
uintptr_t AdjustLinkAnswer(bool fDialogOpen);

// UM_GETCURSOR: only the low word names the cursor.
uint16_t CursorIdFromWParam(uintptr_t wParam);

#endif
