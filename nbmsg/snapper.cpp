// The snapper window: a small top-most tip beside the cursor with a swatch of the pixel
// under it and its colour text.
#include <windows.h>

#include "../common/colortext.h"
#include "hookwindows.h"
#include "inactive.h"
#include "nbmsg.h"
#include "rect.h"
#include "screen.h"
#include "tiplayout.h"
#include "topmost.h"

// Per process; only the process that created the window (picker) ever sets them.
static HWND snapperWindow;       // never cleared
static POINT cursorPoint;        // screen coordinates, read at every update that finds a window
static COLORREF pickedColor;     // the pixel under the cursor at the last read; painted
static COLORREF lastShownColor;  // the colour whose change last drew and showed the tip
static int snapperFormat;        // RgbFormat as sent, no range check
static COLORREF frameColor;      // COLOR_INFOTEXT: the swatch's frame and the text
static COLORREF fillColor;       // COLOR_INFOBK: the tip's background
static HFONT tipFont;            // the system font made for tipFontDpi; null until needed
static int tipFontDpi;
// The theme's brushes, kept from draw to draw and made again after a theme change; null
// until the first draw, or when they could not be made.
static HBRUSH frameBrush;  // in frameColor
static HBRUSH fillBrush;   // in fillColor

static const int kTextBufferSize = 128;

static HBRUSH MakeSolidBrush(COLORREF colour)
{
    LOGBRUSH lb = {BS_SOLID, colour, 0};
    return CreateBrushIndirect(&lb);
}

// The kept brush in colour, made at its first use; NULL when it cannot be made (a full GDI
// handle table), and then tried again at the next draw.
static HBRUSH KeptBrush(HBRUSH* kept, COLORREF colour)
{
    if (!*kept) *kept = MakeSolidBrush(colour);
    return *kept;
}

static void DropBrush(HBRUSH* kept)
{
    if (*kept) DeleteObject(*kept);
    *kept = NULL;
}

// The background field with the DC's default pen: a black outline round it.
static void DrawBackground(HDC dc, const RECT* rc)
{
    HBRUSH fill = KeptBrush(&fillBrush, fillColor);
    if (!fill) return;
    HGDIOBJ previous = SelectObject(dc, fill);
    Rectangle(dc, rc->left, rc->top, rc->right, rc->bottom);
    SelectObject(dc, previous);
}

static void DrawSwatch(HDC dc, const RECT* rc)
{
    // The colour changes with the pixel: the stock DC brush set to it, no brush made.
    SetDCBrushColor(dc, pickedColor);
    FillRect(dc, rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    HBRUSH frame = KeptBrush(&frameBrush, frameColor);
    if (frame) FrameRect(dc, rc, frame);
}

// The tip's font on a monitor of dpi: at the system DPI the DC's own, the system font
// (NULL: nothing to select); elsewhere the same face with its lengths scaled to that DPI,
// made once and kept until another DPI needs another. NULL also when it cannot be made.
static HFONT TipFontFor(int dpi, int systemDpi)
{
    if (dpi == systemDpi) return NULL;
    if (tipFont && tipFontDpi == dpi) return tipFont;
    LOGFONTA lf;
    if (!GetObjectA(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf)) return NULL;
    lf.lfHeight = ScaleFontLength(lf.lfHeight, dpi, systemDpi);
    lf.lfWidth = ScaleFontLength(lf.lfWidth, dpi, systemDpi);
    HFONT made = CreateFontIndirectA(&lf);
    if (!made) return NULL;
    // Selected in no DC: every DC of the tip is released within the routine that took it.
    if (tipFont) DeleteObject(tipFont);
    tipFont = made;
    tipFontDpi = dpi;
    return tipFont;
}

// What the tip shows: the colour text and the tip's layout for it at the DPI of the
// cursor's monitor, in the font for that DPI.
struct TipPicture {
    char text[kTextBufferSize];
    int length;
    LONG textWidth;
    TipLayout layout;
    RECT monitor;  // the cursor's, which the tip stays inside
    HFONT font;    // NULL: the DC's own
};

static void LayOutTip(HDC dc, TipPicture* picture)
{
    const int dpi = DpiOfMonitor(MonitorOfPoint(cursorPoint, &picture->monitor), dc);
    picture->font = TipFontFor(dpi, GetDeviceCaps(dc, LOGPIXELSY));
    HGDIOBJ previous = picture->font ? SelectObject(dc, picture->font) : NULL;
    FormatColorText(picture->text, pickedColor, snapperFormat);
    picture->length = lstrlenA(picture->text);
    SIZE extent = {0, 0};
    GetTextExtentPointA(dc, picture->text, picture->length, &extent);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    if (previous) SelectObject(dc, previous);
    picture->textWidth = extent.cx;
    picture->layout = ComputeTipLayout(dpi, extent.cx, metrics.tmHeight);
}

// Laid out in a DC of the tip taken for the measuring alone.
static bool MeasureTip(HWND window, TipPicture* picture)
{
    HDC dc = GetDC(window);
    if (!dc) return false;
    LayOutTip(dc, picture);
    ReleaseDC(window, dc);
    return true;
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
    HGDIOBJ previous = picture->font ? SelectObject(dc, picture->font) : NULL;
    DrawTextA(dc, picture->text, picture->length, &textRect, DT_CENTER | DT_VCENTER);
    if (previous) SelectObject(dc, previous);
}

// Moves and sizes the tip to place above every other top-most window, never activated
// (the keyboard stays with the user's application), showing it there when it was hidden:
// one call, and none when the tip already stands there uncovered, since Wine carries out
// every SetWindowPos in full. A hidden tip shows without a redraw: it uncovers nothing,
// and the caller draws all of it. A shown one lets the system repaint what the move
// uncovers of the windows below (with no compositor nothing else would); SWP_DEFERERASE
// leaves their erasing to their own paints rather than to a round of WM_SYNCPAINT within
// this call. Gives whether the call asked for a repaint of the tip itself.
static bool PutTip(HWND window, const RECT* now, const RECT* place)
{
    const bool visible = IsWindowVisible(window) != FALSE;
    if (visible && EqualRect(now, place) && !MustRaiseTopMost(window, place)) return false;
    const UINT flags = SWP_NOACTIVATE | (visible ? SWP_DEFERERASE : SWP_SHOWWINDOW | SWP_NOREDRAW);
    SetWindowPos(window, HWND_TOPMOST, place->left, place->top, RectWidth(place), RectHeight(place),
                 flags);
    return visible;
}

// A new colour: the tip put beside the cursor (shown there if it was hidden, so that it is
// never seen anywhere else) and drawn at once in a window DC, without a paint message.
// That DC is taken once the tip stands where it is drawn: one taken while the tip was
// hidden, or before it was resized, may clip the drawing away.
static void ShowTipNow(const RECT* now)
{
    TipPicture picture;
    if (!MeasureTip(snapperWindow, &picture)) return;
    const RECT place = PlaceOfTip(&picture);
    const bool repaintAsked = PutTip(snapperWindow, now, &place);
    HDC dc = GetDC(snapperWindow);
    if (!dc) {
        // Shown, perhaps, but not drawn: a paint draws it.
        InvalidateRect(snapperWindow, NULL, FALSE);
        return;
    }
    DrawTip(dc, &picture);
    ReleaseDC(snapperWindow, dc);
    // All of it is drawn: a paint now would draw the same again.
    if (repaintAsked) ValidateRect(snapperWindow, NULL);
}

// The theme's colours, read at creation and at a theme change; their brushes are made
// again at the next draw.
static void ReadTipColours()
{
    frameColor = GetSysColor(COLOR_INFOTEXT);
    fillColor = GetSysColor(COLOR_INFOBK);
    DropBrush(&frameBrush);
    DropBrush(&fillBrush);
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
    const bool laidOut = MeasureTip(window, &picture);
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

// Never activated, not even hidden, neither when it is pressed or dragged nor when the
// foreground window goes away.
static void OnSnapperCreate(HWND window)
{
    KeepInactive(window);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

static void OnSnapperDestroy()
{
    if (tipFont) DeleteObject(tipFont);
    tipFont = NULL;
    DropBrush(&frameBrush);
    DropBrush(&fillBrush);
    PostQuitMessage(0);
}

// The whole tip drags like a caption, but the system's own caption press activates the
// window first (and under Wine moves nothing if that is refused): the move starts here.
// Under Wine the move leaves no window in the foreground; the user's window gets the
// keyboard back.
static void OnSnapperPressed(HWND window, WPARAM hit, LPARAM at)
{
    if (hit != HTCAPTION) {
        DefWindowProcA(window, WM_NCLBUTTONDOWN, hit, at);
        return;
    }
    HWND user = GetForegroundWindow();
    DefWindowProcA(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, at);
    if (user && !GetForegroundWindow() && IsWindow(user)) SetForegroundWindow(user);
}

static LRESULT CALLBACK SnapperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: OnSnapperCreate(window); return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCLBUTTONDOWN: OnSnapperPressed(window, wParam, lParam); return 0;
    case WM_DESTROY: OnSnapperDestroy(); return 0;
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

// Made hidden: only the update shows it, in its place with its picture drawn; a bare show
// would put it up wherever it last stood.
BOOL CreateSnapperWindow(HINSTANCE instance)
{
    RegisterSnapperClass(instance);
    // Made whatever the desktop holds: a picker that is ending may still show its own.
    snapperWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, SNAPPER_CLASS, SNAPPER_TITLE,
                                    WS_POPUP, 0, 0, 120, 20, NULL, NULL, instance, NULL);
    if (!snapperWindow) return FALSE;
    ReadTipColours();
    return TRUE;
}

void HideSnapper()
{
    if (snapperWindow) ShowWindow(snapperWindow, SW_HIDE);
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
