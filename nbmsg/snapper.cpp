// The snapper window: a small top-most tip beside the cursor with a swatch of the pixel
// under it and its colour text.
#include <windows.h>

#include "../common/colortext.h"
#include "hookwindows.h"
#include "nbmsg.h"
#include "rect.h"
#include "screen.h"
#include "tiplayout.h"

// Per process; only the process that created the window (picker) ever sets them.
static HWND snapperWindow;       // never cleared
static POINT cursorPoint;        // screen coordinates, read at every update that finds a window
static COLORREF pickedColor;     // the pixel under the cursor at the last read; painted
static COLORREF lastShownColor;  // the colour whose change last repainted and showed the tip
static int snapperFormat;        // RgbFormat as sent, no range check
static COLORREF frameColor;      // COLOR_INFOTEXT: the swatch's frame and the text
static COLORREF fillColor;       // COLOR_INFOBK: the tip's background

static const int kTextBufferSize = 128;

static HBRUSH MakeSolidBrush(COLORREF colour)
{
    LOGBRUSH lb = {BS_SOLID, colour, 0};
    return CreateBrushIndirect(&lb);
}

// The background field with the paint DC's own pen: a black outline round it.
static void DrawBackground(HDC dc, const RECT* rc)
{
    HBRUSH fill = MakeSolidBrush(fillColor);
    if (!fill) return;
    HGDIOBJ previous = SelectObject(dc, fill);
    Rectangle(dc, rc->left, rc->top, rc->right, rc->bottom);
    SelectObject(dc, previous);
    DeleteObject(fill);
}

static void DrawSwatch(HDC dc, const RECT* rc)
{
    HBRUSH colour = MakeSolidBrush(pickedColor);
    if (colour) {
        FillRect(dc, rc, colour);
        DeleteObject(colour);
    }
    HBRUSH frame = MakeSolidBrush(frameColor);
    if (frame) {
        FrameRect(dc, rc, frame);
        DeleteObject(frame);
    }
}

static void OffsetByHalfCursor(POINT* pt)
{
    OffsetPointByHalf(pt, GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR));
}

// Right of and below the cursor, kept on the cursor's monitor.
static void PlaceSnapper(HWND window, const RECT* monitor, LONG width, LONG height)
{
    POINT corner = cursorPoint;
    OffsetByHalfCursor(&corner);
    RECT placed;
    SetRectFromSize(&placed, corner.x, corner.y, width, height);
    KeepRectInside(&placed, monitor);
    // Moved, sized and put on top in one call, never activated: the keyboard stays with
    // the user's application. A new width repaints the whole tip (CS_HREDRAW), and that
    // paint comes to the same rectangle.
    SetWindowPos(window, HWND_TOPMOST, placed.left, placed.top, RectWidth(&placed),
                 RectHeight(&placed), SWP_NOACTIVATE);
}

static void PaintSnapper(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);

    char text[kTextBufferSize];
    FormatColorText(text, pickedColor, snapperFormat);
    const int length = lstrlenA(text);
    SIZE extent = {0, 0};
    GetTextExtentPointA(dc, text, length, &extent);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);

    // The tip belongs on the monitor of the cursor, and takes that monitor's DPI.
    RECT monitor;
    const int dpi = DpiOfMonitor(MonitorOfPoint(cursorPoint, &monitor), dc);
    const TipLayout layout = ComputeTipLayout(dpi, extent.cx, metrics.tmHeight);

    // Drawn at the new size even while the window still has its old one: the excess is
    // clipped until the move below resizes it.
    RECT background;
    SetRectFromSize(&background, client.left, client.top, layout.width, layout.height);
    SetBkMode(dc, TRANSPARENT);
    DrawBackground(dc, &background);

    RECT swatch;
    SetRectFromSize(&swatch, background.left + layout.margin, background.top + layout.margin,
                    layout.swatchSize, layout.swatchSize);
    DrawSwatch(dc, &swatch);

    // In the tip's own text colour: black on the default pale field, and readable on a
    // high-contrast theme's field too.
    RECT textRect;
    SetRectFromSize(&textRect, swatch.right + layout.gap, swatch.top, extent.cx, layout.rowHeight);
    SetTextColor(dc, frameColor);
    DrawTextA(dc, text, length, &textRect, DT_CENTER | DT_VCENTER);

    PlaceSnapper(window, &monitor, RectWidth(&background), RectHeight(&background));
}

static void ReadTipColours()
{
    frameColor = GetSysColor(COLOR_INFOTEXT);
    fillColor = GetSysColor(COLOR_INFOBK);
}

// A theme change (high contrast on or off) repaints the tip in the new colours.
static void OnSnapperColoursChanged(HWND window)
{
    ReadTipColours();
    InvalidateRect(window, NULL, TRUE);
}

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
    HDC dc = BeginPaint(window, &ps);
    if (dc) PaintSnapper(window, dc);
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
    case WM_SYSCOLORCHANGE: OnSnapperColoursChanged(window); return 0;
    case WM_DISPLAYCHANGE: ForgetMonitors(); return 0;
    case WM_DPICHANGED:
        // The paint sizes and places the tip for its monitor's DPI; the suggested
        // rectangle would put it elsewhere.
        InvalidateRect(window, NULL, TRUE);
        return 0;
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
    ReadTipColours();
    ShowSnapper(show);
    return TRUE;
}

void ShowSnapper(BOOL show)
{
    // Shown without activation, so the focus never leaves the application being examined.
    if (snapperWindow) ShowWindow(snapperWindow, show ? SW_SHOWNA : SW_HIDE);
}

// Runs for every message picker's thread retrieves: a cursor query, a rectangle query and
// one pixel, and a repaint (which also moves the tip) only when the colour changed.
void UpdateSnapper()
{
    if (!snapperWindow) return;
    // No position (a locked or disconnected session) and no pixel change nothing shown.
    POINT cursor;
    if (!GetCursorPos(&cursor)) return;
    cursorPoint = cursor;
    // Over the tip itself nothing is read, hidden or not; so it can be dragged.
    RECT own;
    if (!GetWindowRect(snapperWindow, &own) || PtInRect(&own, cursorPoint)) return;
    const COLORREF colour = ReadScreenPixel(cursorPoint);
    if (colour == CLR_INVALID) return;
    pickedColor = colour;
    if (pickedColor != lastShownColor) {
        lastShownColor = pickedColor;
        InvalidateRect(snapperWindow, NULL, TRUE);
        ShowSnapper(TRUE);
    }
}
