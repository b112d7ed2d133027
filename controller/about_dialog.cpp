// The about box: product line, version and the dialog icon.
#include "controller.h"

#include "controller_texts.h"

// Beside the icon, below the version line (dialog units).
static const RECT kFallbackRect = {32, 20, 127, 56};

// Said once where it is seen: without the companion, the other bitness is
// served from outside.
static void AddFallbackLine(HWND hDlg)
{
    RECT rc = kFallbackRect;
    MapDialogRect(hDlg, &rc);
    char szText[256];
    HWND hwnd = CreateWindowExA(0, "STATIC", LoadText(IDS_ABOUT_FALLBACK, szText, sizeof szText), WS_CHILD | WS_VISIBLE | SS_LEFT, rc.left, rc.top,
                                rc.right - rc.left, rc.bottom - rc.top, hDlg, NULL, hInst, NULL);
    if (hwnd != NULL)
        SendMessageA(hwnd, WM_SETFONT, SendMessageA(hDlg, WM_GETFONT, 0, 0), FALSE);
}

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        if (FallbackServesOther())
            AddFallbackLine(hDlg);
        return TRUE;
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
