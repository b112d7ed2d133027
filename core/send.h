// The one way both deliverables send a message that may cross threads:
// bounded in time, so that a thread that stopped answering holds no other.
#ifndef ROLVIK_CORE_SEND_H
#define ROLVIK_CORE_SEND_H

#include <windows.h>

// False when the window is NULL, gone, hung or did not answer within
// msTimeout; *pResult (when given) is then 0.
bool SendBounded(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT msTimeout, DWORD_PTR* pResult = NULL);

#endif
