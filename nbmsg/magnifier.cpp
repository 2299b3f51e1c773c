// The magnifier window: an enlarged view round the cursor, swatch, RGB and HLS texts,
// coordinates, zoom factor and key help, kept in a desktop corner away from the cursor.
#include <windows.h>

#include "hookwindows.h"
#include "nbmsg.h"
#include "resource.h"
#include "zoomview.h"

// Per process; only the process that created the window (picker) ever sets them.
static HWND magnifierWindow;
static int zoomFactor = 2;  // always kZoomMin..kZoomMax
static int colorFormat;     // RgbFormat as sent, no range check
static int showCursor;

static void SetZoomLabel(int zoom)
{
    char label[16];
    wsprintfA(label, "1:%d", zoom);
    if (magnifierWindow) SetDlgItemTextA(magnifierWindow, IDC_MAG_ZOOM, label);
}

static void OnMagnifierCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case CMD_MAGNIFIER_FORMAT: colorFormat = static_cast<int>(lParam); break;
    case CMD_MAGNIFIER_SHOW_CURSOR: showCursor = static_cast<int>(lParam); break;
    case CMD_MAGNIFIER_ZOOM:
        zoomFactor = ClampZoom(static_cast<int>(lParam));
        SetZoomLabel(zoomFactor);
        break;
    }
}

static void OnMagnifierPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

static INT_PTR CALLBACK MagnifierDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: OnMagnifierCommand(wParam, lParam); return 0;
    case WM_PAINT: OnMagnifierPaint(window); return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return 0;
}

int CreateMagnifier(HINSTANCE instance, int show)
{
    if (FindWindowA(NULL, MAGNIFIER_TITLE)) return 0;
    magnifierWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAGNIFIER), NULL,
                                         MagnifierDlgProc, 0);
    if (!magnifierWindow) return 0;
    SetWindowTextA(magnifierWindow, MAGNIFIER_TITLE);
    ShowWindow(magnifierWindow, show ? SW_SHOW : SW_HIDE);
    SetZoomLabel(zoomFactor);
    return 1;
}

void ShowMagnifierWindow(int show)
{
    if (magnifierWindow) ShowWindow(magnifierWindow, show ? SW_SHOW : SW_HIDE);
}

void UpdateMagnifier()
{
}
