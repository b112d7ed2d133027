// Settings store: default string values under HKEY_CURRENT_USER, read at the
// moment of each decision.
#include "hook_internal.h"
#include "rolvikd.h"

extern "C" int WINAPI QueryRegVakue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpBuffer, DWORD cbBuffer)
{
    return ReadRegDefault(hKey, lpSubKey, lpBuffer, cbBuffer);
}

int IsClassEnabled(int kind)
{
    PointerFacts pointer;
    GatherPointerFacts(&pointer, NULL);
    // Nothing under the pointer: on, as scroll delivery treats that case.
    if (!pointer.hwnd)
        return 1;
    return IsClassSwitchOn(kind, pointer.szClass);
}
