// Settings store: default string values under HKEY_CURRENT_USER, read at the
// moment of each decision.
#include "hook_internal.h"
#include "rolvikd.h"
#include "settings_rules.h"

extern "C" int WINAPI QueryRegVakue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpBuffer, DWORD cbBuffer)
{
    if (!lpBuffer || cbBuffer == 0)
        return 0;
    lpBuffer[0] = 0;
    if (!lpSubKey)
        return 0;
    HKEY hk;
    if (RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &hk) != ERROR_SUCCESS)
        return 0;
    DWORD type = REG_SZ;
    DWORD cb = cbBuffer;
    LONG rc = RegQueryValueExA(hk, "", NULL, &type, (BYTE*)lpBuffer, &cb);
    RegCloseKey(hk);
    // The registry does not promise a terminator: a value must fit with one,
    // and one that does not fit (content undefined) counts as empty.
    if (rc != ERROR_SUCCESS || cb > cbBuffer) {
        lpBuffer[0] = 0;
    } else if (cb < cbBuffer) {
        lpBuffer[cb] = 0;
    } else if (lpBuffer[cbBuffer - 1] != 0) {
        lpBuffer[0] = 0;
    }
    return lpBuffer[0] != 0;
}

int IsClassEnabled(int kind)
{
    POINT pt;
    if (!GetCursorPos(&pt))
        return 1;
    HWND hwnd = WindowFromPoint(pt);
    // Nothing under the pointer: on, as scroll delivery treats that case.
    if (!hwnd)
        return 1;
    char szClass[TEXT_LIMIT];
    if (!GetClassNameA(hwnd, szClass, sizeof(szClass)))
        szClass[0] = 0;
    szClass[TEXT_LIMIT - 1] = 0;
    char szKey[TEXT_LIMIT];
    FormatClassKey(kind, szClass, szKey, sizeof(szKey));
    QueryRegVakue(HKEY_CURRENT_USER, szKey, szClass, sizeof(szClass));
    return IsSwitchOffText(szClass) ? 0 : 1;
}
