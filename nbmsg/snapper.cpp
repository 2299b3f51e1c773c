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
static COLORREF lastShownColor;  // the colour whose change last drew and showed the tip
static int snapperFormat;        // RgbFormat as sent, no range check
static COLORREF frameColor;      // COLOR_INFOTEXT: the swatch's frame and the text
static COLORREF fillColor;       // COLOR_INFOBK: the tip's background

static const int kTextBufferSize = 128;

static HBRUSH MakeSolidBrush(COLORREF colour)
{
    LOGBRUSH lb = {BS_SOLID, colour, 0};
    return CreateBrushIndirect(&lb);
}

// The background field with the DC's default pen: a black outline round it.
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

// What the tip shows: the colour text and the tip's layout for it at the DPI of the
// cursor's monitor, measured in a DC of the tip, whose default font every picture uses.
struct TipPicture {
    char text[kTextBufferSize];
    int length;
    LONG textWidth;
    TipLayout layout;
    RECT monitor;  // the cursor's, which the tip stays inside
};

static void LayOutTip(HDC dc, TipPicture* picture)
{
    FormatColorText(picture->text, pickedColor, snapperFormat);
    picture->length = lstrlenA(picture->text);
    SIZE extent = {0, 0};
    GetTextExtentPointA(dc, picture->text, picture->length, &extent);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    const int dpi = DpiOfMonitor(MonitorOfPoint(cursorPoint, &picture->monitor), dc);
    picture->textWidth = extent.cx;
    picture->layout = ComputeTipLayout(dpi, extent.cx, metrics.tmHeight);
}

// Right of and below the last cursor position, on its monitor.
static RECT PlaceOfTip(const TipPicture* picture)
{
    return PlaceTipBesideCursor(cursorPoint, GetSystemMetrics(SM_CXCURSOR),
                                GetSystemMetrics(SM_CYCURSOR), picture->layout.width,
                                picture->layout.height, &picture->monitor);
}

// The whole picture from the client origin, into any DC of the tip.
static void DrawTip(HDC dc, const TipPicture* picture)
{
    const TipLayout& layout = picture->layout;
    RECT background;
    SetRectFromSize(&background, 0, 0, layout.width, layout.height);
    SetBkMode(dc, TRANSPARENT);
    DrawBackground(dc, &background);

    RECT swatch;
    SetRectFromSize(&swatch, layout.margin, layout.margin, layout.swatchSize, layout.swatchSize);
    DrawSwatch(dc, &swatch);

    // In the tip's own text colour: black on the default pale field, and readable on a
    // high-contrast theme's field too.
    RECT textRect;
    SetRectFromSize(&textRect, swatch.right + layout.gap, swatch.top, picture->textWidth,
                    layout.rowHeight);
    SetTextColor(dc, frameColor);
    DrawTextA(dc, picture->text, picture->length, &textRect, DT_CENTER | DT_VCENTER);
}

// Moves and sizes the tip to place, top-most and never activated (the keyboard stays with
// the user's application), showing it there when it was hidden: one call, and none when
// nothing would change, since Wine carries out every SetWindowPos in full. A hidden tip
// shows without a redraw: it uncovers nothing, and the caller draws all of it. A shown
// one lets the system repaint what the move uncovers (with no compositor nothing else
// would), with the erase left to the paints, since the caller draws the tip over all of
// it; whether that asked for a repaint of the tip itself.
static bool PutTip(HWND window, const RECT* now, const RECT* place)
{
    const bool visible = IsWindowVisible(window) != FALSE;
    if (visible && EqualRect(now, place)) return false;
    const UINT flags = SWP_NOACTIVATE | (visible ? SWP_DEFERERASE : SWP_SHOWWINDOW | SWP_NOREDRAW);
    SetWindowPos(window, HWND_TOPMOST, place->left, place->top, RectWidth(place), RectHeight(place),
                 flags);
    return visible;
}

// A new colour: the tip put beside the cursor (shown there if it was hidden, so that it is
// never seen anywhere else) and drawn at once in a window DC, without a paint message.
static void ShowTipNow(const RECT* now)
{
    HDC dc = GetDC(snapperWindow);
    if (!dc) return;
    TipPicture picture;
    LayOutTip(dc, &picture);
    const RECT place = PlaceOfTip(&picture);
    const bool repaintAsked = PutTip(snapperWindow, now, &place);
    DrawTip(dc, &picture);
    ReleaseDC(snapperWindow, dc);
    // All of it is drawn: a paint now would draw the same again.
    if (repaintAsked) ValidateRect(snapperWindow, NULL);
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

// A repaint the system asks for (uncovered, a theme or DPI change) draws the picture for
// the colour shown. One that no longer fits where the tip stands (a new colour form or
// DPI, or the tip dragged away) first puts the tip back beside the cursor, and then draws
// all of it in this one paint.
static void OnSnapperPaint(HWND window)
{
    TipPicture picture;
    HDC measure = GetDC(window);
    const bool laidOut = measure != NULL;
    if (measure) {
        LayOutTip(measure, &picture);
        ReleaseDC(window, measure);
    }
    RECT now;
    if (laidOut && IsWindowVisible(window) && GetWindowRect(window, &now)) {
        const RECT place = PlaceOfTip(&picture);
        if (PutTip(window, &now, &place)) InvalidateRect(window, NULL, FALSE);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc && laidOut) DrawTip(dc, &picture);
    EndPaint(window, &ps);
}

static LRESULT CALLBACK SnapperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Never activated, not even hidden: activation would take the keyboard from the
        // user's program (and under Wine load COM for the input context, megabytes).
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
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
    // No CS_HREDRAW | CS_VREDRAW: the tip is sized before it is drawn, and every picture
    // covers all of it, so a new size needs no repaint of its own.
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
    if (!snapperWindow) return;
    if (!show) {
        ShowWindow(snapperWindow, SW_HIDE);
        return;
    }
    // Only while hidden, and only in its place with its picture drawn: a ShowWindow on a
    // visible window costs Wine a whole SetWindowPos, and a bare one would show the tip
    // wherever it last stood.
    RECT now;
    if (!IsWindowVisible(snapperWindow) && GetWindowRect(snapperWindow, &now)) ShowTipNow(&now);
}

// Runs for every frame at the cursor the frame read: a rectangle query and one pixel; the
// tip is placed and drawn only when the colour changed.
void UpdateSnapper(POINT cursor)
{
    if (!snapperWindow) return;
    cursorPoint = cursor;
    // Over the tip itself nothing is read, hidden or not; so it can be dragged.
    RECT own;
    if (!GetWindowRect(snapperWindow, &own) || PtInRect(&own, cursorPoint)) return;
    // No pixel (a secure desktop) changes nothing shown.
    const COLORREF colour = ReadScreenPixel(cursorPoint);
    if (colour == CLR_INVALID) return;
    pickedColor = colour;
    if (pickedColor != lastShownColor) {
        lastShownColor = pickedColor;
        ShowTipNow(&own);
    }
}
