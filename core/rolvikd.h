// Exports of the hook library, as the controller and tests call them.
#ifndef ROLVIK_HOOK_ROLVIKD_H
#define ROLVIK_HOOK_ROLVIKD_H

#include <windows.h>

extern "C" {
LRESULT CALLBACK GetMsgProc(int nCode, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam);
int WINAPI QueryRegVakue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpBuffer, DWORD cbBuffer);
int WINAPI QueryVersion(void);
}

#endif
