// The resources inside the built Rolvik.exe, read from the file as the
// platform reads them: the three dialog templates control by control in both
// languages, the string table, the icons and the pan cursors bit by bit, and
// the version resources of both deliverables.
#include "controller_fixture.h"

#include <winver.h>

#include <set>

#include "controller_texts.h"
#include "version.h"

namespace {

using namespace ctl;

// The program's resources without running it.
class RolvikResources : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use module_
    // without checking it again.
    void SetUp() override
    {
        // Mapped as data only: no entry point runs and no imports are resolved, so the hook
        // library is not pulled in and no controller starts.
        module_ = LoadLibraryExA(RolvikExe().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module_) << "cannot read " << RolvikExe();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and module_ is still NULL then.
        if (module_)
            FreeLibrary(module_);
    }

    // The bytes of a resource, or empty.
    std::vector<BYTE> Bytes(LPCSTR type, WORD id, WORD lang = 0xFFFF)
    {
        // The language 0xFFFF stands for "none given" and leaves the choice to Windows. Mind the
        // argument order: FindResourceA takes the name before the type, FindResourceExA the type
        // before the name.
        HRSRC res = lang == 0xFFFF ? FindResourceA(module_, MAKEINTRESOURCEA(id), type)
                                   : FindResourceExA(module_, type, MAKEINTRESOURCEA(id), lang);
        // An absent resource gives an empty vector, so each caller can fail with a message that
        // says which one it wanted.
        if (!res)
            return {};
        // LockResource points into the mapped module and needs no unlocking. The bytes are copied
        // out, so the result stays valid after TearDown has freed the module.
        const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, res)));
        return std::vector<BYTE>(p, p + SizeofResource(module_, res));
    }

    HMODULE module_ = NULL;
};

// --- dialog templates -----------------------------------------------------

enum ControlKind { K_DEFBUTTON, K_BUTTON, K_TEXT, K_EDIT, K_CHECK, K_GROUP, K_ICON };

// One expected control. The order within Dialog::controls is the order in the template, which
// CheckDialog walks item by item and InEnglish uses to match up its texts.
struct Control {
    // Labels, the group box and the icon use -1, stored in the template as the word 0xFFFF.
    int id;
    ControlKind kind;
    bool fTabStop;
    bool fDisabled;
    const char16_t* text;  // nullptr for the icon, which names icon 103
    // Dialog units relative to the dialog's client area, not pixels.
    short x, y, cx, cy;
};

// One expected template. The Japanese builders leave out the last two members and so get the font
// defaults below; InEnglish overwrites both.
struct Dialog {
    WORD id;
    const char16_t* title;
    short cx, cy;
    std::vector<Control> controls;
    WORD fontSize = 9;
    const char16_t* font = u"ＭＳ Ｐゴシック";
};

// Reads a DLGTEMPLATE (the classic form windres writes for DIALOG).
struct Reader {
    // The read position. It moves forward only; end is one past the last byte.
    const BYTE* p;
    const BYTE* end;
    // Becomes false at the first read past the end and is not set again, so one check after a run
    // of reads covers them all.
    bool ok = true;

    // Reads a little-endian word byte by byte, which needs no alignment: the bytes 85 00 give
    // 0x0085 = 133. Past the end it returns 0 and leaves p where it is.
    WORD Word()
    {
        if (p + 2 > end) {
            ok = false;
            return 0;
        }
        WORD w = static_cast<WORD>(p[0] | (p[1] << 8));
        p += 2;
        return w;
    }
    DWORD Dword()
    {
        // The low word is read in a statement of its own because C++ does not fix the order in
        // which the two operands of | are evaluated; two Word() calls in one expression could swap
        // the halves.
        DWORD lo = Word();
        return lo | (static_cast<DWORD>(Word()) << 16);
    }
    // A string, or an ordinal written as "#n".
    std::u16string SzOrOrd()
    {
        // The first word decides: 0xFFFF announces an ordinal in the next word, so FFFF 0080
        // becomes "#128". A first word of 0 is the empty string and takes up just that one word.
        WORD w = Word();
        if (w == 0xFFFF) {
            std::string n = "#" + std::to_string(Word());
            return std::u16string(n.begin(), n.end());
        }
        std::u16string s;
        // The terminator is consumed but not stored. Testing ok as well ends the loop when the
        // template breaks off inside a string.
        while (ok && w != 0) {
            s.push_back(static_cast<char16_t>(w));
            w = Word();
        }
        return s;
    }
    // Each control item starts at a multiple of four counted from the start of the template, hence
    // the base argument: offset 50 moves to 52, offset 52 stays.
    void AlignDword(const BYTE* base)
    {
        while ((p - base) % 4)
            ++p;
    }
};

std::string Show(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        char buf[8];
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            // Six characters and the terminator, seven bytes of the eight in buf.
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Walks the template strictly in file order, since the position of each field depends on the
// lengths of the strings before it. A read that is added, dropped or moved shifts everything after
// it. A fatal assertion leaves only this function, so a test that checks several dialogs goes on
// with the next one.
void CheckDialog(const std::vector<BYTE>& bytes, const Dialog& want)
{
    ASSERT_FALSE(bytes.empty()) << "no dialog " << want.id << " in the language asked for";
    Reader r{bytes.data(), bytes.data() + bytes.size()};
    // The fixed header takes 18 bytes: two double words for the styles, one word for the count and
    // four for the rectangle.
    DWORD style = r.Dword();
    DWORD exStyle = r.Dword();
    WORD count = r.Word();
    // Declarators in one declaration are initialised from left to right, so x is read before y,
    // and cx before cy below.
    short x = static_cast<short>(r.Word()), y = static_cast<short>(r.Word());
    short cx = static_cast<short>(r.Word()), cy = static_cast<short>(r.Word());
    // An extended template begins with version 1 and the signature 0xFFFF, read here as the double
    // word 0xFFFF0001. Its fields are laid out differently, so going on would only compare
    // nonsense.
    ASSERT_FALSE((style >> 16) == 0xFFFF && (style & 0xFFFF) == 1) << "dialog " << want.id << " is an extended template";
    // Compared as a whole, so one extra style bit fails as surely as one that is lacking.
    EXPECT_EQ(DWORD(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU), style)
        << "dialog " << want.id << " style";
    EXPECT_EQ(0u, style & DS_CENTER) << "dialog " << want.id;
    EXPECT_EQ(0u, exStyle) << "dialog " << want.id;
    EXPECT_EQ(0, x) << "dialog " << want.id;
    EXPECT_EQ(0, y) << "dialog " << want.id;
    EXPECT_EQ(want.cx, cx) << "dialog " << want.id;
    EXPECT_EQ(want.cy, cy) << "dialog " << want.id;
    // An empty menu and an empty class mean no menu and the standard dialog class. Both have to be
    // read even so, to reach the title.
    EXPECT_EQ(u"", r.SzOrOrd()) << "dialog " << want.id << " menu";
    EXPECT_EQ(u"", r.SzOrOrd()) << "dialog " << want.id << " class";
    EXPECT_EQ(Show(want.title), Show(r.SzOrOrd())) << "dialog " << want.id << " title";
    // Size and face name are present only in a template with DS_SETFONT, which the style
    // comparison above expects.
    EXPECT_EQ(want.fontSize, r.Word()) << "dialog " << want.id << " font size";
    EXPECT_EQ(Show(want.font), Show(r.SzOrOrd())) << "dialog " << want.id << " font";
    // Fatal, because the loop reads one item for each expected control and would run past the last
    // one or leave some unread.
    ASSERT_EQ(want.controls.size(), count) << "dialog " << want.id << " controls";

    for (size_t i = 0; i < want.controls.size(); ++i) {
        const Control& c = want.controls[i];
        // The position, counted from 1, is part of the text because many controls share the id -1.
        std::string where = "dialog " + std::to_string(want.id) + " control #" + std::to_string(i + 1) + " (id " +
                            std::to_string(c.id) + ")";
        // The strings and extra data of the item before may have ended on an odd word, so the
        // padding is skipped before each item, the first included.
        r.AlignDword(bytes.data());
        DWORD cs = r.Dword();
        DWORD cex = r.Dword();
        short rect[4];
        for (short& v : rect)
            v = static_cast<short>(r.Word());
        // The cast to short turns the stored 0xFFFF back into the -1 of the table.
        short id = static_cast<short>(r.Word());
        std::u16string cls = r.SzOrOrd();
        std::u16string text = r.SzOrOrd();
        // The byte count of the control's creation data, which is skipped so that the next item is
        // found.
        WORD extra = r.Word();
        r.p += extra;
        // One check for the whole item. Reads past the end gave zeros, and comparing those would
        // bury the real cause under many failures.
        ASSERT_TRUE(r.ok) << where << ": template ends early";

        EXPECT_EQ(c.id, id) << where;
        EXPECT_EQ(c.x, rect[0]) << where << " x";
        EXPECT_EQ(c.y, rect[1]) << where << " y";
        EXPECT_EQ(c.cx, rect[2]) << where << " width";
        EXPECT_EQ(c.cy, rect[3]) << where << " height";
        EXPECT_EQ(0u, cex) << where;
        // WS_POPUP is in the mask but not in the expected value, so a control that had it would
        // fail.
        EXPECT_EQ(DWORD(WS_CHILD | WS_VISIBLE), cs & (WS_CHILD | WS_VISIBLE | WS_POPUP)) << where;
        EXPECT_EQ(c.fTabStop, (cs & WS_TABSTOP) != 0) << where << " tab stop";
        EXPECT_EQ(c.fDisabled, (cs & WS_DISABLED) != 0) << where << " disabled";
        switch (c.kind) {
        case K_DEFBUTTON:
        case K_BUTTON:
        case K_CHECK:
        case K_GROUP: {
            // In a template the system classes are written as ordinals: 0x80 button, 0x81 edit,
            // 0x82 static, shown by SzOrOrd in decimal as #128, #129 and #130.
            EXPECT_EQ(u"#128", cls) << where << " is a button";
            DWORD type = c.kind == K_DEFBUTTON ? BS_DEFPUSHBUTTON
                         : c.kind == K_BUTTON  ? BS_PUSHBUTTON
                         : c.kind == K_CHECK   ? BS_AUTOCHECKBOX
                                               : BS_GROUPBOX;
            // The button types are numbers in the low bits, not flags, so they are masked out and
            // compared whole.
            EXPECT_EQ(type, cs & BS_TYPEMASK) << where << " button type";
            break;
        }
        case K_EDIT:
            EXPECT_EQ(u"#129", cls) << where << " is an edit";
            EXPECT_TRUE(cs & WS_BORDER) << where << " border";
            EXPECT_TRUE(cs & ES_AUTOHSCROLL) << where << " automatic horizontal scrolling";
            EXPECT_FALSE(cs & ES_READONLY) << where << " editable";
            EXPECT_EQ(0u, cs & (ES_MULTILINE | ES_PASSWORD)) << where;
            break;
        case K_TEXT:
            // Text and icon share the static class; only the type bits of the style tell them
            // apart. SS_LEFT is 0, so it can be tested by comparison but not as a flag.
            EXPECT_EQ(u"#130", cls) << where << " is a static";
            EXPECT_EQ(DWORD(SS_LEFT), cs & SS_TYPEMASK) << where << " left-aligned text";
            break;
        case K_ICON:
            EXPECT_EQ(u"#130", cls) << where << " is a static";
            EXPECT_EQ(DWORD(SS_ICON), cs & SS_TYPEMASK) << where << " icon";
            break;
        }
        // A null text and an empty one differ here: u"" demands an empty text, as for the edit
        // fields, while nullptr demands the ordinal of the icon.
        if (c.text)
            EXPECT_EQ(Show(c.text), Show(text)) << where << " text";
        else
            EXPECT_EQ(u"#103", text) << where << " names icon 103 by number";
    }
}

// The sublanguage sits above the ten bits of the primary language: Japanese is 0x0411, US English
// 0x0409. CheckDialog's input and the language sets below rely on these exact values.
const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Returned by value, so InEnglish can change its copy without touching the Japanese expectation.
Dialog JapaneseAbout()
{
    return {IDD_ABOUT, u"バージョン情報", 133, 81,
                    {
                        {IDOK, K_DEFBUTTON, true, false, u"OK", 44, 60, 50, 14},
                        {-1, K_TEXT, false, false, u"ロビク  Ver1.20", 32, 7, 81, 8},
                        {-1, K_ICON, false, false, nullptr, 13, 21, 18, 20},
                    }};
}

// The disabled labels show which keys do not belong to a row: at y = 63 only "Shift" is enabled,
// at y = 79 only "Ctrl", at y = 95 all three parts. The plain click at y = 46 has none enabled and
// gets the check box instead of an edit field.
Dialog JapaneseLaunchSettings()
{
    return {
        IDD_LAUNCHSETTINGS,
        u"ホイールクリック動作設定",
        187,
        121,
        {
            {IDOK, K_DEFBUTTON, true, false, u"OK", 130, 7, 50, 14},
            {IDCANCEL, K_BUTTON, true, false, u"ｷｬﾝｾﾙ", 130, 24, 50, 14},
            {-1, K_TEXT, false, false,
             u"  ホイールをクリックした時に起動するモジュールを指定してください。ホイールをクリックした時に同時に押下しているキー毎に指定します。",
             7, 7, 120, 34},
            {IDC_EXE_S, K_EDIT, true, false, u"", 51, 63, 100, 12},
            {IDC_EXE_C, K_EDIT, true, false, u"", 51, 79, 100, 12},
            {IDC_EXE_SC, K_EDIT, true, false, u"", 51, 96, 100, 12},
            {IDC_BROWSE_S, K_BUTTON, true, false, u"参照", 155, 63, 25, 11},
            {IDC_BROWSE_C, K_BUTTON, true, false, u"参照", 155, 79, 25, 11},
            {IDC_BROWSE_SC, K_BUTTON, true, false, u"参照", 155, 96, 25, 11},
            // Key labels: plain click, Shift, Ctrl, Shift+Ctrl.
            {-1, K_TEXT, false, true, u"Shift", 7, 46, 14, 10},
            {-1, K_TEXT, false, true, u"+", 25, 46, 8, 8},
            {-1, K_TEXT, false, true, u"Ctrl", 34, 46, 14, 9},
            {-1, K_TEXT, false, false, u"Shift", 7, 63, 14, 10},
            {-1, K_TEXT, false, true, u"+", 25, 63, 8, 8},
            {-1, K_TEXT, false, true, u"Ctrl", 34, 63, 14, 9},
            {-1, K_TEXT, false, true, u"Shift", 7, 79, 14, 10},
            {-1, K_TEXT, false, true, u"+", 25, 79, 8, 8},
            {-1, K_TEXT, false, false, u"Ctrl", 34, 79, 14, 9},
            {-1, K_TEXT, false, false, u"Shift", 7, 95, 14, 10},
            {-1, K_TEXT, false, false, u"+", 25, 95, 8, 8},
            {-1, K_TEXT, false, false, u"Ctrl", 34, 95, 14, 9},
            {IDC_DOUBLECLICK, K_CHECK, true, false, u"単独クリックで、ダブルクリックにする。", 51, 47, 129, 9},
        }};
}

// The auto-scroll box is the one control here that the template itself disables.
Dialog JapaneseAdjust()
{
    return {
        IDD_ADJUST,
        u"「ロビク」動作調整",
        266,
        150,
        {
            // First: the hook library writes the class name into it.
            {IDC_CLASSNAME, K_EDIT, true, false, u"", 22, 63, 231, 15},
            {-1, K_GROUP, false, false, u"動作調整指定", 7, 86, 178, 51},
            {IDC_SCROLL, K_CHECK, true, false, u"ホイール回転によるスクロール", 19, 101, 135, 9},
            {IDC_PAN, K_CHECK, true, false, u"ホイールドラッグによるパン", 19, 111, 135, 9},
            {IDC_AUTOSCROLL, K_CHECK, true, true, u"ホイールクリックによるオートスクロール", 19, 123, 135, 9},
            {IDOK, K_DEFBUTTON, true, false, u"設定", 197, 95, 50, 14},
            {IDCANCEL, K_BUTTON, true, false, u"閉じる", 198, 118, 50, 14},
            {-1, K_TEXT, false, false,
             u"　動作調整をしたいウィンドウ上にて、ホイールを回転させてください。下記にそのウィンドウのクラス名が表示されます。",
             7, 7, 252, 17},
            {-1, K_TEXT, false, false,
             u"　そのクラスにて調整したい機能をON/OFFで指定してください。（チェックすると動作ONとなり「ロビク」が機能します。）",
             7, 29, 252, 17},
            {-1, K_TEXT, false, false, u"クラス名", 13, 49, 48, 9},
        }};
}

TEST_F(RolvikResources, AboutDialogTemplate)
{
    CheckDialog(Bytes(RT_DIALOG, IDD_ABOUT, kJapanese), JapaneseAbout());
}

TEST_F(RolvikResources, LaunchSettingsDialogTemplate)
{
    CheckDialog(Bytes(RT_DIALOG, IDD_LAUNCHSETTINGS, kJapanese), JapaneseLaunchSettings());
}

TEST_F(RolvikResources, AdjustDialogTemplate)
{
    CheckDialog(Bytes(RT_DIALOG, IDD_ADJUST, kJapanese), JapaneseAdjust());
}

// The English template of a dialog: the Japanese one with other texts in
// the same places (nullptr keeps the Japanese text: the icon and the key
// names) and the English system's dialog font.
Dialog InEnglish(Dialog dialog, const char16_t* title, std::vector<const char16_t*> texts)
{
    // Not fatal, because GoogleTest's fatal assertions need a function returning void. The loop is
    // therefore bounded by both sizes and stays inside both vectors when they differ.
    EXPECT_EQ(dialog.controls.size(), texts.size()) << "dialog " << dialog.id;
    dialog.title = title;
    for (size_t i = 0; i < dialog.controls.size() && i < texts.size(); ++i)
        if (texts[i])
            dialog.controls[i].text = texts[i];
    dialog.fontSize = 8;
    dialog.font = u"MS Sans Serif";
    return dialog;
}

TEST_F(RolvikResources, EnglishTemplatesAreTheJapaneseOnesWithEnglishTexts)
{
    // The texts are matched by position, not by id, so a control added to or moved in a Japanese
    // builder needs the same change in these lists. Places, sizes and styles come from the
    // Japanese table and are thereby required to be equal in both languages.
    CheckDialog(Bytes(RT_DIALOG, IDD_ABOUT, kEnglish),
                InEnglish(JapaneseAbout(), u"About Rolvik", {u"OK", u"Rolvik  Ver1.20", nullptr}));
    CheckDialog(Bytes(RT_DIALOG, IDD_LAUNCHSETTINGS, kEnglish),
                InEnglish(JapaneseLaunchSettings(), u"Wheel Click Settings",
                          {u"OK", u"Cancel",
                           u"Choose the program that a click of the wheel starts, one for each key held down with the click.",
                           u"", u"", u"", u"Browse", u"Browse", u"Browse",
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           u"A plain click makes a double click."}));
    CheckDialog(Bytes(RT_DIALOG, IDD_ADJUST, kEnglish),
                InEnglish(JapaneseAdjust(), u"Rolvik Adjustment",
                          {u"", u"Switches for this class", u"Scrolling by turning the wheel",
                           u"Panning by dragging with the wheel", u"Auto-scroll by clicking the wheel", u"Apply",
                           u"Close",
                           u"Turn the wheel over the window you want to adjust: the class name of that window is shown below.",
                           u"Switch the functions for that class on or off. (Checked means on: Rolvik works there.)",
                           u"Class name"}));
    // The hook library looks for this title.
    EXPECT_EQ(std::string("Rolvik Adjustment"), ROLVIK_ADJUST_TITLE_EN);
}

// Exactly the two languages, each with all three dialogs and the whole
// string table: no language can fall back to a mixture.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR param)
{
    // The caller's set travels through the LONG_PTR parameter. Returning TRUE keeps the
    // enumeration going; FALSE would end it after the first language.
    reinterpret_cast<std::set<WORD>*>(param)->insert(lang);
    return TRUE;
}

TEST_F(RolvikResources, DialogsAndTextsInJapaneseAndEnglish)
{
    // Compared for equality, so a third language fails just like an absent one. A resource that is
    // not found leaves the set empty and fails too.
    const std::set<WORD> both = {kJapanese, kEnglish};
    for (WORD id : {IDD_ABOUT, IDD_LAUNCHSETTINGS, IDD_ADJUST}) {
        std::set<WORD> langs;
        EnumResourceLanguagesA(module_, RT_DIALOG, MAKEINTRESOURCEA(id), CollectLanguage, reinterpret_cast<LONG_PTR>(&langs));
        EXPECT_EQ(both, langs) << "dialog " << id;
    }
    // Windows stores strings in blocks of 16, and the resource id of a block is the string id / 16
    // + 1: a string 100 would lie in block 7 together with 96 to 111. The loop covers each block
    // that the range of ids touches.
    for (unsigned block = IDS_FIRST / 16 + 1; block <= IDS_LAST / 16 + 1; ++block) {
        std::set<WORD> langs;
        EnumResourceLanguagesA(module_, RT_STRING, MAKEINTRESOURCEA(block), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&langs));
        EXPECT_EQ(both, langs) << "string block " << block;
    }
}

// The texts as the program loads them, in the language of the thread's
// locale, which is how Windows NT picks a resource (Wine does the same): the
// Japanese ones are the very Shift-JIS bytes of before (this test runs on
// code page 932), the English ones plain ASCII. A thread locale whose
// language has no resources falls back to the user's locale, Japanese in
// this run (a user locale of such a language falls back to English: the
// e2e cases run one).
TEST_F(RolvikResources, StringTableByTheThreadLocale)
{
    ASSERT_EQ(932u, GetACP()) << "the Japanese texts are read on code page 932";
    ASSERT_EQ(kJapanese, GetUserDefaultLangID()) << "a Japanese user";
    struct Case {
        UINT id;
        const char* japanese;
        const char* english;
    } cases[] = {
        {IDS_APP_CAPTION, TEXT_APP_CAPTION, "Rolvik"},
        {IDS_TRAY_TIP, TEXT_TRAY_TIP, "Rolvik by Quarnel"},
        {IDS_LOAD_FAILED, TEXT_LOAD_FAILED, "The library RolvikD.dll could not be loaded."},
        {IDS_MENU_ADJUST, TEXT_MENU_ADJUST, "Ad&just"},
        {IDS_MENU_SETTINGS, TEXT_MENU_SETTINGS, "&Settings"},
        {IDS_MENU_ABOUT, TEXT_MENU_ABOUT, "&About"},
        {IDS_LAUNCH_FAILED, TEXT_LAUNCH_FAILED, "The program could not be started. Please check the settings."},
        {IDS_LAUNCH_SETTINGS_CAPTION, TEXT_LAUNCH_SETTINGS_CAPTION, "Launch Settings"},
        {IDS_ADJUST_CAPTION, TEXT_ADJUST_CAPTION, "Adjustment"},
        {IDS_WRITE_FAILED, TEXT_WRITE_FAILED "(%d)", "The settings could not be written. (%d)"},
        {IDS_FILTER_EXE_DESC, TEXT_FILTER_EXE_DESC, "Programs (*.exe)"},
        {IDS_FILTER_ALL_DESC, TEXT_FILTER_ALL_DESC, "All files (*.*)"},
        {IDS_BROWSE_TITLE, TEXT_BROWSE_TITLE, "Choose a Program"},
        {IDS_CLASS_EMPTY, TEXT_CLASS_EMPTY,
         "The class name is empty, so nothing can be set. Turn the wheel over the window you want to adjust."},
        {IDS_CLASS_BACKSLASH, TEXT_CLASS_BACKSLASH, "The class name contains a backslash (\\), so nothing can be set."},
        {IDS_CLASS_TOO_LONG, TEXT_CLASS_TOO_LONG, "The class name is too long, so nothing can be set."},
        {IDS_ABOUT_FALLBACK, TEXT_ABOUT_FALLBACK,
         "The companion process is not running: programs of the other bitness are served by Rolvik's low-level hook."},
    };
    ASSERT_EQ(size_t(IDS_LAST - IDS_FIRST + 1), sizeof cases / sizeof cases[0]) << "every text of the table";
    const LCID before = GetThreadLocale();
    struct Locale {
        LCID lcid;
        bool fJapanese;
    } locales[] = {
        {MAKELCID(kJapanese, SORT_DEFAULT), true},
        {MAKELCID(kEnglish, SORT_DEFAULT), false},
        {MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT), true},
    };
    for (const Locale& l : locales) {
        ASSERT_TRUE(SetThreadLocale(l.lcid)) << std::hex << l.lcid;
        for (const Case& c : cases) {
            char buf[512] = {0};
            int n = LoadStringA(module_, c.id, buf, sizeof buf);
            const char* want = l.fJapanese ? c.japanese : c.english;
            EXPECT_EQ(std::string(want), std::string(buf, n > 0 ? n : 0))
                << "string " << c.id << " with thread locale " << std::hex << l.lcid;
        }
    }
    SetThreadLocale(before);
}

// The version resource of each deliverable, read as Explorer's Properties
// read it.
TEST(VersionResource, BothDeliverablesNameProductVersionFlavorAndCopyright)
{
    // Taken from the pointer size of the test program itself, so the deliverables under test have
    // to be of the same flavor as the tests.
    const std::string flavor = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    struct Case {
        std::string file;
        std::string description;
        DWORD fileType;
    } cases[] = {
        {"Rolvik.exe", "Rolvik controller (" + flavor + ")", VFT_APP},
        {"RolvikD.dll", "Rolvik hook library (" + flavor + ")", VFT_DLL},
    };
    for (const Case& c : cases) {
        std::string path = BinDir() + c.file;
        DWORD dummy = 0;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &dummy);
        ASSERT_NE(0u, size) << c.file << " has no version resource";
        // VerQueryValueA hands out pointers into this buffer, so it has to live as long as fixed,
        // tr and the texts are in use.
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data())) << c.file;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT cb = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &cb)) << c.file;
        EXPECT_EQ(DWORD(VS_FFI_SIGNATURE), fixed->dwSignature) << c.file;
        // The major number is in the high word and the minor in the low one: 1.20 is 0x00010014.
        EXPECT_EQ(MAKELONG(20, 1), fixed->dwFileVersionMS) << c.file << " file version 1.20";
        EXPECT_EQ(MAKELONG(20, 1), fixed->dwProductVersionMS) << c.file;
        EXPECT_EQ(c.fileType, fixed->dwFileType) << c.file;
        struct Translation {
            WORD lang, codepage;
        }* tr = nullptr;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &cb))
            << c.file;
        // The value is an array of language and code page pairs. At least one is needed, and the
        // first is the one used.
        ASSERT_GE(cb, sizeof *tr) << c.file;
        char block[64];
        // The string block is named by both numbers as four hex digits each: 0x0409 and 0x04B0
        // would give \StringFileInfo\040904b0\. The key needs the leading zeros.
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", tr->lang, tr->codepage);
        // Looks up one named string in that block. An absent one yields "(none)", so the
        // comparison fails with a readable value instead of reading through a null pointer.
        auto value = [&](const char* name) {
            char* text = nullptr;
            UINT len = 0;
            std::string key = std::string(block) + name;
            if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) || !text)
                return std::string("(none)");
            return std::string(text);
        };
        EXPECT_EQ("Rolvik", value("ProductName")) << c.file;
        EXPECT_EQ(ROLVIK_VERSION_TEXT, value("FileVersion")) << c.file;
        EXPECT_EQ(ROLVIK_VERSION_TEXT, value("ProductVersion")) << c.file;
        EXPECT_EQ(c.description, value("FileDescription")) << c.file;
        EXPECT_EQ(c.file, value("OriginalFilename")) << c.file;
        // Position 0 means that the text starts with this; more may follow it.
        EXPECT_EQ(0u, value("LegalCopyright").find("Copyright (c) 2026 The Rolvik developers")) << c.file;
    }
    // The about box shows the same version in both languages.
    EXPECT_EQ(std::string("1.20"), ROLVIK_VERSION_TEXT);
}

// --- icons and cursors ------------------------------------------------------

// The standard 16-colour palette as RGBQUAD bytes (blue, green, red, 0).
const BYTE kStandardPalette[16][4] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};

#pragma pack(push, 2)
// With the packing of 2 the entry is 14 bytes long, as in the resource. Default alignment would
// pad it to 16, and the second entry would be read at offset 22 instead of 20.
struct GroupEntry {
    BYTE bWidth, bHeight, bColorCount, bReserved;
    WORD wPlanes, wBitCount;
    DWORD dwBytesInRes;
    WORD nId;
};
// Also 14 bytes, but width and height are words here where an icon entry has bytes, so the two
// types cannot stand in for each other.
struct CursorGroupEntry {
    WORD wWidth, wHeight, wPlanes, wBitCount;
    DWORD dwBytesInRes;
    WORD nId;
};
#pragma pack(pop)

// One image of an icon or cursor: the DIB after its header and palette.
struct Image {
    // The height of the visible picture, half of what the DIB header says.
    int width = 0, height = 0, bpp = 0;
    std::vector<BYTE> palette;  // RGBQUADs
    // The colour indices and the one-bit mask. Rows in both are padded to four bytes and stored
    // bottom row first.
    std::vector<BYTE> xorBits, andBits;

    // Coordinates count from the top left and are not checked: x must be below width and y below
    // height, as ParseImage has set them.
    bool Transparent(int x, int y) const { return Bit(andBits, 1, x, y) != 0; }
    // An index into the palette, not a colour value.
    int Colour(int x, int y) const { return Bit(xorBits, bpp, x, y); }

private:
    // Finds the row, then the byte, then the bits, with the leftmost pixel in the highest bits.
    // For x = 5 at depth 4 the bit offset is 20: byte 2 of the row, shifted by 8 - 4 - 4 = 0,
    // which is the low half. It works for depths 1, 4 and 8, where no pixel crosses a byte.
    int Bit(const std::vector<BYTE>& bits, int depth, int x, int y) const
    {
        // Rounded up to whole double words: 16 pixels take 8 bytes at depth 4 and 4 bytes at depth
        // 1, although 2 would hold the mask.
        size_t stride = ((width * depth + 31) / 32) * 4;
        size_t row = static_cast<size_t>(height - 1 - y);  // bottom-up
        size_t bit = static_cast<size_t>(x) * depth;
        BYTE b = bits[row * stride + bit / 8];
        return (b >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
    }
};

::testing::AssertionResult ParseImage(const std::vector<BYTE>& dib, Image* image)
{
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return ::testing::AssertionFailure() << "image of " << dib.size() << " bytes";
    BITMAPINFOHEADER bih;
    // Copied rather than cast, as the vector's bytes promise no alignment for the structure.
    std::memcpy(&bih, dib.data(), sizeof bih);
    image->width = bih.biWidth;
    // The header of an icon or cursor counts the colour rows and the mask rows together, so 64
    // stands for a picture of 32.
    image->height = bih.biHeight / 2;
    image->bpp = bih.biBitCount;
    // Zero in biClrUsed means the full palette for the depth: 16 entries at 4 bits, 2 at 1 bit.
    size_t colours = bih.biClrUsed ? bih.biClrUsed : (1u << bih.biBitCount);
    size_t off = bih.biSize;
    // For 32x32 at 4 bits this is 16 * 32 = 512 bytes, and the mask below is 4 * 32 = 128.
    size_t xorSize = ((image->width * image->bpp + 31) / 32) * 4 * image->height;
    size_t andSize = ((image->width + 31) / 32) * 4 * image->height;
    // Has to come before the copies, whose ranges rely on it. With a 40-byte header and 16 colours
    // the 32x32 image needs 40 + 64 + 512 + 128 = 744 bytes; more is accepted.
    if (bih.biCompression != BI_RGB || off + colours * 4 + xorSize + andSize > dib.size())
        return ::testing::AssertionFailure() << "image header does not match its size";
    image->palette.assign(dib.begin() + off, dib.begin() + off + colours * 4);
    off += colours * 4;
    image->xorBits.assign(dib.begin() + off, dib.begin() + off + xorSize);
    off += xorSize;
    image->andBits.assign(dib.begin() + off, dib.begin() + off + andSize);
    return ::testing::AssertionSuccess();
}

TEST_F(RolvikResources, IconsAreFourBitWithTheStandardPaletteAndMasks)
{
    struct Case {
        WORD id;
        std::vector<int> sizes;
    } cases[] = {
        {IDI_APP, {32}},
        {IDI_DIALOG, {32}},
        {IDI_TRAY, {32, 16}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> group = Bytes(RT_GROUP_ICON, c.id);
        // The group header is three words: reserved, type and, at offset 4, the number of images.
        ASSERT_GE(group.size(), 6u) << "icon group " << c.id;
        WORD count = static_cast<WORD>(group[4] | (group[5] << 8));
        // Fatal, as i also indexes c.sizes below. The sizes are expected in the order of the
        // group's entries.
        ASSERT_EQ(c.sizes.size(), count) << "images in icon group " << c.id;
        for (WORD i = 0; i < count; ++i) {
            GroupEntry e;
            std::memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
            std::string where = "icon " + std::to_string(c.id) + " image " + std::to_string(i);
            EXPECT_EQ(c.sizes[i], e.bWidth) << where;
            EXPECT_EQ(c.sizes[i], e.bHeight) << where;
            EXPECT_EQ(16, e.bColorCount) << where;
            EXPECT_EQ(4, e.wBitCount) << where;
            Image image;
            // The group holds only descriptions; nId is the resource id under which the image
            // itself is stored.
            ASSERT_TRUE(ParseImage(Bytes(RT_ICON, e.nId), &image)) << where;
            EXPECT_EQ(c.sizes[i], image.width) << where;
            EXPECT_EQ(c.sizes[i], image.height) << where;
            EXPECT_EQ(4, image.bpp) << where;
            // Sixteen colours of four bytes. Fatal, because the memcmp below reads all 64.
            ASSERT_EQ(64u, image.palette.size()) << where;
            EXPECT_EQ(0, std::memcmp(image.palette.data(), kStandardPalette, 64)) << where << ": palette";

            int transparent = 0, opaque = 0;
            std::set<int> colours;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    // A masked pixel is combined with the screen by XOR, so any index but 0
                    // (black) would tint the background instead of leaving it alone.
                    if (image.Transparent(x, y)) {
                        ++transparent;
                        EXPECT_EQ(0, image.Colour(x, y)) << where << ": transparent pixel not black at " << x << "," << y;
                    } else {
                        ++opaque;
                        colours.insert(image.Colour(x, y));
                    }
                }
            bool fBlankImage = c.id == IDI_TRAY && c.sizes[i] == 32;
            if (fBlankImage) {
                EXPECT_EQ(0, opaque) << where << ": the 32x32 tray image is fully transparent";
            } else {
                EXPECT_GT(opaque, 0) << where;
                EXPECT_GT(transparent, 0) << where << ": a transparent background";
            }
            // The wheel: olive rim and spokes, shaded dark red.
            if (c.id == IDI_APP || (c.id == IDI_TRAY && !fBlankImage)) {
                // These numbers are indices into kStandardPalette: entry 3 has green and red at
                // 0x80, which is olive, and entry 1 has only red at 0x80.
                EXPECT_TRUE(colours.count(3)) << where << ": olive";
                EXPECT_TRUE(colours.count(1)) << where << ": dark red";
            }
            // The figure: red cap and mouth, pale face, magenta clothes, black outlines.
            if (c.id == IDI_DIALOG) {
                // Black, red, white and magenta in the palette's order.
                for (int want : {0, 9, 15, 13})
                    EXPECT_TRUE(colours.count(want)) << where << ": colour " << want;
            }
        }
    }
}

TEST_F(RolvikResources, PanCursorsAreMonochromeWithTheirHotspots)
{
    struct Case {
        WORD id;
        int x, y;
    } cases[] = {
        {IDCUR_PAN, 0, 0},      {IDCUR_PAN_N, 15, 20},  {IDCUR_PAN_E, 10, 14},
        {IDCUR_PAN_S, 16, 8},   {IDCUR_PAN_W, 21, 14},  {IDCUR_PAN_NE, 12, 18},
        {IDCUR_PAN_SE, 12, 11}, {IDCUR_PAN_SW, 19, 10}, {IDCUR_PAN_NW, 20, 18},
    };
    for (const Case& c : cases) {
        std::string where = "cursor " + std::to_string(c.id);
        std::vector<BYTE> group = Bytes(RT_GROUP_CURSOR, c.id);
        // 6 bytes of header and one entry of 14, so 20 at least.
        ASSERT_GE(group.size(), 6u + sizeof(CursorGroupEntry)) << where;
        ASSERT_EQ(1, group[4] | (group[5] << 8)) << where << ": one image";
        CursorGroupEntry e;
        std::memcpy(&e, group.data() + 6, sizeof e);
        EXPECT_EQ(1, e.wBitCount) << where;
        std::vector<BYTE> cursor = Bytes(RT_CURSOR, e.nId);
        // Unlike an icon image, a cursor image begins with the hotspot, two words for x and y, and
        // the DIB follows at offset 4.
        ASSERT_GT(cursor.size(), 4u) << where;
        EXPECT_EQ(c.x, cursor[0] | (cursor[1] << 8)) << where << ": hotspot x";
        EXPECT_EQ(c.y, cursor[2] | (cursor[3] << 8)) << where << ": hotspot y";

        Image image;
        // ParseImage expects the header at the start, so the hotspot is cut off first.
        ASSERT_TRUE(ParseImage(std::vector<BYTE>(cursor.begin() + 4, cursor.end()), &image)) << where;
        EXPECT_EQ(32, image.width) << where;
        EXPECT_EQ(32, image.height) << where;
        ASSERT_EQ(1, image.bpp) << where;
        ASSERT_EQ(8u, image.palette.size()) << where;
        // Index 0 is black and index 1 white; the counts below depend on this order.
        const BYTE blackWhite[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(0, std::memcmp(image.palette.data(), blackWhite, 8)) << where << ": black and white";
        int black = 0, white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                bool t = image.Transparent(x, y);
                int colour = image.Colour(x, y);
                // Transparent, black or white; never the screen inverted.
                EXPECT_FALSE(t && colour) << where << ": inverted pixel at " << x << "," << y;
                black += !t && colour == 0;
                white += !t && colour == 1;
            }
        EXPECT_GT(black, 0) << where;
        // Integer division: with 42 black pixels more than 10 white ones are needed.
        EXPECT_GT(white, black / 4) << where << ": white outlines";
        // The directional cursors are centred on their dot: the hotspot is a
        // black pixel of it. The start cursor's hotspot is its corner, left
        // transparent, with the dot in the middle.
        if (c.id == IDCUR_PAN) {
            EXPECT_TRUE(image.Transparent(0, 0)) << where;
            EXPECT_FALSE(image.Transparent(15, 15)) << where;
            EXPECT_EQ(0, image.Colour(15, 15)) << where;
        } else {
            EXPECT_FALSE(image.Transparent(c.x, c.y)) << where << ": hotspot off the picture";
            EXPECT_EQ(0, image.Colour(c.x, c.y)) << where << ": hotspot not on the black dot";
        }
    }
}

BOOL CALLBACK CollectType(HMODULE, LPSTR type, LONG_PTR param)
{
    // A type is either a small number or a pointer to a name. Names are all recorded as
    // 0xFFFFFFFF, which is not among the expected types, so a named type makes the comparison
    // fail.
    reinterpret_cast<std::set<unsigned>*>(param)->insert(
        IS_INTRESOURCE(type) ? static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(type)) : 0xFFFFFFFFu);
    return TRUE;
}

TEST_F(RolvikResources, OnlyDialogsTextsIconsCursorsAndVersion)
{
    std::set<unsigned> types;
    EnumResourceTypesA(module_, CollectType, reinterpret_cast<LONG_PTR>(&types));
    // Equality works both ways: each of these types must be there, and any other, such as a
    // manifest (24), fails the test.
    std::set<unsigned> expected = {1 /* RT_CURSOR */, 3 /* RT_ICON */, 5 /* RT_DIALOG */, 6 /* RT_STRING */,
                                   12 /* RT_GROUP_CURSOR */, 14 /* RT_GROUP_ICON */, 16 /* RT_VERSION */};
    EXPECT_EQ(expected, types) << "no menu or accelerator resources";
}

}  // namespace
