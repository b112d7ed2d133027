/*
 * Checks the text rules behind the settings: which stored words flip a switch, how a window
 * class's registry key is built in a bounded buffer, and the prefix, suffix and equality tests.
 * The two switch readers accept one exact upper-case word each, so a trailing blank, other case,
 * empty text or null all read as not set. The tests share no state.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "protocol.h"
#include "settings_rules.h"

namespace {

TEST(SettingsRules, SwitchOffOnlyForExactFalse)
{
    struct Case { const char* text; bool off; };
    const Case cases[] = {{"FALSE", true}, {"FALSE ", false}, {"FALSEX", false}, {"false", false},
                          {"False", false}, {"", false}, {"TRUE", false}, {"FALS", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.off, IsSwitchOffText(c.text)) << "'" << c.text << "'";
    EXPECT_FALSE(IsSwitchOffText(nullptr));
}

TEST(SettingsRules, DoubleClickOnlyForExactTrue)
{
    struct Case { const char* text; bool on; };
    const Case cases[] = {{"TRUE", true}, {"true", false}, {"TRUE ", false}, {"FALSE", false}, {"", false},
                          {"TRU", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.on, IsDoubleClickOnText(c.text)) << "'" << c.text << "'";
    EXPECT_FALSE(IsDoubleClickOnText(nullptr));
}

TEST(SettingsRules, ClassKeyTexts)
{
    char buf[TEXT_LIMIT];
    FormatClassKey(SWITCH_SCROLL, "Edit", buf, sizeof(buf));
    EXPECT_STREQ("SOFTWARE\\Quarnel\\Rolvik\\Class\\Scroll\\Edit", buf);
    FormatClassKey(SWITCH_PAN, "Edit", buf, sizeof(buf));
    EXPECT_STREQ("SOFTWARE\\Quarnel\\Rolvik\\Class\\Pan\\Edit", buf);
    // A null class name counts as empty, leaving the key with its trailing backslash.
    FormatClassKey(SWITCH_PAN, nullptr, buf, sizeof(buf));
    EXPECT_STREQ("SOFTWARE\\Quarnel\\Rolvik\\Class\\Pan\\", buf);
}

TEST(SettingsRules, ClassKeyIsCutAndTerminated)
{
    // A class name of the maximum length must not run past the key buffer.
    const std::string longClass(TEXT_LIMIT - 1, 'c');
    // The eight extra bytes hold 'Z', so a write past the TEXT_LIMIT passed below shows up at
    // buf[TEXT_LIMIT].
    char buf[TEXT_LIMIT + 8];
    std::memset(buf, 'Z', sizeof(buf));
    size_t n = FormatClassKey(SWITCH_SCROLL, longClass.c_str(), buf, TEXT_LIMIT);
    // The result counts the characters stored, not the length wanted, and leaves out the
    // terminator.
    EXPECT_EQ(size_t(TEXT_LIMIT - 1), n);
    EXPECT_EQ(0, buf[TEXT_LIMIT - 1]);
    EXPECT_EQ('Z', buf[TEXT_LIMIT]);
    char tiny[4];
    // Four bytes hold "SOF" and the terminator, hence 3.
    EXPECT_EQ(3u, FormatClassKey(SWITCH_PAN, "x", tiny, sizeof(tiny)));
    EXPECT_STREQ("SOF", tiny);
    EXPECT_EQ(0u, FormatClassKey(SWITCH_PAN, "x", tiny, 0));
}

TEST(SettingsRules, TextTests)
{
    EXPECT_TRUE(TextBeginsWith("Progman32", "Progman"));
    EXPECT_FALSE(TextBeginsWith("Prog", "Progman"));
    EXPECT_TRUE(TextBeginsWith("anything", ""));
    EXPECT_TRUE(TextEndsWith("abc", "bc"));
    // A suffix longer than the text must fail without reading before its start.
    EXPECT_FALSE(TextEndsWith("c", "bc"));
    EXPECT_TRUE(TextEquals("a", "a"));
    EXPECT_FALSE(TextEquals("a", "ab"));
    EXPECT_FALSE(TextEquals(nullptr, "a"));
}

}  // namespace
