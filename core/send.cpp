/*
 * Wraps SendMessageTimeoutA so that a failed send can be told from an answer of 0.
 */
#include "send.h"

bool SendBounded(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT msTimeout, DWORD_PTR* pResult)
{
    DWORD_PTR result = 0;
    bool fAnswered = hwnd && SendMessageTimeoutA(hwnd, uMsg, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                                 msTimeout, &result) != 0;
    if (pResult)
        *pResult = fAnswered ? result : 0;
    return fAnswered;
}
