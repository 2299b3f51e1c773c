// The magnifier window: an enlarged view round the cursor, swatch, RGB and HLS texts,
// coordinates, zoom factor and key help, kept in a desktop corner away from the cursor.
#include <windows.h>

#include "colortext.h"
#include "hookwindows.h"
#include "nbmsg.h"
#include "placement.h"
#include "rect.h"
#include "resource.h"
#include "zoomview.h"

// Per process; only the process that created the window (picker) ever sets them, so in
// every other process the handles stay null and every operation does nothing.
static HWND magnifierWindow;
static HWND swatchControl; // IDC_MAG_SWATCH
static HWND rgbControl;    // IDC_MAG_RGB
static HWND xyControl;     // IDC_MAG_XY
static HWND hlsControl;    // IDC_MAG_HLS
static HWND viewControl;   // IDC_MAG_VIEW
static int screenWidth;    // read once at creation, not again after a display mode change
static int screenHeight;
static COLORREF frameColor;     // COLOR_INFOTEXT at creation: the swatch's frame
static int zoomFactor = 2;      // always kZoomMin..kZoomMax
static int colorFormat;         // RgbFormat as sent, no range check
static int showCursor;          // non-zero draws the cursor image instead of the crosshair
static POINT cursorPos;         // last cursor position read
static COLORREF currentColor;   // pixel under the cursor
static COLORREF lastShownColor; // black at start: a black first pixel is no change
static char shownXY[32];        // the coordinates text last set, so an unchanged one is not set

static void SetZoomLabel(int zoom)
{
    char label[16];
    wsprintfA(label, "1:%d", zoom);
    if (magnifierWindow) SetDlgItemTextA(magnifierWindow, IDC_MAG_ZOOM, label);
}

static void OnMagnifierCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case CMD_MAGNIFIER_FORMAT:
        colorFormat = static_cast<int>(lParam);
        break;
    case CMD_MAGNIFIER_SHOW_CURSOR:
        showCursor = static_cast<int>(lParam);
        break;
    case CMD_MAGNIFIER_ZOOM:
        zoomFactor = ClampZoom(static_cast<int>(lParam));
        SetZoomLabel(zoomFactor);
        break;
    }
}

// The swatch and the view are drawn by the update alone; the controls paint themselves.
static void OnMagnifierPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

static INT_PTR CALLBACK MagnifierDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        OnMagnifierCommand(wParam, lParam);
        return 0;
    case WM_PAINT:
        OnMagnifierPaint(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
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

static void ReadScreenSize()
{
    HDC screen = GetDC(NULL);
    screenWidth = GetDeviceCaps(screen, HORZRES);
    screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(NULL, screen);
}

int CreateMagnifier(HINSTANCE instance, int show)
{
    // One magnifier on the desktop: every process the hook maps us into finds picker's.
    if (FindWindowA(NULL, MAGNIFIER_TITLE)) return 0;
    magnifierWindow =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAGNIFIER), NULL, MagnifierDlgProc, 0);
    if (!magnifierWindow) return 0;
    SetWindowTextA(magnifierWindow, MAGNIFIER_TITLE);
    FindControls(magnifierWindow);
    ReadScreenSize();
    frameColor = GetSysColor(COLOR_INFOTEXT);
    // The template is WS_VISIBLE, so the dialog manager has shown it already.
    ShowWindow(magnifierWindow, show ? SW_SHOW : SW_HIDE);
    SetZoomLabel(zoomFactor);
    return 1;
}

void ShowMagnifierWindow(int show)
{
    // Shown without activation, like the update's SetWindowPos.
    if (magnifierWindow) ShowWindow(magnifierWindow, show ? SW_SHOWNA : SW_HIDE);
}

static void PaintSwatch()
{
    if (!swatchControl) return;
    HDC dc = GetDC(swatchControl);
    if (!dc) return;
    RECT client;
    GetClientRect(swatchControl, &client);
    RECT fill = client;
    InflateRect(&fill, -2, -2);
    HBRUSH fillBrush = CreateSolidBrush(currentColor);
    if (fillBrush) {
        FillRect(dc, &fill, fillBrush);
        DeleteObject(fillBrush);
    }
    // A one-pixel frame round the whole client; the ring between frame and fill stays.
    HBRUSH frameBrush = CreateSolidBrush(frameColor);
    if (frameBrush) {
        FrameRect(dc, &client, frameBrush);
        DeleteObject(frameBrush);
    }
    ReleaseDC(swatchControl, dc);
}

// The real cursor at its natural size with its hot spot on the marker.
static void DrawCursorMarker(HDC dc, LONG x, LONG y)
{
    CURSORINFO info = {sizeof(info)};
    if (!GetCursorInfo(&info)) return;
    ICONINFO icon = {}; // a failed read leaves the hot spot at (0, 0)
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

// Picture and marker are composed in a memory bitmap and shown with one blit, so the
// view never flickers between them. Everything taken here is released here.
static void RenderZoomView()
{
    if (!viewControl) return;
    // The position UpdateMagnifier has just read: one cursor query a frame (each is a
    // round trip to the display), and marker and coordinates text always agree.
    const POINT cursor = cursorPos;
    RECT client;
    GetClientRect(viewControl, &client);
    const LONG width = RectWidth(&client);
    const LONG height = RectHeight(&client);
    const ZoomView view =
        ComputeZoomView(width, height, zoomFactor, screenWidth, screenHeight, cursor);

    HDC viewDc = GetDC(viewControl);
    if (!viewDc) return;
    HDC memoryDc = CreateCompatibleDC(viewDc);
    HBITMAP bitmap = memoryDc ? CreateCompatibleBitmap(viewDc, width, height) : NULL;
    // Without both (a full GDI handle table) the frame is skipped rather than blitting
    // the memory DC's one-pixel stock bitmap over the view.
    if (bitmap) {
        HGDIOBJ oldBitmap = SelectObject(memoryDc, bitmap);
        SetStretchBltMode(memoryDc, COLORONCOLOR);
        HDC screen = GetDC(NULL);
        if (screen) {
            StretchBlt(memoryDc, 0, 0, width, height, screen, view.srcX, view.srcY, view.srcW,
                       view.srcH, SRCCOPY);
            ReleaseDC(NULL, screen);
        }
        if (showCursor)
            DrawCursorMarker(memoryDc, view.markerX, view.markerY);
        else
            DrawCrosshair(memoryDc, width, height, view.markerX, view.markerY);
        BitBlt(viewDc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
        SelectObject(memoryDc, oldBitmap);
        DeleteObject(bitmap);
    }
    if (memoryDc) DeleteDC(memoryDc);
    ReleaseDC(viewControl, viewDc);
}

static COLORREF ReadScreenPixel(POINT at)
{
    HDC screen = GetDC(NULL);
    if (!screen) return lastShownColor; // no reading is no change
    COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(NULL, screen);
    return colour;
}

// Colour texts, then the jump to another corner when the cursor has come near; the
// window is re-shown top-most without activation on every change, moved or not.
static void ShowColourChange(char* text)
{
    PaintSwatch();
    lastShownColor = currentColor;
    FormatColorText(text, currentColor, colorFormat, FALSE);
    SetWindowTextA(rgbControl, text);
    FormatColorText(text, currentColor, colorFormat, TRUE);
    SetWindowTextA(hlsControl, text);

    RECT window, desktop;
    GetWindowRect(magnifierWindow, &window);
    const LONG width = RectWidth(&window);
    const LONG height = RectHeight(&window);
    GetWindowRect(GetDesktopWindow(), &desktop);
    PlaceMagnifier(&window, &desktop, cursorPos);
    SetWindowPos(magnifierWindow, HWND_TOPMOST, window.left, window.top, width, height,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void UpdateMagnifier()
{
    if (!magnifierWindow) return;
    GetCursorPos(&cursorPos);
    currentColor = ReadScreenPixel(cursorPos);

    char text[128];
    wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursorPos.x), static_cast<int>(cursorPos.y));
    // Setting a static's text repaints it; most frames have the cursor where it was.
    if (lstrcmpA(text, shownXY) != 0) {
        SetWindowTextA(xyControl, text);
        lstrcpynA(shownXY, text, sizeof(shownXY));
    }
    RenderZoomView();

    if (currentColor != lastShownColor) ShowColourChange(text);
}
