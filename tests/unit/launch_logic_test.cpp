/*
 * Checks the pure logic behind launching a program and editing its settings: picking a registry
 * key, cutting the directory out of a command, measuring the remaining wait, planning registry
 * writes and preparing the file dialog. Most tests walk a table of inputs and expected results,
 * and the failure message names the row. The functions under test fill buffers or plans owned by
 * the caller, so the tests check sizes, terminators and leftover bytes as well as text. Lead-byte
 * knowledge is passed in as a function, which lets the double-byte cases run on a system with any
 * code page.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controller_texts.h"
#include "launch_logic.h"
#include "protocol.h"
#include "sjis_text.h"
#include "settings_rules.h"

namespace {

// Lead bytes of code page 932, as IsDBCSLeadByte answers on a Japanese system.
bool IsCp932Lead(unsigned char b)
{
    // The backslash value 5C lies outside both ranges, so it never starts a pair, but it can be
    // the second byte of one. That is why a walk has to step over pairs from the start of the
    // text.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Runs SplitLaunchCommand on a buffer that is really eight bytes longer than the size it is told.
// The surplus keeps its 'Z' filling, so a write one past the limit shows up as a changed dir[size]
// instead of damaging other memory.
std::string Split(const std::string& command, LeadByteTest isLead = IsCp932Lead, size_t size = TEXT_LIMIT)
{
    std::string dir(size + 8, 'Z');
    size_t n = SplitLaunchCommand(command.c_str(), &dir[0], size, isLead);
    EXPECT_EQ(0, dir[n]) << "not terminated at the returned length for " << command;
    EXPECT_EQ('Z', dir[size]) << "written past the buffer for " << command;
    // Going through c_str() ends the result at the first zero byte, which leaves the 'Z' filling
    // out of the comparison.
    return std::string(dir.c_str());
}

TEST(GetLaunchKey, OneKeyPerModifierCode)
{
    struct Case { intptr_t code; const char* key; };
    // Only the exact codes 1 to 3 have a key. 0x10001 has 1 in its low 16 bits, so a function that
    // narrowed the code to a word would wrongly answer with the ExeName_S key.
    const Case cases[] = {
        {1, "SOFTWARE\\Quarnel\\Rolvik\\ExeName_S"},
        {2, "SOFTWARE\\Quarnel\\Rolvik\\ExeName_C"},
        {3, "SOFTWARE\\Quarnel\\Rolvik\\ExeName_SC"},
        {0, nullptr}, {4, nullptr}, {-1, nullptr}, {0x10001, nullptr},
    };
    for (const Case& c : cases) {
        const char* key = GetLaunchKey(c.code);
        if (c.key)
            EXPECT_STREQ(c.key, key) << "code " << c.code;
        else
            EXPECT_EQ(nullptr, key) << "code " << c.code;
    }
}

TEST(SplitLaunchCommand, WorkedTable)
{
    struct Case { const char* command; const char* dir; };
    // An unquoted command loses the last backslash, while a quoted one keeps it: C:\foo.exe gives
    // C: but the same path in quotes gives C:\. Without quotes the walk ends at the first blank,
    // so C:\Program Files\Foo\foo.exe is read as C:\Program and leaves just C:.
    const Case cases[] = {
        {"C:\\Windows\\notepad.exe", "C:\\Windows"},
        {"C:\\foo.exe", "C:"},
        {"notepad.exe", ""},
        {"C:\\Program Files\\Foo\\foo.exe", "C:"},
        {"\"C:\\Program Files\\Foo\\foo.exe\" /x", "C:\\Program Files\\Foo\\"},
        {"\"C:\\foo.exe\"", "C:\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dir, Split(c.command)) << c.command;
}

TEST(SplitLaunchCommand, EdgeBytes)
{
    struct Case { const char* command; const char* dir; const char* why; };
    // Only a blank outside quotes ends the walk. With a tab instead, the walk runs on into the
    // argument, and the last backslash found is the one before y.
    const Case cases[] = {
        {"", "", "empty command"},
        {"\"\"", "", "only quotes"},
        {"C:\\a\\b.exe C:\\x\\y", "C:\\a", "arguments are never examined"},
        {"C:\\a\\b.exe \"C:\\x y\\z\"", "C:\\a", "quoted arguments neither"},
        {"C:\\a\\b.exe\tC:\\x\\y", "C:\\a\\b.exe\tC:\\x", "a tab is an ordinary byte"},
        {"\"C:\\Program Files\\Foo\\foo.exe /x", "C:\\Program Files\\Foo\\", "unbalanced quote: the blank is inside"},
        {"C:\\Tools\\ ", "C:\\Tools", "blank right after the backslash"},
        {"\\\\host\\share\\a.exe", "\\\\host\\share", "network path"},
        {"C:\\", "C:", "backslash as last byte"},
        {" C:\\a\\b.exe", "", "leading blank ends the walk at once"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dir, Split(c.command)) << c.why << ": " << c.command;
}

TEST(SplitLaunchCommand, DoubleByteCharacters)
{
    // "表" is 95 5C and "ソ" 83 5C: their second byte has the value of a
    // backslash. A byte-wise cut there would leave a lone lead byte as the end
    // of the directory, which no directory has, and the launch would fail.
    struct Case { const char* command; const char* dir; };
    // In the first row the 5C after 95 is skipped as half of a character, so the cut falls at the
    // backslash after Tools. In the last row 83 has only the terminator behind it; taking the two
    // as a pair would carry the walk past the end of the string.
    const Case cases[] = {
        {"C:\\Tools\\\x95\x5C\x8C\x76\x8E\x5A.exe", "C:\\Tools"},
        {"C:\\\x83\x5C\x83\x74\x83\x67\\a.exe", "C:\\\x83\x5C\x83\x74\x83\x67"},
        {"\x83\x5C.exe", ""},
        {"\"C:\\Program Files\\\x95\x5C\\b.exe\" -x", "C:\\Program Files\\\x95\x5C\\"},
        {"C:\\\x82\xA0 \\x\\y.exe", "C:"},     // a blank after a double-byte character still separates
        {"C:\\a\\b\x83", "C:\\a"},            // a lead byte at the very end stands alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dir, Split(c.command)) << c.command;
    // On a single-byte code page every byte stands for itself.
    EXPECT_EQ("C:\\Tools\\\x95", Split("C:\\Tools\\\x95\x5C\x8C\x76.exe", nullptr));
}

TEST(SplitLaunchCommand, LongCommands)
{
    // The longest command the 1024-byte buffer holds.
    std::string cmd = "C:\\" + std::string(1010, 'a') + "\\b.exe";
    // 3 bytes for C:\, 1010 for the name and 6 for \b.exe make 1019. The four bytes of " /xx"
    // bring it to 1023, which with the terminator fills 1024.
    ASSERT_EQ(1019u, cmd.size());
    cmd += " /xx";
    ASSERT_EQ(1023u, cmd.size());
    EXPECT_EQ("C:\\" + std::string(1010, 'a'), Split(cmd));
    std::string noBlank = "C:\\" + std::string(1014, 'a') + "\\b.exe";
    ASSERT_EQ(1023u, noBlank.size());
    // Without a blank the walk reaches the last byte. The directory is 3 + 1014 = 1017 characters,
    // the final backslash left out.
    EXPECT_EQ(noBlank.substr(0, 1017), Split(noBlank));
    // A directory that does not fit is not shortened into another one.
    EXPECT_EQ("", Split("C:\\abcdef\\g.exe", IsCp932Lead, 8));
    // C:\abc needs seven bytes with its terminator and fits in eight; C:\abcdef above would need
    // ten, so it comes back empty.
    EXPECT_EQ("C:\\abc", Split("C:\\abc\\g.exe", IsCp932Lead, 8));
    // A buffer of one byte has room for the terminator alone, so the result is empty but still
    // terminated.
    char one[1] = {'Z'};
    EXPECT_EQ(0u, SplitLaunchCommand("C:\\a\\b.exe", one, 1, IsCp932Lead));
    EXPECT_EQ(0, one[0]);
}

TEST(SplitLaunchCommand, QuotedBrowsedPathKeepsItsDirectory)
{
    // The open-file dialog gives paths without quotes; stored as they are,
    // a path below "Program Files" would start in C:.
    char quoted[TEXT_LIMIT];
    // ASSERT rather than EXPECT, because the lines below read the buffer and depend on the quoting
    // having succeeded.
    ASSERT_GT(QuoteBrowsedPath("C:\\Program Files\\Foo\\foo.exe", quoted, sizeof(quoted)), 0u);
    EXPECT_STREQ("\"C:\\Program Files\\Foo\\foo.exe\"", quoted);
    EXPECT_EQ("C:\\Program Files\\Foo\\", Split(quoted));
}

TEST(LaunchTimeLeft, CountsDownAcrossAWrap)
{
    struct Case { uint32_t start, now, left; };
    // Elapsed time is the unsigned 32-bit difference, which stays right when the tick count wraps:
    // 0x00000100 - 0xFFFFF000 is 0x1100. Once the wait is used up the result stays at 0; it must
    // not go below, since an unsigned value would turn into a huge wait. In the last row now wraps
    // to LAUNCH_WAIT_MS - 1, exactly one full wait after start.
    const Case cases[] = {
        {1000, 1000, LAUNCH_WAIT_MS},
        {1000, 1001, LAUNCH_WAIT_MS - 1},
        {1000, 1000 + LAUNCH_WAIT_MS - 1, 1},
        {1000, 1000 + LAUNCH_WAIT_MS, 0},
        {1000, 1000 + 10 * LAUNCH_WAIT_MS, 0},
        {0xFFFFF000u, 0x00000100u, LAUNCH_WAIT_MS - 0x1100},
        {0xFFFFFFFFu, 0xFFFFFFFFu + (uint32_t)LAUNCH_WAIT_MS, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left, LaunchTimeLeft(c.start, c.now)) << c.start << " -> " << c.now;
    EXPECT_LE((int)LAUNCH_WAIT_MS, 10000) << "the bound must stay a few seconds";
    EXPECT_LT((int)LAUNCH_SLICE_MS, 250) << "a slice must stay below the hook's request bound";
}

TEST(LaunchSettings, WritePlanInOrderWithFailureNumbers)
{
    LaunchStore plan[LAUNCH_SETTING_COUNT];
    PlanLaunchSettings("", "", "", false, plan);
    // The order of this array is the order of the writes. The failure number is 11 plus the
    // position, so moving a setting also changes the number reported for it.
    const char* keys[] = {ROLVIK_KEY_EXE_S, ROLVIK_KEY_EXE_C, ROLVIK_KEY_EXE_SC, ROLVIK_KEY_DOUBLECLICK};
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        EXPECT_STREQ(keys[i], plan[i].pszKey) << i;
        EXPECT_EQ(11 + i, plan[i].nFailure) << i;
    }
    // Nothing stored: three empty texts and "FALSE".
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ("", plan[i].pszText) << i;
        // cbText counts characters without the terminator, so an empty text has length 0 and
        // "FALSE" has 5.
        EXPECT_EQ(0u, plan[i].cbText) << i;
    }
    EXPECT_STREQ("FALSE", plan[3].pszText);
    EXPECT_EQ(5u, plan[3].cbText);

    const std::string longest(TEXT_LIMIT - 1, 'x');
    PlanLaunchSettings("\"C:\\a b\\c.exe\" /x", "notepad.exe", longest.c_str(), true, plan);
    EXPECT_STREQ("\"C:\\a b\\c.exe\" /x", plan[0].pszText);
    EXPECT_EQ(17u, plan[0].cbText);
    EXPECT_STREQ("notepad.exe", plan[1].pszText);
    EXPECT_EQ(11u, plan[1].cbText);
    // EXPECT_EQ on two char pointers compares addresses, not characters. The plan therefore refers
    // to the caller's own text, which must stay alive as long as the plan is used.
    EXPECT_EQ(longest.c_str(), plan[2].pszText);
    EXPECT_EQ(1023u, plan[2].cbText);
    EXPECT_STREQ("TRUE", plan[3].pszText);
    EXPECT_EQ(4u, plan[3].cbText);

    // A null text is planned like an empty one.
    PlanLaunchSettings(nullptr, nullptr, nullptr, false, plan);
    EXPECT_STREQ("", plan[0].pszText);
}

TEST(LaunchSettings, LoadOrderAndControls)
{
    const LaunchSetting* s = LaunchSettings();
    const int32_t controls[] = {IDC_EXE_S, IDC_EXE_C, IDC_EXE_SC, IDC_DOUBLECLICK};
    // The plain numbers are checked next to the named ids, so renumbering a control constant fails
    // here even though the names still agree.
    const int32_t expected[] = {1005, 1006, 1007, 1010};
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        EXPECT_EQ(controls[i], s[i].idControl);
        EXPECT_EQ(expected[i], s[i].idControl);
    }
}

TEST(Browse, EachButtonFillsItsOwnField)
{
    struct Case { int32_t command, field; };
    // The distance from button to field is not constant (1004 to 1005, but 1008 to 1006), so it
    // can't be computed by an offset. Commands that are not browse buttons, the fields' own ids
    // included, give 0.
    const Case cases[] = {{1004, 1005}, {1008, 1006}, {1009, 1007}, {1005, 0}, {1, 0}, {2, 0}, {1010, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.field, BrowseFieldFor(c.command)) << c.command;
}

TEST(Browse, FilterBytes)
{
    std::string expected = Utf8ToSjis("実行可能ﾌｧｲﾙ(*.exe)");
    // Each zero byte is appended as a character, because appending a C string stops at its
    // terminator. The dialog reads pairs of description and pattern, each ended by a zero, and one
    // further zero closes the list.
    expected += '\0';
    expected += "*.EXE";
    expected += '\0';
    expected += Utf8ToSjis("すべてのﾌｧｲﾙ(*.*)");
    expected += '\0';
    expected += "*.*";
    expected += '\0';
    expected += '\0';
    char buf[BROWSE_FILTER_SIZE];
    std::memset(buf, 'Z', sizeof(buf));
    ASSERT_EQ(expected.size(), BuildBrowseFilter(TEXT_FILTER_EXE_DESC, TEXT_FILTER_ALL_DESC, buf, sizeof(buf)));
    // The length is given explicitly; otherwise the comparison would end at the zero after the
    // first description.
    EXPECT_EQ(expected, std::string(buf, expected.size()));
    for (size_t i = expected.size(); i < sizeof(buf); ++i)
        ASSERT_EQ(0, buf[i]) << "byte " << i;

    // The first description takes 19 bytes in Shift-JIS, so with its zero it would exactly fill
    // these 20. The whole buffer must nevertheless be zero, as a list without its closing zero
    // would send the dialog reading past the end.
    char tiny[20];
    std::memset(tiny, 'Z', sizeof(tiny));
    EXPECT_EQ(0u, BuildBrowseFilter(TEXT_FILTER_EXE_DESC, TEXT_FILTER_ALL_DESC, tiny, sizeof(tiny)));
    for (char c : tiny)
        ASSERT_EQ(0, c);
}

TEST(Browse, QuotesOnlyPathsWithABlank)
{
    struct Case { const char* path; const char* field; };
    // Only a blank calls for quotes. A tab does not, which matches SplitLaunchCommand, where a tab
    // doesn't end the command either.
    const Case cases[] = {
        {"C:\\Program Files\\Foo\\foo.exe", "\"C:\\Program Files\\Foo\\foo.exe\""},
        {"C:\\Tools\\a.exe", "C:\\Tools\\a.exe"},
        {"\"C:\\a b\\c.exe\"", "\"C:\\a b\\c.exe\""},  // already quoted
        {"C:\\Tools\\a\tb.exe", "C:\\Tools\\a\tb.exe"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[TEXT_LIMIT];
        QuoteBrowsedPath(c.path, out, sizeof(out));
        EXPECT_STREQ(c.field, out) << c.path;
    }
    // The longest path the open-file dialog returns still fits with its quotes.
    std::string path = "C:\\a b\\" + std::string(BROWSE_FILE_SIZE - 1 - 7, 'x');
    char out[TEXT_LIMIT];
    // The returned length includes both quotes but not the terminator. The 7 subtracted above is
    // the length of C:\a b\, so the path has BROWSE_FILE_SIZE - 1 characters.
    EXPECT_EQ(path.size() + 2, QuoteBrowsedPath(path.c_str(), out, sizeof(out)));
    char small[8];
    // The ten characters need 13 bytes with quotes and terminator. When they don't fit, the output
    // is an empty string, not a cut path.
    EXPECT_EQ(0u, QuoteBrowsedPath("C:\\a b.exe", small, sizeof(small)));
    EXPECT_STREQ("", small);
}

TEST(Browse, InitialNameDropsTheQuotes)
{
    struct Case { const char* field; const char* initial; };
    // For a quoted field the name ends at the closing quote, which drops arguments such as /a; if
    // that quote is missing, it runs to the end of the text.
    const Case cases[] = {
        {"\"C:\\Program Files\\x.exe\" /a", "C:\\Program Files\\x.exe"},
        {"\"C:\\Program Files\\x.exe\"", "C:\\Program Files\\x.exe"},
        {"C:\\Tools\\x.exe", "C:\\Tools\\x.exe"},
        {"\"C:\\unterminated", "C:\\unterminated"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[BROWSE_FILE_SIZE];
        BrowseInitialName(c.field, out, sizeof(out));
        EXPECT_STREQ(c.initial, out) << c.field;
    }
    // One character too many: BROWSE_FILE_SIZE characters leave no room for the terminator, so the
    // name is given up entirely.
    std::string tooLong(BROWSE_FILE_SIZE, 'a');
    char out[BROWSE_FILE_SIZE];
    EXPECT_EQ(0u, BrowseInitialName(tooLong.c_str(), out, sizeof(out)));
    EXPECT_STREQ("", out);
}

TEST(ClassSwitches, NamesThatWouldTouchOtherKeysAreRefused)
{
    // What is left of TEXT_LIMIT after the prefix and one terminator; the inner - 1 removes the
    // zero that sizeof counts. The Scroll prefix is the longer of the two, so a name that fits it
    // fits the Pan key too.
    const size_t maxLen = TEXT_LIMIT - 1 - (sizeof(ROLVIK_KEY_SCROLL_PREFIX) - 1);
    const std::string longest(maxLen, 'c'), tooLong(maxLen + 1, 'c');
    struct Case { std::string name; LeadByteTest lead; ClassNameCheck check; };
    // The name becomes the last part of a registry key, where a backslash separates levels:
    // Afx\Frame would address a key Frame below Afx. A 5C that is the second byte of a pair is
    // part of a character and is accepted.
    const Case cases[] = {
        {"", IsCp932Lead, CLASSNAME_EMPTY},
        {"Edit", IsCp932Lead, CLASSNAME_OK},
        {"#32770", IsCp932Lead, CLASSNAME_OK},
        {"\\", IsCp932Lead, CLASSNAME_BACKSLASH},
        {"Afx\\Frame", IsCp932Lead, CLASSNAME_BACKSLASH},
        {"Edit\\", IsCp932Lead, CLASSNAME_BACKSLASH},
        {"\x83\x5C\x83\x74\x83\x67", IsCp932Lead, CLASSNAME_OK},          // "ソフト"
        {"\x83\x5C\x83\x74\x83\x67", nullptr, CLASSNAME_BACKSLASH},       // single-byte page: a real backslash
        {"\x83\x5C\\x", IsCp932Lead, CLASSNAME_BACKSLASH},
        {"abc\x83", IsCp932Lead, CLASSNAME_OK},
        {std::string(300, 'k'), IsCp932Lead, CLASSNAME_OK},  // the registry refuses it: a store failure
        {longest, IsCp932Lead, CLASSNAME_OK},
        {tooLong, IsCp932Lead, CLASSNAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.check, CheckClassName(c.name.c_str(), c.lead)) << "'" << c.name << "'";
        // Indexed by the check result, so the entries must follow the numeric order of
        // ClassNameCheck. An accepted name has no refusal text and gives 0.
        const uint32_t refusal[] = {0, IDS_CLASS_EMPTY, IDS_CLASS_BACKSLASH, IDS_CLASS_TOO_LONG};
        EXPECT_EQ(refusal[c.check], ClassNameRefusalString(c.check)) << "'" << c.name << "'";
    }
    EXPECT_EQ(CLASSNAME_EMPTY, CheckClassName(nullptr, IsCp932Lead));

    // A refused name plans nothing.
    SwitchOp op;
    // The filling makes a write visible: if a refused call had begun to form a key, the first byte
    // of szKey would no longer be 'Z'.
    std::memset(&op, 'Z', sizeof(op));
    EXPECT_EQ(CLASSNAME_EMPTY, PlanClassSwitch(SWITCH_SCROLL, "", true, IsCp932Lead, &op));
    EXPECT_EQ(CLASSNAME_BACKSLASH, PlanClassSwitch(SWITCH_PAN, "a\\b", false, IsCp932Lead, &op));
    EXPECT_EQ('Z', op.szKey[0]);
}

TEST(ClassSwitches, WritePlan)
{
    struct Case { int kind; bool checked; SwitchOpKind op; int32_t failure; const char* key; };
    // A checked box deletes the entry and an unchecked one stores "FALSE", so only classes that
    // are switched off leave something in the registry. The failure number follows the kind of
    // switch, not the operation.
    const Case cases[] = {
        {SWITCH_SCROLL, true, SWITCHOP_DELETE, 21, "SOFTWARE\\Quarnel\\Rolvik\\Class\\Scroll\\Edit"},
        {SWITCH_SCROLL, false, SWITCHOP_STORE_FALSE, 21, "SOFTWARE\\Quarnel\\Rolvik\\Class\\Scroll\\Edit"},
        {SWITCH_PAN, true, SWITCHOP_DELETE, 22, "SOFTWARE\\Quarnel\\Rolvik\\Class\\Pan\\Edit"},
        {SWITCH_PAN, false, SWITCHOP_STORE_FALSE, 22, "SOFTWARE\\Quarnel\\Rolvik\\Class\\Pan\\Edit"},
    };
    for (const Case& c : cases) {
        SwitchOp op;
        // op starts uninitialised, so the test must stop here if the plan was refused, before its
        // fields are read.
        ASSERT_EQ(CLASSNAME_OK, PlanClassSwitch(c.kind, "Edit", c.checked, IsCp932Lead, &op));
        EXPECT_EQ(c.op, op.kind) << c.key << " checked " << c.checked;
        EXPECT_EQ(c.failure, op.nFailure) << c.key;
        EXPECT_STREQ(c.key, op.szKey);
    }
    EXPECT_STREQ("FALSE", SWITCH_OFF_TEXT);
    // One more than the five characters of the text, so this length takes in the terminator,
    // unlike cbText in the launch settings plan.
    EXPECT_EQ(6, (int)SWITCH_OFF_LENGTH);

    // The longest accepted name forms both keys whole.
    const std::string longest(TEXT_LIMIT - 1 - (sizeof(ROLVIK_KEY_SCROLL_PREFIX) - 1), 'c');
    SwitchOp op;
    ASSERT_EQ(CLASSNAME_OK, PlanClassSwitch(SWITCH_SCROLL, longest.c_str(), false, IsCp932Lead, &op));
    EXPECT_EQ(std::string(ROLVIK_KEY_SCROLL_PREFIX) + longest, op.szKey);
}

TEST(LaunchTexts, ShiftJisBytes)
{
    struct Case { const char* bytes; const char* utf8; };
    // The expected wording is kept as readable UTF-8 and converted during the test, so a wrong
    // byte in a Shift-JIS constant shows up as a difference from the text beside it.
    const Case cases[] = {
        {TEXT_LAUNCH_FAILED, "起動に失敗しました。設定を確認してください。"},
        {TEXT_LAUNCH_SETTINGS_CAPTION, "起動モジュール設定"},
        {TEXT_ADJUST_CAPTION, "動作調整"},
        {TEXT_WRITE_FAILED, "情報を正常に書き込めませんでした。"},
        {TEXT_FILTER_EXE_DESC, "実行可能ﾌｧｲﾙ(*.exe)"},
        {TEXT_FILTER_ALL_DESC, "すべてのﾌｧｲﾙ(*.*)"},
        {TEXT_BROWSE_TITLE, "実行ファイルを指定"},
        {TEXT_CLASS_EMPTY, "クラス名が空のため、設定できません。調整したいウィンドウ上でホイールを回転させてください。"},
        {TEXT_CLASS_BACKSLASH, "クラス名に「\\」が含まれているため、設定できません。"},
        {TEXT_CLASS_TOO_LONG, "クラス名が長すぎるため、設定できません。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToSjis(c.utf8), std::string(c.bytes)) << c.utf8;
}

}  // namespace
