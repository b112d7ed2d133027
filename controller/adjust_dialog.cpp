// The class adjustment dialog (template 109). For now it only opens, keeps
// hwndAdjustDlg while open, and closes; applying the switches belongs here.
#include "controller.h"

INT_PTR CALLBACK AdjustDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        // From now on the hook library captures class names into this dialog.
        hwndAdjustDlg = hDlg;
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 1);
            hwndAdjustDlg = NULL;
            return TRUE;
        }
        break;
    }
    return FALSE;
}
