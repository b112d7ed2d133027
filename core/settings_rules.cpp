/*
 * Builds the registry key of a class switch and interprets the texts stored in the settings.
 * FormatClassKey makes the key, and ClassifySwitchText sorts the value read from it into none, on
 * or off. The byte-wise comparisons accept NULL and also serve the scroll and wheel decisions.
 */
#include "settings_rules.h"
#include "protocol.h"

// No C runtime calls: this file is linked into the hook library, which should
// depend on as little as possible.

size_t BoundedLength(const char* text, size_t max)
{
    size_t n = 0;
    if (!text)
        return 0;
    while (n < max && text[n])
        ++n;
    return n;
}

size_t FormatClassKey(int kind, const char* className, char* buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    const char* prefix = kind == SWITCH_PAN ? ROLVIK_KEY_PAN_PREFIX : ROLVIK_KEY_SCROLL_PREFIX;
    size_t n = 0;
    // Keeping n + 1 below size reserves a byte for the terminator: a size of 10 takes at most 9
    // characters.
    for (const char* p = prefix; *p && n + 1 < size; ++p)
        buf[n++] = *p;
    if (className)
        for (const char* p = className; *p && n + 1 < size; ++p)
            buf[n++] = *p;
    buf[n] = 0;
    return n;
}

bool IsSwitchOffText(const char* text)
{
    static const char kFalse[6] = {'F', 'A', 'L', 'S', 'E', 0};
    if (!text)
        return false;
    for (int i = 0; i < 6; ++i) {
        // A shorter text differs at its own terminator, so nothing past it is read; "FALSE1"
        // differs at index 5.
        if (text[i] != kFalse[i])
            return false;
    }
    return true;
}

ClassSwitch ClassifySwitchText(const char* text)
{
    if (!text || !text[0])
        return CLASS_SWITCH_NONE;
    return IsSwitchOffText(text) ? CLASS_SWITCH_OFF : CLASS_SWITCH_ON;
}

bool IsDoubleClickOnText(const char* text)
{
    return TextEquals(text, "TRUE");
}

bool TextBeginsWith(const char* text, const char* literal)
{
    if (!text || !literal)
        return false;
    for (; *literal; ++literal, ++text) {
        if (*text != *literal)
            return false;  // also stops at text's terminator
    }
    return true;
}

bool TextEndsWith(const char* text, const char* literal)
{
    if (!text || !literal)
        return false;
    // For a text longer than TEXT_LIMIT, the tail compared is that of its first TEXT_LIMIT bytes.
    size_t lt = BoundedLength(text, TEXT_LIMIT);
    size_t ll = BoundedLength(literal, TEXT_LIMIT);
    if (lt < ll)
        return false;
    const char* tail = text + (lt - ll);
    for (size_t i = 0; i < ll; ++i) {
        if (tail[i] != literal[i])
            return false;
    }
    return true;
}

bool TextEquals(const char* a, const char* b)
{
    // Two NULLs are equal, but NULL and an empty text are not.
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Equal bytes here mean that both texts ended together.
    return *a == *b;
}
