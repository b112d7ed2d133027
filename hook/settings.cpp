// The settings store's one reader: a key's default string value under a
// hive, exported for the controller as well.
#include "hook_internal.h"
#include "rolvikd.h"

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
    DWORD cbGot = cbBuffer;
    LONG rc = RegQueryValueExA(hk, "", NULL, &type, (BYTE*)lpBuffer, &cbGot);
    RegCloseKey(hk);
    // The registry does not promise a terminator: a value must fit with one,
    // and one that does not fit (content undefined) counts as empty.
    if (rc != ERROR_SUCCESS || cbGot > cbBuffer) {
        lpBuffer[0] = 0;
    } else if (cbGot < cbBuffer) {
        lpBuffer[cbGot] = 0;
    } else if (lpBuffer[cbBuffer - 1] != 0) {
        lpBuffer[0] = 0;
    }
    return lpBuffer[0] != 0;
}
