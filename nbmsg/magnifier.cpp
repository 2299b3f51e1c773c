// The magnifier window: an enlarged view round the cursor, swatch, RGB and HLS texts,
// coordinates, zoom factor and key help, kept in a desktop corner away from the cursor.
#include <windows.h>

#include "dialogtemplate.h"
#include "hlstext.h"
#include "hookwindows.h"
#include "inactive.h"
#include "nbmsg.h"
#include "placement.h"
#include "rect.h"
#include "resource.h"
#include "screen.h"
#include "topmost.h"
#include "zoomview.h"

// Per process; only the process that created the window (picker) ever sets them, so in
// every other process the handles stay null and every operation does nothing.
static HWND magnifierWindow;
static HWND swatchControl;  // IDC_MAG_SWATCH
static HWND rgbControl;     // IDC_MAG_RGB
static HWND xyControl;      // IDC_MAG_XY
static HWND hlsControl;     // IDC_MAG_HLS
static HWND viewControl;    // IDC_MAG_VIEW
static WNDPROC swatchProc;  // the controls' own procedures, called before drawing over them
static WNDPROC viewProc;
static COLORREF frameColor;      // COLOR_INFOTEXT: the swatch's frame
static int zoomFactor = 2;       // always kZoomMin..kZoomMax
static int colorFormat;          // RgbFormat as sent, no range check
static int showCursor;           // non-zero draws the cursor image instead of the crosshair
static POINT cursorPos;          // last cursor position read
static COLORREF currentColor;    // pixel under the cursor
static COLORREF lastShownColor;  // black at start: a black first pixel is no change
static char shownXY[32];         // the coordinates text last set, so an unchanged one is not set
static int placedFor = -1;       // the cursor's monitor at the last placement

// A memory DC with a bitmap of its own selected, kept from frame to frame: under Wine each
// bitmap made or selected looks up the display devices (wineserver requests), so a frame
// that made its own paid for that every time. Remade when the size it must have changes
// (the zoom, or the view's client size, which a DPI change changes too), dropped when the
// display changes (its depth may have) and when the window goes.
struct KeptBitmap {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ stock;  // the DC's own one-pixel bitmap, put back before the bitmap is freed
    LONG width, height;
};
static KeptBitmap viewBitmap;    // the view's client size: the frame composed off screen
static KeptBitmap sourceBitmap;  // the source rectangle's size: the screen copied 1:1
static HBRUSH frameBrush;        // in frameColor; null until drawn, or when it could not be made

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

static void DropFrameBrush()
{
    if (frameBrush) DeleteObject(frameBrush);
    frameBrush = NULL;
}

// The theme's colour is read at creation and at a theme change; its brush is made again
// at the next draw.
static void ReadFrameColour()
{
    frameColor = GetSysColor(COLOR_INFOTEXT);
    DropFrameBrush();
}

static void DropBitmap(KeptBitmap* kept)
{
    if (kept->dc) {
        if (kept->stock) SelectObject(kept->dc, kept->stock);
        DeleteDC(kept->dc);
    }
    if (kept->bitmap) DeleteObject(kept->bitmap);
    *kept = KeptBitmap();
}

static void DropFrameBitmaps()
{
    DropBitmap(&viewBitmap);
    DropBitmap(&sourceBitmap);
}

// The memory DC of kept holding a bitmap of width x height like the DC like, made or
// remade when it has another size; NULL when it cannot be made (a full GDI handle table),
// in which case nothing of it is kept and the next frame tries again.
static HDC KeptBitmapDc(KeptBitmap* kept, HDC like, LONG width, LONG height)
{
    if (kept->dc && kept->width == width && kept->height == height) return kept->dc;
    DropBitmap(kept);
    HDC dc = CreateCompatibleDC(like);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(like, width, height) : NULL;
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        return NULL;
    }
    kept->dc = dc;
    kept->bitmap = bitmap;
    kept->stock = SelectObject(dc, bitmap);
    kept->width = width;
    kept->height = height;
    // Whole pixels for the view's stretch; set once, the DC keeps it.
    SetStretchBltMode(dc, COLORONCOLOR);
    return dc;
}

// A display change may bring another depth: the bitmaps are made again at the next frame.
static void OnMagnifierDisplayChange()
{
    ForgetMonitors();
    DropFrameBitmaps();
}

static void OnMagnifierDestroy()
{
    DropFrameBitmaps();
    DropFrameBrush();
    PostQuitMessage(0);
}

static void OnMagnifierColoursChanged()
{
    ReadFrameColour();
    if (swatchControl) InvalidateRect(swatchControl, NULL, TRUE);
}

// The dialog itself draws nothing; the swatch and the view draw themselves (below).
static void OnMagnifierPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

static INT_PTR CALLBACK MagnifierDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // No focus for a control: the dialog is hidden, and focus would activate it.
    case WM_INITDIALOG: return FALSE;
    case WM_COMMAND: OnMagnifierCommand(wParam, lParam); return 0;
    case WM_PAINT: OnMagnifierPaint(window); return 0;
    case WM_SYSCOLORCHANGE: OnMagnifierColoursChanged(); return 0;
    case WM_DISPLAYCHANGE: OnMagnifierDisplayChange(); return 0;
    case WM_MOUSEACTIVATE: SetWindowLongPtrA(window, DWLP_MSGRESULT, MA_NOACTIVATE); return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: OnMagnifierDestroy(); return 0;
    }
    return 0;
}

static void FindControls(HWND dialog)
{
    swatchControl = GetDlgItem(dialog, IDC_MAG_SWATCH);
    rgbControl = GetDlgItem(dialog, IDC_MAG_RGB);
    xyControl = GetDlgItem(dialog, IDC_MAG_XY);
    hlsControl = GetDlgItem(dialog, IDC_MAG_HLS);
    viewControl = GetDlgItem(dialog, IDC_MAG_VIEW);
}

static void SubclassControls();

// The template is WS_VISIBLE and DS_SETFOREGROUND: made from it as it stands, the dialog
// would be shown and brought to the foreground at once, taking the focus from the user's
// program for a moment (and, under Wine, loading COM for the input context, megabytes and
// tens of milliseconds at every start). It is made from a copy without WS_VISIBLE instead.
static HWND CreateHiddenDialog(HINSTANCE instance)
{
    // A template is read in DWORD steps, so its copy is DWORD-aligned.
    DWORD copy[kDialogTemplateMax / sizeof(DWORD)];
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(IDD_MAGNIFIER), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(instance, found) : NULL;
    const void* bytes = loaded ? LockResource(loaded) : NULL;
    const DWORD size = found ? SizeofResource(instance, found) : 0;
    if (!bytes ||
        !CopyHiddenTemplate(reinterpret_cast<unsigned char*>(copy), sizeof(copy), bytes, size))
        return NULL;
    HWND dialog = CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(copy),
                                             NULL, MagnifierDlgProc, 0);
    // Nor is it ever activated later: not when the foreground window goes away, nor when
    // it is clicked.
    KeepInactive(dialog);
    return dialog;
}

int CreateMagnifier(HINSTANCE instance, int show)
{
    // Made whatever the desktop holds: a picker that is ending may still show its own.
    magnifierWindow = CreateHiddenDialog(instance);
    if (!magnifierWindow) return 0;
    SetWindowTextA(magnifierWindow, MAGNIFIER_TITLE);
    FindControls(magnifierWindow);
    SubclassControls();
    ReadFrameColour();
    if (show) ShowWindow(magnifierWindow, SW_SHOW);
    SetZoomLabel(zoomFactor);
    return 1;
}

void ShowMagnifierWindow(int show)
{
    // Shown without activation, like the update's SetWindowPos.
    if (magnifierWindow) ShowWindow(magnifierWindow, show ? SW_SHOWNA : SW_HIDE);
}

// The swatch in the last displayed colour, into a device context of the swatch control.
static void DrawSwatch(HDC dc)
{
    RECT client;
    GetClientRect(swatchControl, &client);
    RECT fill = client;
    InflateRect(&fill, -2, -2);
    // The colour changes with the pixel: the stock DC brush set to it, no brush made.
    SetDCBrushColor(dc, lastShownColor);
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    // A one-pixel frame round the whole client; the ring between frame and fill stays.
    if (!frameBrush) frameBrush = CreateSolidBrush(frameColor);
    if (frameBrush) FrameRect(dc, &client, frameBrush);
}

static void PaintSwatch()
{
    if (!swatchControl) return;
    HDC dc = GetDC(swatchControl);
    if (!dc) return;
    DrawSwatch(dc);
    ReleaseDC(swatchControl, dc);
}

// The real cursor at its natural size with its hot spot on the marker.
static void DrawCursorMarker(HDC dc, LONG x, LONG y)
{
    CURSORINFO info = {sizeof(info)};
    if (!GetCursorInfo(&info)) return;
    ICONINFO icon = {};  // a failed read leaves the hot spot at (0, 0)
    GetIconInfo(info.hCursor, &icon);
    DrawIcon(dc, x - static_cast<int>(icon.xHotspot), y - static_cast<int>(icon.yHotspot),
             info.hCursor);
    // GetIconInfo hands over copies of both bitmaps.
    if (icon.hbmMask) DeleteObject(icon.hbmMask);
    if (icon.hbmColor) DeleteObject(icon.hbmColor);
}

// A crosshair in the memory DC's default pen (black, one pixel); LineTo leaves out the
// end point, which lies outside the bitmap anyway.
static void DrawCrosshair(HDC dc, LONG width, LONG height, LONG x, LONG y)
{
    MoveToEx(dc, 0, y, NULL);
    LineTo(dc, width, y);
    MoveToEx(dc, x, 0, NULL);
    LineTo(dc, x, height);
}

// One read of the screen a frame: the source rectangle copied 1:1 into a bitmap of its
// own, the pixel under the cursor taken from that copy, the view stretched from it. The
// pixel is CLR_INVALID when the copy does not hold it (the cursor in a gap between
// monitors) or the screen could not be read.
static COLORREF ComposeFrame(HDC viewDc, HDC frameDc, const ZoomView& view, POINT cursor,
                             bool onMonitor, LONG width, LONG height)
{
    // Taken for each frame, as ReadScreenPixel does.
    HDC screen = GetDC(NULL);
    if (!screen) return CLR_INVALID;
    COLORREF colour = CLR_INVALID;
    HDC sourceDc = KeptBitmapDc(&sourceBitmap, viewDc, view.srcW, view.srcH);
    if (sourceDc) {
        BitBlt(sourceDc, 0, 0, view.srcW, view.srcH, screen, view.srcX, view.srcY, SRCCOPY);
        if (onMonitor && ZoomSourceHolds(view, cursor))
            colour = GetPixel(sourceDc, cursor.x - view.srcX, cursor.y - view.srcY);
        StretchBlt(frameDc, 0, 0, width, height, sourceDc, 0, 0, view.srcW, view.srcH, SRCCOPY);
    } else {
        // No room for the copy (a full GDI handle table): the view straight from the
        // screen, as one stretch, and the pixel read on its own.
        StretchBlt(frameDc, 0, 0, width, height, screen, view.srcX, view.srcY, view.srcW, view.srcH,
                   SRCCOPY);
        if (onMonitor) colour = GetPixel(screen, cursor.x, cursor.y);
    }
    ReleaseDC(NULL, screen);
    return colour;
}

// Picture and marker are composed in a memory bitmap and shown with one blit, so the
// view never flickers between them. Gives the pixel under the cursor, CLR_INVALID when
// none could be read.
static COLORREF RenderZoomView(const RECT* monitor)
{
    // The position the frame read: one cursor query a frame (each is a round trip to the
    // display), and marker and coordinates text always agree.
    const POINT cursor = cursorPos;
    if (!viewControl) return ReadScreenPixel(cursor);
    // Off the nearest monitor means off every monitor.
    const bool onMonitor = PtInRect(monitor, cursor) != 0;
    RECT client;
    GetClientRect(viewControl, &client);
    const LONG width = RectWidth(&client);
    const LONG height = RectHeight(&client);
    const ZoomView view = ComputeZoomViewOn(width, height, zoomFactor, monitor, cursor);

    HDC viewDc = GetDC(viewControl);
    if (!viewDc) return ReadScreenPixel(cursor);
    COLORREF colour = CLR_INVALID;
    // Without it (a full GDI handle table) the frame is skipped rather than blitting the
    // memory DC's one-pixel stock bitmap over the view.
    HDC memoryDc = KeptBitmapDc(&viewBitmap, viewDc, width, height);
    if (memoryDc) {
        colour = ComposeFrame(viewDc, memoryDc, view, cursor, onMonitor, width, height);
        if (showCursor)
            DrawCursorMarker(memoryDc, view.markerX, view.markerY);
        else
            DrawCrosshair(memoryDc, width, height, view.markerX, view.markerY);
        BitBlt(viewDc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
    } else {
        colour = ReadScreenPixel(cursor);
    }
    ReleaseDC(viewControl, viewDc);
    return colour;
}

// Whatever repaints a control (showing the window, uncovering it, a theme or DPI
// change) would leave the swatch blank and the view black until the next change: each
// draws itself again over the control's own painting.
static LRESULT CALLBACK SwatchWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallWindowProcA(swatchProc, control, message, wParam, lParam);
    if (message == WM_PAINT) PaintSwatch();
    return result;
}

static LRESULT CALLBACK ViewWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallWindowProcA(viewProc, control, message, wParam, lParam);
    if (message == WM_PAINT) {
        RECT monitor;
        MonitorOfPoint(cursorPos, &monitor);
        RenderZoomView(&monitor);
    }
    return result;
}

static WNDPROC Subclass(HWND control, WNDPROC proc)
{
    if (!control) return NULL;
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

static void SubclassControls()
{
    swatchProc = Subclass(swatchControl, SwatchWndProc);
    if (!swatchProc) swatchControl = NULL;
    viewProc = Subclass(viewControl, ViewWndProc);
    if (!viewProc) viewControl = NULL;
}

// Into the corner of the cursor's monitor: by the corner rule when the cursor has come
// near the window, and at once when the window is on another monitor than the cursor.
// Shown there top-most without activation, and kept above every other top-most window;
// a window that already stands there shown and uncovered is left as it is, since Wine
// carries out every SetWindowPos in full.
static void PlaceOnCursorMonitor(int cursorMonitor, const RECT* monitor)
{
    RECT window;
    GetWindowRect(magnifierWindow, &window);
    const LONG width = RectWidth(&window);
    const LONG height = RectHeight(&window);
    const POINT centre = {window.left + width / 2, window.top + height / 2};
    RECT place = window;
    RECT windowMonitor;
    if (MonitorOfPoint(centre, &windowMonitor) != cursorMonitor)
        MoveToCorner(&place, monitor, cursorPos);
    else
        PlaceMagnifier(&place, monitor, cursorPos);
    placedFor = cursorMonitor;
    if (IsWindowVisible(magnifierWindow) && EqualRect(&place, &window) &&
        !MustRaiseTopMost(magnifierWindow, &place))
        return;
    SetWindowPos(magnifierWindow, HWND_TOPMOST, place.left, place.top, width, height,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Swatch and colour texts, then the corner, at every change.
static void ShowColourChange(char* text, int cursorMonitor, const RECT* monitor)
{
    lastShownColor = currentColor;
    PaintSwatch();
    FormatColorText(text, currentColor, colorFormat, FALSE);
    SetWindowTextA(rgbControl, text);
    FormatColorText(text, currentColor, colorFormat, TRUE);
    SetWindowTextA(hlsControl, text);
    PlaceOnCursorMonitor(cursorMonitor, monitor);
}

// Runs for every frame at the cursor the frame read.
void UpdateMagnifier(POINT cursor)
{
    if (!magnifierWindow) return;
    cursorPos = cursor;

    char text[128];
    wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursorPos.x), static_cast<int>(cursorPos.y));
    // Setting a static's text repaints it; most frames have the cursor where it was.
    if (lstrcmpA(text, shownXY) != 0) {
        SetWindowTextA(xyControl, text);
        lstrcpynA(shownXY, text, sizeof(shownXY));
    }
    RECT monitor;
    const int cursorMonitor = MonitorOfPoint(cursorPos, &monitor);
    const COLORREF colour = RenderZoomView(&monitor);
    // A pixel that could not be read is no colour: swatch, texts and place stay.
    if (colour == CLR_INVALID) return;
    currentColor = colour;
    if (currentColor != lastShownColor)
        ShowColourChange(text, cursorMonitor, &monitor);
    else if (cursorMonitor != placedFor && IsWindowVisible(magnifierWindow))
        // Onto another monitor over one colour: the window follows to that monitor.
        PlaceOnCursorMonitor(cursorMonitor, &monitor);
}
