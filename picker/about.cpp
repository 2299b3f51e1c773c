// The About dialog.
#include <windows.h>

#include "about.h"
#include "picker.h"
#include "resource.h"

static INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void ShowAboutDialog()
{
    DialogBoxParamA(g_app.instance, MAKEINTRESOURCEA(IDD_ABOUT), g_app.mainWindow, AboutDlgProc, 0);
}
