// The class adjustment dialog (template 109): shows the class under the
// turning wheel (the hook library fills the field) and switches wheel
// scrolling and panning on or off for that class.
#include "controller.h"

#include "controller_texts.h"
#include "launch_logic.h"
#include "settings_rules.h"

static void ShowAdjustMessage(const char* pszText)
{
    char szCaption[64];
    MessageBoxA(hwndMain, pszText, LoadText(IDS_ADJUST_CAPTION, szCaption, sizeof szCaption), MB_ICONERROR);
}

bool StoreSwitchOff(const char* pszKey)
{
    return RegSetValueA(HKEY_CURRENT_USER, pszKey, REG_SZ, SWITCH_OFF_TEXT, SWITCH_OFF_LENGTH) == ERROR_SUCCESS;
}

// One switch: deletes the class's key when the box is checked, stores
// "FALSE" otherwise. The field is read afresh for each switch, as a capture
// may arrive while a message box of the first one is shown. False when the
// name was refused; the caller then leaves the other switch alone too.
static bool ApplyClassSwitch(HWND hDlg, int kind, int idCheck)
{
    char szClass[TEXT_LIMIT];
    GetDlgItemTextA(hDlg, IDC_CLASSNAME, szClass, sizeof szClass);
    SwitchOp op;
    ClassNameCheck check =
        PlanClassSwitch(kind, szClass, IsDlgButtonChecked(hDlg, idCheck) == BST_CHECKED, IsAnsiLeadByte, &op);
    if (check != CLASSNAME_OK) {
        char szText[256];
        ShowAdjustMessage(LoadText(ClassNameRefusalString(check), szText, sizeof szText));
        return false;
    }
    if (op.kind == SWITCHOP_DELETE) {
        // A class without a key is already on; that failure is silent.
        RegDeleteKeyA(HKEY_CURRENT_USER, op.szKey);
    } else if (!StoreSwitchOff(op.szKey)) {
        char szFormat[128], szMessage[160];
        wsprintfA(szMessage, LoadText(IDS_WRITE_FAILED, szFormat, sizeof szFormat), op.nFailure);
        ShowAdjustMessage(szMessage);
    }
    return true;
}

// Both switches are written: a failed Scroll store does not skip the Pan key.
static void ApplyClassSwitches(HWND hDlg)
{
    if (ApplyClassSwitch(hDlg, SWITCH_SCROLL, IDC_SCROLL))
        ApplyClassSwitch(hDlg, SWITCH_PAN, IDC_PAN);
}

INT_PTR CALLBACK AdjustDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        // One dialog at a time: a second command brings the open one forward,
        // and this one ends before it is ever shown.
        if (hwndAdjustDlg != NULL && hwndAdjustDlg != hDlg && IsWindow(hwndAdjustDlg)) {
            SetForegroundWindow(hwndAdjustDlg);
            EndDialog(hDlg, 1);
            return TRUE;
        }
        // From now on the hook library captures class names into this dialog.
        hwndAdjustDlg = hDlg;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            ApplyClassSwitches(hDlg);
            return FALSE;
        case IDCANCEL:
            EndDialog(hDlg, 1);
            if (hwndAdjustDlg == hDlg)
                hwndAdjustDlg = NULL;
            return TRUE;
        }
        break;
    }
    return FALSE;
}
