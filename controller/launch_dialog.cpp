// The launch settings dialog (template 107): the three command lines started
// by Shift, Ctrl and Shift+Ctrl middle clicks, and the double-click switch.
#include "controller.h"

#include <commdlg.h>
#include <cderr.h>
#include <stddef.h>

#include "controller_texts.h"
#include "launch_logic.h"
#include "rolvikd.h"
#include "settings_rules.h"

// The Windows 95 / NT 4.0 form of the open-file request ends with its
// template name: 76 bytes in 32-bit code.
enum { OPENFILE_REQUEST_SIZE = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) };
static_assert(sizeof(void*) != 4 || OPENFILE_REQUEST_SIZE == 76, "open-file request of 76 bytes");

static void LoadLaunchSettings(HWND hDlg)
{
    const LaunchSetting* settings = LaunchSettings();
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        char szValue[TEXT_LIMIT];
        QueryRegVakue(HKEY_CURRENT_USER, settings[i].pszKey, szValue, sizeof szValue);
        if (settings[i].idControl == IDC_DOUBLECLICK)
            CheckDlgButton(hDlg, IDC_DOUBLECLICK, IsDoubleClickOnText(szValue) ? BST_CHECKED : BST_UNCHECKED);
        else
            SetDlgItemTextA(hDlg, settings[i].idControl, szValue);
    }
}

static void ShowWriteFailure(int nFailure)
{
    char szFormat[128], szMessage[160], szCaption[64];
    wsprintfA(szMessage, LoadText(IDS_WRITE_FAILED, szFormat, sizeof szFormat), nFailure);
    MessageBoxA(hwndMain, szMessage, LoadText(IDS_LAUNCH_SETTINGS_CAPTION, szCaption, sizeof szCaption),
                MB_ICONERROR);
}

// Stores all four settings in order; stops at the first failure, which it
// reports. TRUE when all four are stored.
static BOOL SaveLaunchSettings(HWND hDlg)
{
    char szExeS[TEXT_LIMIT], szExeC[TEXT_LIMIT], szExeSC[TEXT_LIMIT];
    GetDlgItemTextA(hDlg, IDC_EXE_S, szExeS, sizeof szExeS);
    GetDlgItemTextA(hDlg, IDC_EXE_C, szExeC, sizeof szExeC);
    GetDlgItemTextA(hDlg, IDC_EXE_SC, szExeSC, sizeof szExeSC);
    LaunchStore plan[LAUNCH_SETTING_COUNT];
    PlanLaunchSettings(szExeS, szExeC, szExeSC, IsDlgButtonChecked(hDlg, IDC_DOUBLECLICK) == BST_CHECKED, plan);
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        if (RegSetValueA(HKEY_CURRENT_USER, plan[i].pszKey, REG_SZ, plan[i].pszText, plan[i].cbText) !=
            ERROR_SUCCESS) {
            ShowWriteFailure(plan[i].nFailure);
            return FALSE;
        }
    }
    return TRUE;
}

static BOOL RunOpenFileDialog(OPENFILENAMEA* pofn)
{
    if (GetOpenFileNameA(pofn))
        return TRUE;
    // A field holding arguments or other text that is no file name makes the
    // platform refuse the request outright; start from an empty name instead.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME)
        return FALSE;
    pofn->lpstrFile[0] = '\0';
    return GetOpenFileNameA(pofn);
}

static void BrowseForProgram(HWND hDlg, int idField)
{
    char szFilter[BROWSE_FILTER_SIZE];
    char szFile[BROWSE_FILE_SIZE];
    char szTitle[BROWSE_FILE_SIZE];
    char szField[TEXT_LIMIT];
    char szExeDesc[48], szAllDesc[48], szBrowseTitle[64];
    BuildBrowseFilter(LoadText(IDS_FILTER_EXE_DESC, szExeDesc, sizeof szExeDesc),
                      LoadText(IDS_FILTER_ALL_DESC, szAllDesc, sizeof szAllDesc), szFilter, sizeof szFilter);
    GetDlgItemTextA(hDlg, idField, szField, sizeof szField);
    BrowseInitialName(szField, szFile, sizeof szFile);
    szTitle[0] = '\0';

    OPENFILENAMEA ofn;
    ZeroMemory(&ofn, sizeof ofn);
    ofn.lStructSize = OPENFILE_REQUEST_SIZE;
    // No owner: the settings dialog stays usable meanwhile.
    ofn.hwndOwner = NULL;
    ofn.lpstrFilter = szFilter;
    ofn.nFilterIndex = 0;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof szFile;
    ofn.lpstrFileTitle = szTitle;
    ofn.nMaxFileTitle = sizeof szTitle;
    ofn.lpstrTitle = LoadText(IDS_BROWSE_TITLE, szBrowseTitle, sizeof szBrowseTitle);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = "EXE";
    if (!RunOpenFileDialog(&ofn))
        return;

    // The settings dialog may have been closed while the open-file dialog was up.
    if (!IsWindow(hDlg))
        return;
    char szCommand[TEXT_LIMIT];
    if (QuoteBrowsedPath(szFile, szCommand, sizeof szCommand) != 0)
        SetDlgItemTextA(hDlg, idField, szCommand);
}

INT_PTR CALLBACK LaunchSettingsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        LoadLaunchSettings(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (!SaveLaunchSettings(hDlg))
                return FALSE;
            EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(hDlg, 1);
            return TRUE;
        case IDC_BROWSE_S:
        case IDC_BROWSE_C:
        case IDC_BROWSE_SC:
            BrowseForProgram(hDlg, BrowseFieldFor(LOWORD(wParam)));
            return FALSE;
        }
        break;
    }
    return FALSE;
}
