#include "text.h"

void ReadClassName(HWND hwnd, char* buf)
{
    buf[0] = 0;
    if (hwnd && !GetClassNameA(hwnd, buf, TEXT_LIMIT))
        buf[0] = 0;
    buf[TEXT_LIMIT - 1] = 0;
}

void ReadWindowTitle(HWND hwnd, char* buf)
{
    buf[0] = 0;
    if (hwnd && !GetWindowTextA(hwnd, buf, TEXT_LIMIT))
        buf[0] = 0;
    buf[TEXT_LIMIT - 1] = 0;
}
