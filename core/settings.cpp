/*
 * Reads the user's switches and the wheel's step size afresh on each call, so a changed setting
 * counts from the next event. The texts come from the registry and are interpreted by the settings
 * rules and the wheel parser; on generation 95 the step size comes from the wheel driver's window
 * instead.
 */
#include "settings.h"

#include "protocol.h"
#include "rolvikd.h"
#include "send.h"
#include "settings_rules.h"
#include "wheel_logic.h"

ClassSwitch ReadClassSwitch(int kind, const char* className)
{
    char szKey[TEXT_LIMIT];
    char szValue[TEXT_LIMIT];
    FormatClassKey(kind, className, szKey, sizeof(szKey));
    QueryRegVakue(HKEY_CURRENT_USER, szKey, szValue, sizeof(szValue));
    return ClassifySwitchText(szValue);
}

int IsClassSwitchOn(int kind, const char* className)
{
    // A class with nothing stored counts as on.
    return ReadClassSwitch(kind, className) != CLASS_SWITCH_OFF;
}

bool IsDoubleClickOn(void)
{
    char szText[TEXT_LIMIT];
    QueryRegVakue(HKEY_CURRENT_USER, ROLVIK_KEY_DOUBLECLICK, szText, sizeof(szText));
    return IsDoubleClickOnText(szText);
}

// The wheel driver's window answers at once or not at all; a stopped one
// must not hold every notch.
enum { DRIVER_TIMEOUT_MS = 250 };

int ReadWheelUnits(LONG platform, bool horizontal)
{
    if (platform == PLATFORM_95) {
        UINT uQuery = RegisterWindowMessageA(MSH_SCROLL_LINES_NAME);
        HWND hwndDriver = FindWindowA(MOUSEZ_CLASS, MOUSEZ_TITLE);
        DWORD_PTR lines = 0;
        // Without a driver answer the step size is 0, for which DecideWheelAction yields no scroll
        // requests.
        if (!uQuery || !SendBounded(hwndDriver, uQuery, 0, 0, DRIVER_TIMEOUT_MS, &lines))
            return 0;
        // The low 32 bits are read as signed: 0xFFFFFFFF becomes -1, which DecideWheelAction takes
        // as scrolling by pages.
        return (int)(INT32)(DWORD)lines;
    }
    HKEY hk;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return DEFAULT_WHEEL_LINES;
    char buf[128];
    DWORD cb = sizeof(buf);
    DWORD type = 0;
    LONG rc = RegQueryValueExA(hk, horizontal ? "WheelScrollChars" : "WheelScrollLines", NULL, &type, (BYTE*)buf,
                               &cb);
    RegCloseKey(hk);
    // Missing, unreadable or too long for the buffer: the system default.
    if (rc != ERROR_SUCCESS || cb > sizeof(buf))
        return DEFAULT_WHEEL_LINES;
    // Registry text may lack a terminator, so the parser is given the byte count to stop at.
    return ParseWheelScrollLines(buf, cb);
}
