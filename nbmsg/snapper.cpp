// The snapper window: a small top-most tip beside the cursor with a swatch of the pixel
// under it and its colour text.
#include <windows.h>

#include "hookwindows.h"
#include "nbmsg.h"

// Per process; only the process that created the window (picker) ever sets it.
static HWND snapperWindow;
static int snapperFormat;  // RgbFormat as sent, no range check
static COLORREF frameColor;
static COLORREF fillColor;

static void OnSnapperCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case CMD_SNAPPER_FORMAT: snapperFormat = static_cast<int>(lParam); break;
    case CMD_SNAPPER_HIDE: ShowWindow(window, SW_HIDE); break;
    }
}

static void OnSnapperPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

static LRESULT CALLBACK SnapperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: OnSnapperPaint(window); return 0;
    case WM_NCHITTEST: return HTCAPTION;  // the whole tip drags like a caption
    case WM_COMMAND: OnSnapperCommand(window, wParam, lParam); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static void RegisterSnapperClass(HINSTANCE instance)
{
    WNDCLASSEXA wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SnapperWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = SNAPPER_CLASS;
    RegisterClassExA(&wc);
}

BOOL CreateSnapperWindow(HINSTANCE instance, BOOL show)
{
    RegisterSnapperClass(instance);
    // One snapper on the desktop: every process the hook maps us into finds picker's.
    if (FindWindowA(SNAPPER_CLASS, NULL)) return FALSE;
    snapperWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, SNAPPER_CLASS, SNAPPER_TITLE,
                                    WS_POPUP, 0, 0, 120, 20, NULL, NULL, instance, NULL);
    if (!snapperWindow) return FALSE;
    frameColor = GetSysColor(COLOR_INFOTEXT);
    fillColor = GetSysColor(COLOR_INFOBK);
    ShowSnapper(show);
    return TRUE;
}

void ShowSnapper(BOOL show)
{
    if (snapperWindow) ShowWindow(snapperWindow, show ? SW_SHOW : SW_HIDE);
}

void UpdateSnapper()
{
}
