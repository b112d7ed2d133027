/*
 * Turns dialog fields, modifier codes and command lines into registry keys, paths and planned
 * stores, and leaves carrying them out to the caller. Results go into buffers and structures the
 * caller owns, and the only static data is a constant table of settings, so calls may come in any
 * order. Text that does not fit its buffer gives an empty result, not a shortened one, because a
 * cut path or key would name something else. For a class switch the name is checked first, and a
 * key is built only from a name that passed.
 */
#include "launch_logic.h"

#include "controller_texts.h"
#include "settings_rules.h"

const char* GetLaunchKey(intptr_t nCode)
{
    switch (nCode) {
    case LAUNCH_SHIFT:
        return ROLVIK_KEY_EXE_S;
    case LAUNCH_CTRL:
        return ROLVIK_KEY_EXE_C;
    case LAUNCH_SHIFTCTRL:
        return ROLVIK_KEY_EXE_SC;
    default:
        return nullptr;
    }
}

size_t SplitLaunchCommand(const char* command, char* dir, size_t size, LeadByteTest isLead)
{
    if (!dir || size == 0)
        return 0;
    dir[0] = 0;
    if (!command)
        return 0;
    // The copy is built in dir, as far as it fits; quote characters are left
    // out of it, while positions are counted in the command.
    size_t nCopy = 0;
    size_t posBackslash = 0;
    bool fQuoted = false;
    for (size_t p = 0; command[p]; ++p) {
        unsigned char b = (unsigned char)command[p];
        // The test of the next byte keeps a lead byte that ends the command from carrying p past
        // the terminator; such a byte is handled as a single one below.
        if (isLead && isLead(b) && command[p + 1]) {
            // A double-byte character: neither byte is a separator. Each
            // byte that fits is kept, as single bytes are: the cut below
            // may fall between the two.
            if (nCopy + 1 < size)
                dir[nCopy] = (char)b;
            if (nCopy + 2 < size)
                dir[nCopy + 1] = command[p + 1];
            nCopy += 2;
            ++p;
            continue;
        }
        if (b != '"') {
            if (nCopy + 1 < size)
                dir[nCopy] = (char)b;
            // Counted even when the byte was not stored, so that the cut below is compared with
            // the full length and not with what fitted.
            ++nCopy;
        }
        if (b == '\\')
            posBackslash = p;
        if (b == '"')
            fQuoted = !fQuoted;
        else if (!fQuoted && b == ' ')
            break;
    }
    size_t n = posBackslash < nCopy ? posBackslash : nCopy;
    if (n >= size)
        n = 0;
    dir[n] = 0;
    return n;
}

uint32_t LaunchTimeLeft(uint32_t start, uint32_t now)
{
    uint32_t elapsed = now - start;  // unsigned: right across a wrap of the counter
    // With start 0xFFFFFF00 and now 0x100, elapsed is 512 and 4488 remain. The comparison comes
    // first because the unsigned subtraction would wrap to a huge wait once the bound has passed.
    return elapsed >= (uint32_t)LAUNCH_WAIT_MS ? 0 : (uint32_t)LAUNCH_WAIT_MS - elapsed;
}

const LaunchSetting* LaunchSettings()
{
    static const LaunchSetting kSettings[LAUNCH_SETTING_COUNT] = {
        {ROLVIK_KEY_EXE_S, IDC_EXE_S, 11},
        {ROLVIK_KEY_EXE_C, IDC_EXE_C, 12},
        {ROLVIK_KEY_EXE_SC, IDC_EXE_SC, 13},
        {ROLVIK_KEY_DOUBLECLICK, IDC_DOUBLECLICK, 14},
    };
    return kSettings;
}

void PlanLaunchSettings(const char* pszExeS, const char* pszExeC, const char* pszExeSC, bool fDoubleClick,
                        LaunchStore* plan)
{
    // Must stay in the order of the table in LaunchSettings, since the loop pairs text and key by
    // index alone.
    const char* texts[LAUNCH_SETTING_COUNT] = {pszExeS ? pszExeS : "", pszExeC ? pszExeC : "",
                                               pszExeSC ? pszExeSC : "", fDoubleClick ? "TRUE" : "FALSE"};
    const LaunchSetting* settings = LaunchSettings();
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        plan[i].pszKey = settings[i].pszKey;
        // Only the pointer is kept, so the caller's texts must outlive the plan, which needs room
        // for LAUNCH_SETTING_COUNT entries.
        plan[i].pszText = texts[i];
        plan[i].cbText = (uint32_t)BoundedLength(texts[i], TEXT_LIMIT - 1);
        plan[i].nFailure = settings[i].nFailure;
    }
}

int32_t BrowseFieldFor(int32_t idCommand)
{
    switch (idCommand) {
    case IDC_BROWSE_S:
        return IDC_EXE_S;
    case IDC_BROWSE_C:
        return IDC_EXE_C;
    case IDC_BROWSE_SC:
        return IDC_EXE_SC;
    default:
        return 0;
    }
}

size_t BuildBrowseFilter(const char* exeDesc, const char* allDesc, char* buf, size_t size)
{
    const char* const kStrings[] = {exeDesc ? exeDesc : "", "*.EXE", allDesc ? allDesc : "", "*.*"};
    if (!buf)
        return 0;
    for (size_t i = 0; i < size; ++i)
        buf[i] = 0;
    size_t n = 0;
    for (const char* s : kStrings) {
        size_t len = BoundedLength(s, size);
        if (n + len + 1 >= size) {  // room for this string, its zero and the final zero
            for (size_t i = 0; i < size; ++i)
                buf[i] = 0;
            return 0;
        }
        for (size_t i = 0; i < len; ++i)
            buf[n++] = s[i];
        buf[n++] = 0;
    }
    // Descriptions of 8 and 3 letters take 9 + 6 + 4 + 4 = 23 bytes; the final zero, already there
    // from the clearing, makes 24.
    return n + 1;
}

// Copies all of the text or none of it. Callers have already made sure that out is not null and
// size is at least 1, which the write to out[0] relies on.
static size_t CopyText(const char* src, size_t len, char* out, size_t size)
{
    if (len + 1 > size) {
        out[0] = 0;
        return 0;
    }
    for (size_t i = 0; i < len; ++i)
        out[i] = src[i];
    out[len] = 0;
    return len;
}

size_t BrowseInitialName(const char* fieldText, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    if (!fieldText)
        return 0;
    if (fieldText[0] != '"')
        return CopyText(fieldText, BoundedLength(fieldText, size), out, size);
    const char* start = fieldText + 1;
    size_t len = 0;
    // Stops at the closing quote, so arguments after it are dropped; if there is none, the rest of
    // the text is taken.
    while (start[len] && start[len] != '"')
        ++len;
    return CopyText(start, len, out, size);
}

size_t QuoteBrowsedPath(const char* path, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    if (!path)
        return 0;
    size_t len = 0;
    bool fBlank = false;
    for (; path[len]; ++len) {
        if (path[len] == ' ')
            fBlank = true;
    }
    // A path that already begins with a quote is copied unchanged, so it is not quoted twice.
    if (!fBlank || path[0] == '"')
        return CopyText(path, len, out, size);
    // Two quotes and the terminator: a path of 10 characters needs 13 bytes and returns 12.
    if (len + 3 > size)
        return 0;
    out[0] = '"';
    for (size_t i = 0; i < len; ++i)
        out[i + 1] = path[i];
    out[len + 1] = '"';
    out[len + 2] = 0;
    return len + 2;
}

ClassNameCheck CheckClassName(const char* name, LeadByteTest isLead)
{
    if (!name || !name[0])
        return CLASSNAME_EMPTY;
    size_t len = 0;
    for (; name[len]; ++len) {
        unsigned char b = (unsigned char)name[len];
        if (isLead && isLead(b) && name[len + 1]) {
            ++len;  // the trail byte may equal a backslash and is no separator
            continue;
        }
        if (b == '\\')
            return CLASSNAME_BACKSLASH;
    }
    // Both key paths must hold the whole name; the Scroll prefix is the longer.
    if (sizeof(ROLVIK_KEY_SCROLL_PREFIX) - 1 + len + 1 > TEXT_LIMIT ||
        sizeof(ROLVIK_KEY_PAN_PREFIX) - 1 + len + 1 > TEXT_LIMIT)
        return CLASSNAME_TOO_LONG;
    return CLASSNAME_OK;
}

uint32_t ClassNameRefusalString(ClassNameCheck check)
{
    switch (check) {
    case CLASSNAME_EMPTY:
        return IDS_CLASS_EMPTY;
    case CLASSNAME_BACKSLASH:
        return IDS_CLASS_BACKSLASH;
    case CLASSNAME_TOO_LONG:
        return IDS_CLASS_TOO_LONG;
    default:
        return 0;
    }
}

ClassNameCheck PlanClassSwitch(int kind, const char* className, bool fChecked, LeadByteTest isLead, SwitchOp* op)
{
    ClassNameCheck check = CheckClassName(className, isLead);
    if (check != CLASSNAME_OK || !op)
        return check;
    op->kind = fChecked ? SWITCHOP_DELETE : SWITCHOP_STORE_FALSE;
    op->nFailure = kind == SWITCH_PAN ? 22 : 21;
    // Fits because CheckClassName has measured the name with its prefix against TEXT_LIMIT, the
    // size of szKey; that check has to stay ahead of this call.
    FormatClassKey(kind, className, op->szKey, sizeof(op->szKey));
    return check;
}
