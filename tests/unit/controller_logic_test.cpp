// Start-up and shutdown decisions of the controller, and the texts it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controller_logic.h"
#include "controller_texts.h"
#include "launch_logic.h"
#include "protocol.h"
#include "settings_rules.h"
#include "sjis_text.h"

namespace {

// Each constant holds Shift-JIS bytes, and the expected side is made by converting the readable
// spelling with Utf8ToSjis. A changed text therefore needs both its constant and its row changed.
TEST(ControllerTexts, AreTheShiftJisOfTheirSpelling)
{
    // The u8 literals fit a const char* only up to C++17; from C++20 on they are char8_t and this
    // table would not compile.
    struct Case {
        const char* name;
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"TEXT_APP_CAPTION", TEXT_APP_CAPTION, u8"ロビク"},
        {"TEXT_TRAY_TIP", TEXT_TRAY_TIP, u8"ロビク by Quarnel"},
        {"TEXT_LOAD_FAILED", TEXT_LOAD_FAILED, u8"ライブラリのロードに失敗しました。"},
        {"TEXT_MENU_ADJUST", TEXT_MENU_ADJUST, u8"調整(&T)"},
        {"TEXT_MENU_SETTINGS", TEXT_MENU_SETTINGS, u8"設定(&P)"},
        {"TEXT_MENU_ABOUT", TEXT_MENU_ABOUT, u8"バージョン情報(&A)"},
        {"ROLVIK_ADJUST_TITLE", ROLVIK_ADJUST_TITLE, u8"「ロビク」動作調整"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToSjis(c.utf8), std::string(c.bytes)) << c.name;
    // The tip field of the tray record holds 64 bytes with the terminator.
    EXPECT_LT(std::strlen(TEXT_TRAY_TIP), 64u);
}

// The second hook depends on the platform code being exactly 400. The rows 401, -400 and 4 catch a
// comparison by range, by absolute value or by the major version alone.
TEST(ControllerHooks, MessageHookAlwaysCallWndProcHookOnlyOn400)
{
    struct Case {
        int32_t platform;
        bool fCallWndProc;
    } cases[] = {
        {PLATFORM_95, false}, {PLATFORM_400, true}, {PLATFORM_OTHER, false},
        {401, false},         {-400, false},        {4, false},
    };
    for (const Case& c : cases) {
        HookChoice choice = ChooseHooks(c.platform);
        EXPECT_TRUE(choice.fGetMessage) << "platform " << c.platform;
        EXPECT_EQ(c.fCallWndProc, choice.fCallWndProc) << "platform " << c.platform;
    }
}

// A failed tray add must lead to a minimized window and not to a hidden one, which would leave the
// user nothing to click.
TEST(ControllerPresentation, FollowsTheTrayAdd)
{
    EXPECT_EQ(PRESENT_TRAY, ChoosePresentation(true));
    EXPECT_EQ(PRESENT_MINIMIZED, ChoosePresentation(false));
    EXPECT_EQ(0, PresentationShowState(PRESENT_TRAY));       // SW_HIDE
    EXPECT_EQ(6, PresentationShowState(PRESENT_MINIMIZED));  // SW_MINIMIZE
}

// The platform's side of the menu edits: DeleteMenu by command removes the
// item with that command, InsertMenuA at position 0 puts a new item first.
struct Item {
    uint32_t id;  // 0 for the separator
    std::string text;
};

// Plays an edit list on the model menu in list order. It changes the menu in place and returns
// nothing, because the ASSERT macro inside may only be used in a function returning void. A failed
// ASSERT leaves this function alone, and the calling test goes on.
void Apply(std::vector<Item>& menu, MenuEditList list)
{
    for (size_t i = 0; i < list.count; ++i) {
        const MenuEdit& e = list.edits[i];
        if (e.kind == MENU_EDIT_DELETE) {
            for (size_t j = 0; j < menu.size(); ++j) {
                // One deletion takes the first item with that command and stops. A command that is
                // not in the menu is passed over without a failure, so only the final list of ids
                // shows a wrong deletion.
                if (menu[j].id == e.id) {
                    menu.erase(menu.begin() + j);
                    break;
                }
            }
        } else {
            ASSERT_NE(0u, e.idText) << "insertion of " << e.id << " without text";
            // The text is kept as the decimal number of its string resource, as no resource is
            // loaded here.
            menu.insert(menu.begin(), Item{e.id, std::to_string(e.idText)});
        }
    }
}

// The standard window menu of a window with a caption and a system menu.
std::vector<Item> StandardMenu()
{
    // The order matters: the expected lists of the two Compose tests rely on it for the items that
    // stay.
    return {{SYSCMD_RESTORE, "Restore"},   {SYSCMD_MOVE, "Move"},         {SYSCMD_SIZE, "Size"},
            {SYSCMD_MINIMIZE, "Minimize"}, {SYSCMD_MAXIMIZE, "Maximize"}, {0, "-"},
            {SYSCMD_CLOSE, "Close"}};
}

// Runs the edit lists of the start-up on a fresh menu and returns the ids left, from top to
// bottom. The tray flag acts only through the presentation chosen from it.
std::vector<uint32_t> Compose(bool fTrayAdded)
{
    // In the order of start-up: Restore goes, the commands go in, the tray
    // add is tried, the presentation takes its share.
    std::vector<Item> menu = StandardMenu();
    Apply(menu, StandardMenuDeletions());
    Apply(menu, CommandMenuInsertions());
    Apply(menu, PresentationMenuDeletions(ChoosePresentation(fTrayAdded)));
    std::vector<uint32_t> ids;
    for (const Item& item : menu)
        ids.push_back(item.id);
    return ids;
}

// Seven standard items lose Restore, gain three commands and then lose Minimize, Maximize, Size
// and Move, which leaves five.
TEST(ControllerMenu, TrayPresentationKeepsOnlySeparatorAndClose)
{
    std::vector<uint32_t> expected = {IDD_ADJUST, IDD_LAUNCHSETTINGS, IDD_ABOUT, 0, SYSCMD_CLOSE};
    EXPECT_EQ(expected, Compose(true));
}

// Here the presentation deletes nothing: seven items less Restore plus three commands make nine,
// with the standard ones in their old order.
TEST(ControllerMenu, MinimizedPresentationLosesOnlyRestore)
{
    std::vector<uint32_t> expected = {IDD_ADJUST,      IDD_LAUNCHSETTINGS, IDD_ABOUT,
                                      SYSCMD_MOVE,     SYSCMD_SIZE,        SYSCMD_MINIMIZE,
                                      SYSCMD_MAXIMIZE, 0,                  SYSCMD_CLOSE};
    EXPECT_EQ(expected, Compose(false));
}

TEST(ControllerMenu, InsertsTheThreeCommandsWithTheirTexts)
{
    MenuEditList list = CommandMenuInsertions();
    // Stops the test on a wrong count, since the loop below reads three edits without asking
    // again.
    ASSERT_EQ(3u, list.count);
    struct Expected {
        uint32_t id;
        uint32_t idText;
    } expected[] = {
        // Each goes to the top, so the last inserted ends up first.
        {IDD_ABOUT, IDS_MENU_ABOUT},
        {IDD_LAUNCHSETTINGS, IDS_MENU_SETTINGS},
        {IDD_ADJUST, IDS_MENU_ADJUST},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(MENU_EDIT_INSERT_TOP, list.edits[i].kind) << "insertion " << i;
        EXPECT_EQ(expected[i].id, list.edits[i].id) << "insertion " << i;
        EXPECT_EQ(expected[i].idText, list.edits[i].idText) << "insertion " << i;
    }
}

// DeleteMenu by command does not depend on positions, so the order of the tray deletions would not
// change the finished menu; the test still holds the list to it. For the minimized window the list
// is empty and a count of 0 is a valid answer.
TEST(ControllerMenu, DeletionsAreByCommandAndInTheirOrder)
{
    struct Case {
        const char* name;
        MenuEditList list;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"always", StandardMenuDeletions(), {SYSCMD_RESTORE}},
        {"tray", PresentationMenuDeletions(PRESENT_TRAY), {SYSCMD_MINIMIZE, SYSCMD_MAXIMIZE, SYSCMD_SIZE, SYSCMD_MOVE}},
        {"minimized", PresentationMenuDeletions(PRESENT_MINIMIZED), {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < c.list.count; ++i) {
            EXPECT_EQ(MENU_EDIT_DELETE, c.list.edits[i].kind) << c.name << " edit " << i;
            ids.push_back(c.list.edits[i].id);
        }
        EXPECT_EQ(c.ids, ids) << c.name;
    }
}

// The hooks must be gone before the library is freed, or Windows could call a hook procedure whose
// code is no longer mapped. The icon goes before the quit is posted, as that step ends the message
// loop. Steps for things that were never set up drop out while the rest keep their order.
TEST(ControllerShutdown, HooksThenLibraryThenTrayThenQuit)
{
    struct Case {
        bool fLowLevel, fMsgHook, fCallHook, fLibrary;
        std::vector<ShutdownStep> steps;
    } cases[] = {
        {false, true, true, true,
         {SHUTDOWN_UNHOOK_GETMESSAGE, SHUTDOWN_UNHOOK_CALLWNDPROC, SHUTDOWN_FREE_LIBRARY, SHUTDOWN_DELETE_TRAY_ICON,
          SHUTDOWN_POST_QUIT}},
        // 64-bit Windows: the low-level hook, installed last, goes first.
        {true, true, true, true,
         {SHUTDOWN_UNHOOK_LOWLEVEL, SHUTDOWN_UNHOOK_GETMESSAGE, SHUTDOWN_UNHOOK_CALLWNDPROC, SHUTDOWN_FREE_LIBRARY,
          SHUTDOWN_DELETE_TRAY_ICON, SHUTDOWN_POST_QUIT}},
        // Platform 95: no call-window-procedure hook to remove.
        {false, true, false, true,
         {SHUTDOWN_UNHOOK_GETMESSAGE, SHUTDOWN_FREE_LIBRARY, SHUTDOWN_DELETE_TRAY_ICON, SHUTDOWN_POST_QUIT}},
        // A hook that could not be installed is skipped.
        {false, false, true, true,
         {SHUTDOWN_UNHOOK_CALLWNDPROC, SHUTDOWN_FREE_LIBRARY, SHUTDOWN_DELETE_TRAY_ICON, SHUTDOWN_POST_QUIT}},
        {false, false, false, true, {SHUTDOWN_FREE_LIBRARY, SHUTDOWN_DELETE_TRAY_ICON, SHUTDOWN_POST_QUIT}},
        // The tray icon is removed and the quit posted whatever was set up.
        {false, false, false, false, {SHUTDOWN_DELETE_TRAY_ICON, SHUTDOWN_POST_QUIT}},
    };
    for (const Case& c : cases) {
        // One slot more than the plan may use, so that a plan one step too long still lands inside
        // the buffer and is reported by the ASSERT below.
        ShutdownStep buf[SHUTDOWN_MAX_STEPS + 1];
        size_t n = PlanShutdown(c.fLowLevel, c.fMsgHook, c.fCallHook, c.fLibrary, buf);
        ASSERT_LE(n, static_cast<size_t>(SHUTDOWN_MAX_STEPS));
        // Comparing whole vectors checks the number of steps and their order at once.
        EXPECT_EQ(c.steps, std::vector<ShutdownStep>(buf, buf + n))
            << "hooks " << c.fLowLevel << c.fMsgHook << c.fCallHook << " library " << c.fLibrary;
    }
}

TEST(ControllerProtocol, AdjustLinkAnswerIsOneOrZero)
{
    EXPECT_EQ(1u, AdjustLinkAnswer(true));
    EXPECT_EQ(0u, AdjustLinkAnswer(false));
}

// Only the low 16 bits name the cursor. With 0x10000 set above it an id comes out unchanged, and
// 0x10000 alone gives 0.
TEST(ControllerProtocol, CursorIdIsTheLowWord)
{
    struct Case {
        uintptr_t wParam;
        uint16_t id;
    } cases[] = {
        {IDCUR_PAN, IDCUR_PAN},
        {0x10000u | IDCUR_PAN_S, IDCUR_PAN_S},
        {0xFFFF0000u | IDCUR_PAN_NW, IDCUR_PAN_NW},
        {0x10000u, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, CursorIdFromWParam(c.wParam)) << std::hex << c.wParam;
}

}  // namespace

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a signed char holds from 0x80 on.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies the names into strings, so that the comparisons below go by content and not by pointer.
std::vector<std::string> Names(ClassList list)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < list.count; ++i)
        names.push_back(list.names[i]);
    return names;
}

// An empty list means that nothing is to be stored. A scroll key that already exists stops the
// plan even on 400, so settings made earlier are not overwritten at the next start.
TEST(ControllerFirstSettings, OnlyOn400AndOnlyWhileNoScrollKeyExists)
{
    struct Case {
        int32_t platform;
        bool fScrollKeyAbsent;
        bool fStores;
    } cases[] = {
        {PLATFORM_400, true, true},    {PLATFORM_400, false, false}, {PLATFORM_95, true, false},
        {PLATFORM_95, false, false},   {PLATFORM_OTHER, true, false}, {401, true, false},
        {-400, true, false},
    };
    for (const Case& c : cases) {
        ClassList plan = PlanFirstSettings(c.platform, c.fScrollKeyAbsent);
        EXPECT_EQ(c.fStores, plan.count > 0) << "platform " << c.platform << ", key absent " << c.fScrollKeyAbsent;
        // When anything is stored, it is the complete list of wheel-aware classes in its own
        // order, never a part of it.
        if (c.fStores)
            EXPECT_EQ(Names(WheelAwareClasses()), Names(plan)) << "platform " << c.platform;
    }
}

// The names go to the registry as key names, so each must pass CheckClassName and differ from the
// others by more than case. The search compares whole names: "ComboLBox" must be in the list while
// "ComboBox" must not.
TEST(ControllerFirstSettings, NameEveryWheelAwareControlOnceAndMakeGoodKeys)
{
    std::vector<std::string> names = Names(PlanFirstSettings(PLATFORM_400, true));
    for (const char* required : {"Edit", "ListBox", "ComboLBox", "SysListView32", "SysTreeView32", "RichEdit20A",
                                 "RichEdit20W", "RICHEDIT50W"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), required)) << required << " is missing";
    for (size_t i = 0; i < names.size(); ++i) {
        // Exactly as the platform spells them; registry key names ignore
        // case, so two that differ only in case would be one switch.
        EXPECT_EQ(CLASSNAME_OK, CheckClassName(names[i].c_str(), nullptr)) << names[i];
        // Starting at i + 1 compares each pair once and keeps a name from being compared with
        // itself.
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(Lower(names[i]), Lower(names[j])) << names[i] << " twice";
        char key[TEXT_LIMIT];
        FormatClassKey(SWITCH_SCROLL, names[i].c_str(), key, sizeof key);
        // For "Edit" the key is the root followed by \Class\Scroll\Edit. Comparing the full text
        // would also show a key cut off at the end of the buffer.
        EXPECT_EQ(std::string(ROLVIK_REG_ROOT "\\Class\\Scroll\\") + names[i], key);
    }
    // A class that knows nothing of the wheel keeps Rolvik's scrolling.
    for (const char* other : {"ProbeView", "ScrollBar", "ComboBox", "Static", "Notepad"})
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), other)) << other;
}

}  // namespace
