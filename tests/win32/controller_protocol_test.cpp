// The controller window's answers, asked of the real Rolvik.exe from another
// process as the hook library asks them; what only the controller's own
// thread can see is read there through controller_witness.dll.
#include "controller_fixture.h"

#include "controller_texts.h"

namespace {

using namespace ctl;

// "バージョン情報"
const char kAboutTitle[] = "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x8F\xEE\x95\xF1";
// "ロビク  Ver1.20"
const char kAboutText[] = "\x83\x8D\x83\x72\x83\x4E  Ver1.20";

// Whether Windows itself is 64-bit, whatever the width of this test. A 64-bit build settles it by
// pointer size; a 32-bit build asks whether it runs under WOW64, which is the case just on 64-bit
// Windows.
bool OnWin64()
{
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    // Looked up at run time because an older kernel32.dll may not export it. A null result counts
    // as 32-bit Windows, and the call is then skipped.
    IsWow64ProcessFn pfn = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL fWow64 = FALSE;
    return sizeof(void*) == 8 || (pfn != NULL && pfn(GetCurrentProcess(), &fWow64) && fWow64);
}
// "ホイールクリック動作設定"
const char kLaunchTitle[] = "\x83\x7A\x83\x43\x81\x5B\x83\x8B\x83\x4E\x83\x8A\x83\x62\x83\x4E\x93\xAE\x8D\xEC\x90\xDD\x92\xE8";

// Gives each test a Rolvik.exe process of its own: googletest builds a new fixture per test, so no
// dialog, menu or window state carries over. Tests talk to the controller by window messages.
// Query sends and needs an answer, while commands that open a dialog are posted and followed by
// one of the Wait helpers.
class ControllerProtocol : public ::testing::Test {
protected:
    // The check for a foreign controller comes before Launch, since afterwards the test's own
    // window would match it. A failed ASSERT here makes googletest skip the test body, but
    // TearDown still runs, which is why that asks Running() first.
    void SetUp() override
    {
        ASSERT_TRUE(NoControllerRunning());
        ASSERT_TRUE(controller_.Launch()) << "Rolvik.exe did not come up";
        hwnd_ = controller_.hwnd();
    }
    // Ends the controller by its own Close command, so each test also checks a regular exit with
    // code 0. If the wait times out, the exit code reads as still active and the second check
    // fails too; the destructor of controller_ then ends the process.
    void TearDown() override
    {
        if (controller_.Running()) {
            EXPECT_TRUE(controller_.Close()) << "Close did not end the controller";
            EXPECT_EQ(0u, controller_.ExitCode());
        }
    }

    // Ask gives 0 both for a real zero answer and for none at all. The check of ok keeps the two
    // apart, so that a test expecting 0 cannot pass on a hung controller.
    LRESULT Query(UINT uMsg, WPARAM wParam, LPARAM lParam = 0)
    {
        bool ok = false;
        LRESULT r = Ask(hwnd_, uMsg, wParam, lParam, &ok);
        EXPECT_TRUE(ok) << "no answer to message " << uMsg << " wParam " << wParam;
        return r;
    }

    // A dialog of the controller, found by its title, once it is shown.
    HWND WaitDialog(const char* title)
    {
        HWND dlg = NULL;
        PumpUntil(
            [&] {
                // #32770 is the window class of the system's dialogs. The search covers the whole
                // desktop, hence the comparison with the controller's process.
                dlg = FindWindowA("#32770", title);
                return dlg != NULL && ProcessOf(dlg) == controller_.Pid() && IsWindowVisible(dlg);
            },
            UI_TIMEOUT_MS);
        // After a timeout dlg may still hold the last match, possibly a window of another process
        // with the same title; that one must not be handed to a test.
        return dlg != NULL && ProcessOf(dlg) == controller_.Pid() ? dlg : NULL;
    }

    // A hidden window counts as gone as well as a destroyed one, since a dialog or menu may be
    // hidden before it is destroyed.
    bool WaitGone(HWND hwnd)
    {
        return PumpUntil([hwnd] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }, UI_TIMEOUT_MS);
    }

    HWND WaitPopup()
    {
        HWND popup = NULL;
        PumpUntil(
            [&] {
                // #32768 is the system's class for menu windows. They carry no title to search
                // for, so the process and visibility pick out the right one.
                std::vector<HWND> found = TopWindowsOf(controller_.Pid(), "#32768", true);
                popup = found.empty() ? NULL : found[0];
                return popup != NULL;
            },
            UI_TIMEOUT_MS);
        return popup;
    }

    // Owns the process. It is destroyed after TearDown, so a controller that did not close there
    // is still ended.
    Controller controller_;
    HWND hwnd_ = NULL;
};

TEST_F(ControllerProtocol, UnlistedMessagesAndParametersAnswerZero)
{
    // Near misses of valid requests. For example, 0x10069 has the low word 0x69, which is 105: a
    // controller comparing just the low word would open the about box, and the check for visible
    // windows after the loop would find it.
    struct Case {
        UINT uMsg;
        WPARAM wParam;
        const char* what;
    } cases[] = {
        {UM_GETHOOK, 2, "UM_GETHOOK wParam 2"},
        {UM_GETHOOK, 0x10000, "UM_GETHOOK wParam 0x10000 (not masked)"},
        {UM_GETHOOK, static_cast<WPARAM>(-1), "UM_GETHOOK wParam -1"},
        {UM_ADJUSTLINK, 2, "UM_ADJUSTLINK wParam 2"},
        {UM_ADJUSTLINK, 0x10000, "UM_ADJUSTLINK wParam 0x10000"},
        {UM_ADJUSTLINK, ADJUSTLINK_REFRESH, "UM_ADJUSTLINK wParam 1 without a dialog"},
        {UM_GETCURSOR, 0, "UM_GETCURSOR id 0"},
        {UM_GETCURSOR, IDD_ADJUST, "UM_GETCURSOR id 109 (no such cursor)"},
        {UM_GETCURSOR, IDI_APP, "UM_GETCURSOR id 102 (an icon)"},
        {UM_GETCURSOR, 118, "UM_GETCURSOR id 118"},
        {UM_TRAYNOTIFY, TRAY_ICON_ID, "UM_TRAYNOTIFY with lParam 0"},
        {1028, 0, "1028"},
        {1033, 0, "1033"},
        {1035, 0, "1035"},
        {1113, 0, "1113"},
        {1115, 0, "1115"},
        {1117, 0, "1117"},
        {WM_USER + 0x7000, 0, "WM_USER + 0x7000"},
        {WM_SYSCOMMAND, 104, "WM_SYSCOMMAND 104"},
        {WM_SYSCOMMAND, 0x10000 | IDD_ABOUT, "WM_SYSCOMMAND 0x10069 (compared whole, not 105)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, Query(c.uMsg, c.wParam)) << c.what;
    // None of them opened anything or ended the controller.
    EXPECT_TRUE(TopWindowsOf(controller_.Pid(), nullptr, true).empty());
    EXPECT_TRUE(controller_.Running());
}

// DefWindowProc answers TRUE to WM_QUERYOPEN, so the zero has to come from the controller's own
// handling. It keeps the window from being restored out of its minimized state.
TEST_F(ControllerProtocol, QueryOpenIsRefused)
{
    EXPECT_EQ(0, Query(WM_QUERYOPEN, 0));
}

TEST_F(ControllerProtocol, AdjustLinkTellsWhetherTheDialogIsOpen)
{
    EXPECT_EQ(0, Query(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) << "before the dialog";
    // Posted, because a send would return only when the controller has finished handling the
    // command, and the dialog has to be examined while it is open.
    PostMessageA(hwnd_, WM_COMMAND, IDD_ADJUST, 0);
    HWND dlg = WaitDialog(ROLVIK_ADJUST_TITLE);
    ASSERT_NE(nullptr, dlg) << "command 109 opened no dialog titled \"「ロビク」動作調整\"";
    EXPECT_EQ(1, Query(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) << "while the dialog is open";
    // The hook library writes into the dialog's first child.
    HWND first = GetWindow(dlg, GW_CHILD);
    // GW_CHILD gives the child at the top of the Z order. These two checks therefore fix the class
    // name field as the dialog's first control; another control placed before it would receive the
    // name instead.
    EXPECT_EQ(IDC_CLASSNAME, GetDlgCtrlID(first));
    EXPECT_EQ("Edit", ClassOf(first));

    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    // The cancel is posted as well, so the query below has to wait until the dialog is gone.
    ASSERT_TRUE(WaitGone(dlg));
    EXPECT_EQ(0, Query(UM_ADJUSTLINK, ADJUSTLINK_QUERY)) << "after the dialog";
}

// Registry keys of a class name of this test's own, removed at the end.
class ClassKeys {
public:
    // Clears at the start too, in case a run that was cut short left keys under the same name.
    explicit ClassKeys(const char* name) : name_(name) { Clear(); }
    ~ClassKeys() { Clear(); }
    // Writes the key's unnamed default value, creating the key if needed. A null value deletes the
    // key, whereas "" leaves a key with empty text: two different cases for the controller to
    // read.
    void Set(const char* kindPrefix, const char* value)
    {
        std::string key = std::string(kindPrefix) + name_;
        if (value == nullptr)
            RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        else
            RegSetValueA(HKEY_CURRENT_USER, key.c_str(), REG_SZ, value, static_cast<DWORD>(std::strlen(value)));
    }
    // The results are ignored because a key that does not exist is the normal case here.
    void Clear()
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(ROLVIK_KEY_SCROLL_PREFIX) + name_).c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(ROLVIK_KEY_PAN_PREFIX) + name_).c_str());
    }

private:
    std::string name_;
};

TEST_F(ControllerProtocol, RefreshSetsTheChecksFromTheClassNamedInTheField)
{
    PostMessageA(hwnd_, WM_COMMAND, IDD_ADJUST, 0);
    HWND dlg = WaitDialog(ROLVIK_ADJUST_TITLE);
    ASSERT_NE(nullptr, dlg);
    HWND field = GetWindow(dlg, GW_CHILD);

    char className[64];
    // The process id keeps the name apart from real window classes and from another run of this
    // test at the same time.
    std::snprintf(className, sizeof className, "RolvikTestClass%lu", (unsigned long)GetCurrentProcessId());
    ClassKeys keys(className);
    // nullptr: no key. Each row follows the previous one in the same dialog,
    // so every box is both set and cleared on the way.
    struct Case {
        // Only the exact text FALSE clears a box. In the fourth row "false" differs in case and
        // "FALSE " by a trailing space, so both boxes are checked; a missing key, "FALS" and empty
        // text also leave a box checked.
        const char* scroll;
        const char* pan;
        UINT fScroll, fPan;
    } cases[] = {
        {"FALSE", nullptr, BST_UNCHECKED, BST_CHECKED},
        {nullptr, "FALSE", BST_CHECKED, BST_UNCHECKED},
        {"FALSE", "FALSE", BST_UNCHECKED, BST_UNCHECKED},
        {"false", "FALSE ", BST_CHECKED, BST_CHECKED},
        {"FALSE", "FALS", BST_UNCHECKED, BST_CHECKED},
        {"", "TRUE", BST_CHECKED, BST_CHECKED},
    };
    for (const Case& c : cases) {
        keys.Set(ROLVIK_KEY_SCROLL_PREFIX, c.scroll);
        keys.Set(ROLVIK_KEY_PAN_PREFIX, c.pan);
        // As the hook library does it: the name into the field, then the refresh.
        Ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(className));
        // The boxes are read straight after this without waiting, so the controller must have set
        // them by the time it answers.
        Query(UM_ADJUSTLINK, ADJUSTLINK_REFRESH);
        EXPECT_EQ(c.fScroll, IsDlgButtonChecked(dlg, IDC_SCROLL))
            << "Scroll " << (c.scroll ? c.scroll : "(no key)") << ", Pan " << (c.pan ? c.pan : "(no key)");
        EXPECT_EQ(c.fPan, IsDlgButtonChecked(dlg, IDC_PAN))
            << "Scroll " << (c.scroll ? c.scroll : "(no key)") << ", Pan " << (c.pan ? c.pan : "(no key)");
    }
    // The field is left with the class name; the refresh writes nothing.
    char text[TEXT_LIMIT] = {0};
    // Sent as a message because GetWindowTextA cannot fetch the text of an edit control in another
    // process.
    Ask(field, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(className, text);

    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitGone(dlg));
}

TEST_F(ControllerProtocol, CursorsComeFromTheControllersResourcesByLowWord)
{
    // Hooks the thread that owns hwnd_, the one the questions are sent to. Being local to the
    // test, it is unhooked before TearDown closes the controller.
    Inspector inspector;
    ASSERT_TRUE(inspector.Attach(controller_.tid()));
    struct Case {
        WORD id;
        unsigned x, y;
    } cases[] = {
        {IDCUR_PAN, 0, 0},       {IDCUR_PAN_N, 15, 20},  {IDCUR_PAN_E, 10, 14},
        {IDCUR_PAN_S, 16, 8},    {IDCUR_PAN_W, 21, 14},  {IDCUR_PAN_NE, 12, 18},
        {IDCUR_PAN_SE, 12, 11},  {IDCUR_PAN_SW, 19, 10}, {IDCUR_PAN_NW, 20, 18},
    };
    for (const Case& c : cases) {
        // Whatever stands in the high word must not change the answer: the id is taken from the
        // low word alone, unlike the parameters of UM_GETHOOK and UM_ADJUSTLINK.
        for (WPARAM high : {0x0u, 0x10000u, 0xFFFF0000u}) {
            LRESULT h = Query(UM_GETCURSOR, high | c.id);
            ASSERT_NE(0, h) << "cursor " << c.id << " with high word " << (high >> 16);
            // The handle is the controller's: its picture is read there.
            char expected[128];
            // A monochrome cursor has no colour bitmap; its mask holds the AND and XOR halves one
            // above the other. A 32 by 32 cursor therefore reports a mask 64 high.
            std::snprintf(expected, sizeof expected, "iconinfo icon 0 hotspot %u %u mask 32 64 1 color 0\n", c.x, c.y);
            EXPECT_EQ(expected, inspector.Question(hwnd_, INSPECT_MSG_ICON_INFO, h))
                << "cursor " << c.id << " with high word " << (high >> 16);
        }
        // The same id gives the same shared cursor.
        EXPECT_EQ(Query(UM_GETCURSOR, c.id), Query(UM_GETCURSOR, 0x10000u | c.id)) << "cursor " << c.id;
    }
}

TEST_F(ControllerProtocol, TrayRightButtonPopsUpTheCommandMenuAtThePointer)
{
    Inspector inspector;
    ASSERT_TRUE(inspector.Attach(controller_.tid()));
    // Other mouse messages of the icon show nothing.
    for (LPARAM other : {WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK}) {
        EXPECT_EQ(0, Query(UM_TRAYNOTIFY, TRAY_ICON_ID, other));
        // That nothing appears can only be seen by giving a menu time to show up; checking at once
        // would prove little.
        PumpFor(150);
        EXPECT_TRUE(TopWindowsOf(controller_.Pid(), "#32768", true).empty()) << "a menu after mouse message " << other;
    }

    // The menu opens up and to the left of this point, so there must be room on that side: Windows
    // moves a menu that would leave the screen, and the corner checks below would then fail.
    POINT at = {600, 500};
    ASSERT_TRUE(SetCursorPos(at.x, at.y));
    // Query fails when no answer comes within SEND_TIMEOUT_MS, and nothing closes the menu before
    // that. The controller must therefore answer while the menu is still open, not after it.
    EXPECT_EQ(0, Query(UM_TRAYNOTIFY, TRAY_ICON_ID, WM_RBUTTONDOWN));
    HWND popup = WaitPopup();
    ASSERT_NE(nullptr, popup) << "no pop-up menu after WM_RBUTTONDOWN";

    std::string answer = inspector.Question(hwnd_, INSPECT_MSG_POPUP_MENU);
    long left = 0, top = 0, right = 0, bottom = 0;
    int fSystem = -1;
    ASSERT_EQ(5, std::sscanf(answer.c_str(), "popup %ld %ld %ld %ld system %d", &left, &top, &right, &bottom, &fSystem))
        << answer;
    EXPECT_EQ(1, fSystem) << "the pop-up is the window menu";
    // Its bottom right corner sits at the pointer.
    EXPECT_EQ(at.x, right) << answer;
    EXPECT_EQ(at.y, bottom) << answer;

    // The answer begins with the "popup" line read above. ParseMenu passes over it, as it does any
    // line that does not start with "item".
    std::vector<MenuItem> items = ParseMenu(answer);
    ASSERT_GE(items.size(), 3u) << answer;
    const struct {
        unsigned id;
        const char* text;
    } first[] = {{IDD_ADJUST, TEXT_MENU_ADJUST}, {IDD_LAUNCHSETTINGS, TEXT_MENU_SETTINGS}, {IDD_ABOUT, TEXT_MENU_ABOUT}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].id, items[i].id) << "item " << i;
        EXPECT_EQ(first[i].text, items[i].text) << "item " << i;
        // None of the three may be a separator, greyed, disabled or the head of a submenu.
        EXPECT_EQ(0u, items[i].state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)) << "item " << i;
    }
    // The standard part: its separator and Close; none of the commands a
    // hidden window cannot carry out.
    bool fClose = false;
    for (size_t i = 3; i < items.size(); ++i) {
        fClose = fClose || items[i].id == SC_CLOSE;
        for (unsigned gone : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
            EXPECT_NE(gone, items[i].id) << "item " << i << " \"" << items[i].text << "\"";
    }
    EXPECT_TRUE(fClose) << answer;
    EXPECT_EQ(0u, items[3].id) << "the separator follows the three commands";
    EXPECT_TRUE(items[3].state & MF_SEPARATOR);

    // Requests are answered from inside the menu's loop too.
    EXPECT_NE(0, Query(UM_GETHOOK, GETHOOK_GETMESSAGE));

    // Posted to the menu window, so it does not depend on which window has the keyboard focus. The
    // menu has to be gone before TearDown posts its Close command.
    PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitGone(popup)) << "Esc did not close the menu";
    EXPECT_TRUE(controller_.Running());
}

TEST_F(ControllerProtocol, SystemMenuIsTheCommandMenu)
{
    Inspector inspector;
    ASSERT_TRUE(inspector.Attach(controller_.tid()));
    std::vector<MenuItem> items = ParseMenu(inspector.Question(hwnd_, INSPECT_MSG_SYSTEM_MENU));
    // At least five: the three commands, and the separator and Close that the tray test looks for
    // after them.
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(unsigned(IDD_ADJUST), items[0].id);
    EXPECT_EQ(unsigned(IDD_LAUNCHSETTINGS), items[1].id);
    EXPECT_EQ(unsigned(IDD_ABOUT), items[2].id);
    // The window is hidden in the tray presentation.
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(IsIconic(hwnd_));
}

TEST_F(ControllerProtocol, AboutBoxOpensOnCommand105AndClosesEveryWay)
{
    struct Way {
        UINT uMsg;
        WPARAM wParam;
        const char* what;
    } ways[] = {
        {WM_COMMAND, IDOK, "OK"},
        {WM_COMMAND, IDCANCEL, "Esc"},
        {WM_CLOSE, 0, "the close box"},
    };
    // Each round opens a new box, because the previous way has closed the last one.
    for (const Way& way : ways) {
        PostMessageA(hwnd_, WM_COMMAND, IDD_ABOUT, 0);
        HWND dlg = WaitDialog(kAboutTitle);
        ASSERT_NE(nullptr, dlg) << "command 105 opened no about box";
        std::vector<std::string> texts;
        bool fIcon = false, fOk = false;
        for (HWND h : ChildrenOf(dlg)) {
            LONG style = GetWindowLongA(h, GWL_STYLE);
            // The type of a static control is a number in the low bits, not a set of flags.
            // SS_ICON is 3, so a plain bit test would also match SS_CENTER (1) and SS_RIGHT (2).
            // The icon has to be sorted out first, so that the next branch collects text alone.
            if (ClassOf(h) == "Static" && (style & SS_TYPEMASK) == SS_ICON)
                fIcon = SendMessageA(h, STM_GETICON, 0, 0) != 0;
            else if (ClassOf(h) == "Static")
                texts.push_back(TextOf(h));
            else if (ClassOf(h) == "Button" && GetDlgCtrlID(h) == IDOK)
                fOk = TextOf(h) == "OK";
        }
        // On 64-bit Windows the controller of the build's folder finds no
        // companion beside it: the fallback, which the about box says.
        ASSERT_EQ(OnWin64() ? 2u : 1u, texts.size());
        // The texts come in the Z order of the controls, so the version is expected before the
        // fallback note. The count is asserted first because both are reached by index.
        EXPECT_EQ(kAboutText, texts[0]);
        if (OnWin64())
            EXPECT_EQ(std::string(TEXT_ABOUT_FALLBACK), texts[1]);
        EXPECT_TRUE(fIcon) << "the about box shows icon 103";
        EXPECT_TRUE(fOk);
        // The owner is the hidden controller window.
        EXPECT_EQ(hwnd_, GetWindow(dlg, GW_OWNER));
        // Requests are answered from the dialog's modal loop.
        EXPECT_NE(0, Query(UM_GETHOOK, GETHOOK_GETMESSAGE));

        PostMessageA(dlg, way.uMsg, way.wParam, 0);
        EXPECT_TRUE(WaitGone(dlg)) << "the about box did not close on " << way.what;
        EXPECT_TRUE(controller_.Running()) << way.what;
    }
}

TEST_F(ControllerProtocol, SettingsCommandOpensTheLaunchSettingsDialog)
{
    // The pop-up menu sends WM_COMMAND, the window menu WM_SYSCOMMAND.
    for (UINT uMsg : {WM_COMMAND, WM_SYSCOMMAND}) {
        // 107 is 0x6B. The mask 0xFFF0 usually applied to system commands would turn it into 0x60,
        // and 105 and 109 as well, so the three commands can be told apart only by their full
        // value.
        PostMessageA(hwnd_, uMsg, IDD_LAUNCHSETTINGS, 0);
        HWND dlg = WaitDialog(kLaunchTitle);
        ASSERT_NE(nullptr, dlg) << "message " << uMsg << " 107 opened no dialog titled \"ホイールクリック動作設定\"";
        EXPECT_EQ(hwnd_, GetWindow(dlg, GW_OWNER));
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        // The old dialog must be gone before the next round, or WaitDialog could find it by the
        // same title and take it for the new one.
        ASSERT_TRUE(WaitGone(dlg));
    }
}

}  // namespace
