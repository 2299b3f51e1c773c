// The About dialog: name, version, notice, and the e-mail and web links that act as
// hyperlinks (blue, underlined, purple once opened, a pointing hand, opened by the shell).
#include <windows.h>
#include <shellapi.h>

#include "about.h"
#include "centring.h"
#include "picker.h"
#include "resource.h"

// The shell only ever gets these two built-in targets, never text read from the dialog.
static const char kEmailTarget[] = "mailto:support@nebro.example";
static const char kWebTarget[] = "http://www.nebro.example/";

static const COLORREF kLinkColour = RGB(0, 0, 255);
static const COLORREF kVisitedColour = RGB(128, 0, 128);

// Main thread only. The visited flags last for the run; the rest for one opening.
static bool g_emailVisited;
static bool g_webVisited;
static WNDPROC g_staticProc;  // the static class's procedure, under both links
static HFONT g_linkFont;      // underlined copy of the dialog's font while it is open
static bool g_aboutShowing;   // a dialog is open or being opened
static HWND g_aboutDialog;    // that dialog, once it exists

static LRESULT CALLBACK LinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR) {
        SetCursor(g_app.linkCursor);
        return TRUE;
    }
    return CallWindowProcA(g_staticProc, window, message, wParam, lParam);
}

static void CentreOnScreen(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    POINT origin =
        CentredOrigin(g_app.screenWidth, g_app.screenHeight, r.right - r.left, r.bottom - r.top);
    SetWindowPos(dialog, HWND_TOP, origin.x, origin.y, 0, 0, SWP_NOSIZE);
}

static void SubclassLink(HWND dialog, int id)
{
    HWND link = GetDlgItem(dialog, id);
    if (!link) return;
    g_staticProc = reinterpret_cast<WNDPROC>(
        SetWindowLongA(link, GWL_WNDPROC, reinterpret_cast<LONG>(LinkWndProc)));
}

static void CreateLinkFont(HWND dialog)
{
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA lf;
    if (!dialogFont || GetObjectA(dialogFont, sizeof(lf), &lf) != sizeof(lf)) return;
    lf.lfUnderline = TRUE;
    g_linkFont = CreateFontIndirectA(&lf);
    if (!g_linkFont) return;
    // Some static controls select their own font after WM_CTLCOLORSTATIC (Wine's do), so
    // the links also get the underlined font as their own; they never delete it.
    SendDlgItemMessageA(dialog, IDC_ABOUT_EMAIL, WM_SETFONT, reinterpret_cast<WPARAM>(g_linkFont),
                        FALSE);
    SendDlgItemMessageA(dialog, IDC_ABOUT_WEB, WM_SETFONT, reinterpret_cast<WPARAM>(g_linkFont),
                        FALSE);
}

static INT_PTR OnInitDialog(HWND dialog)
{
    g_aboutDialog = dialog;
    CentreOnScreen(dialog);
    SetForegroundWindow(dialog);
    SubclassLink(dialog, IDC_ABOUT_EMAIL);
    SubclassLink(dialog, IDC_ABOUT_WEB);
    CreateLinkFont(dialog);
    return TRUE;  // the dialog manager gives the focus to OK
}

static void OpenLink(HWND link, const char* target, bool* visited)
{
    HINSTANCE result = ShellExecuteA(NULL, "open", target, NULL, NULL, SW_SHOWNORMAL);
    // Values of 32 or less are the shell's error codes.
    if (reinterpret_cast<UINT_PTR>(result) <= 32) {
        MessageBeep(MB_OK);
        return;
    }
    *visited = true;
    InvalidateRect(link, NULL, FALSE);
}

static INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case IDOK:
    case IDCANCEL: EndDialog(dialog, id); return TRUE;
    case IDC_ABOUT_EMAIL:
    case IDC_ABOUT_WEB:
        // A double click sends STN_DBLCLK after the STN_CLICKED of its first click.
        if (HIWORD(wParam) != STN_CLICKED) return FALSE;
        if (id == IDC_ABOUT_EMAIL)
            OpenLink(reinterpret_cast<HWND>(lParam), kEmailTarget, &g_emailVisited);
        else
            OpenLink(reinterpret_cast<HWND>(lParam), kWebTarget, &g_webVisited);
        return FALSE;
    }
    return FALSE;
}

static INT_PTR OnCtlColorStatic(HWND dialog, HDC dc, HWND control)
{
    bool visited;
    if (control == GetDlgItem(dialog, IDC_ABOUT_EMAIL))
        visited = g_emailVisited;
    else if (control == GetDlgItem(dialog, IDC_ABOUT_WEB))
        visited = g_webVisited;
    else
        return FALSE;
    if (g_linkFont) SelectObject(dc, g_linkFont);
    SetTextColor(dc, visited ? kVisitedColour : kLinkColour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

static void OnDestroy()
{
    if (g_linkFont) {
        DeleteObject(g_linkFont);
        g_linkFont = NULL;
    }
    g_aboutDialog = NULL;
}

static INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_COMMAND: return OnCommand(dialog, wParam, lParam);
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(dialog, reinterpret_cast<HDC>(wParam),
                                reinterpret_cast<HWND>(lParam));
    case WM_DESTROY: OnDestroy(); return FALSE;
    }
    return FALSE;
}

void ShowAboutDialog()
{
    // The tray and the menu keep working inside the modal loop, so a second request can
    // arrive while the dialog is open: it brings that one forward instead.
    if (g_aboutShowing) {
        if (g_aboutDialog) SetForegroundWindow(g_aboutDialog);
        return;
    }
    g_aboutShowing = true;
    DialogBoxParamA(g_app.instance, MAKEINTRESOURCEA(IDD_ABOUT), g_app.mainWindow, AboutDlgProc, 0);
    g_aboutShowing = false;
}
