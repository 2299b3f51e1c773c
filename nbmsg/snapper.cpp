// The snapper window: a small top-most tip beside the cursor with a swatch of the pixel
// under it and its colour text.
#include <windows.h>

#include "colortext.h"
#include "hookwindows.h"
#include "nbmsg.h"
#include "rect.h"

// Per process; only the process that created the window (picker) ever sets them.
static HWND snapperWindow;      // never cleared
static POINT cursorPoint;       // screen coordinates, read at every update that finds a window
static COLORREF pickedColor;    // the pixel under the cursor at the last read; painted
static COLORREF lastShownColor; // the colour whose change last repainted and showed the tip
static int snapperFormat;       // RgbFormat as sent, no range check
static COLORREF frameColor;     // COLOR_INFOTEXT at creation: the swatch's frame
static COLORREF fillColor;      // COLOR_INFOBK at creation: the tip's background

// Layout in client pixels: the swatch sits 2 in from the top-left corner, the text 2
// right of it, and the tip is 4 wider than the text on its right.
static const int kTextBufferSize = 128;
static const int kSwatchMargin = 2;
static const int kSwatchSize = 16;
static const int kTextGap = 2;
static const int kExtraWidth = 24; // margins and swatch beside the text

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

// Right of and below the cursor, kept on the desktop.
static void PlaceSnapper(HWND window, LONG width, LONG height)
{
    POINT corner = cursorPoint;
    OffsetByHalfCursor(&corner);
    RECT placed;
    SetRectFromSize(&placed, corner.x, corner.y, width, height);
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    KeepRectInside(&placed, &desktop);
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
    FormatColorText(text, pickedColor, snapperFormat, FALSE);
    const int length = lstrlenA(text);
    SIZE extent = {0, 0};
    GetTextExtentPointA(dc, text, length, &extent);

    // Drawn at the new width even while the window still has its old one: the excess is
    // clipped until the move below resizes it.
    RECT background;
    SetRectFromSize(&background, client.left, client.top, extent.cx + kExtraWidth,
                    RectHeight(&client));
    SetBkMode(dc, TRANSPARENT);
    DrawBackground(dc, &background);

    RECT swatch;
    SetRectFromSize(&swatch, background.left + kSwatchMargin, background.top + kSwatchMargin,
                    kSwatchSize, kSwatchSize);
    DrawSwatch(dc, &swatch);

    RECT textRect;
    SetRectFromSize(&textRect, swatch.right + kTextGap, swatch.top, extent.cx, kSwatchSize);
    DrawTextA(dc, text, length, &textRect, DT_CENTER | DT_VCENTER);

    PlaceSnapper(window, RectWidth(&background), RectHeight(&background));
}

static void OnSnapperCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case CMD_SNAPPER_FORMAT:
        snapperFormat = static_cast<int>(lParam);
        break;
    case CMD_SNAPPER_HIDE:
        ShowWindow(window, SW_HIDE);
        break;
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
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        OnSnapperPaint(window);
        return 0;
    case WM_NCHITTEST:
        return HTCAPTION; // the whole tip drags like a caption
    case WM_COMMAND:
        OnSnapperCommand(window, wParam, lParam);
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
    // Read once: a later change of the system colours does not reach the tip.
    frameColor = GetSysColor(COLOR_INFOTEXT);
    fillColor = GetSysColor(COLOR_INFOBK);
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
    GetCursorPos(&cursorPoint);
    // Over the tip itself nothing is read, hidden or not; so it can be dragged.
    RECT own;
    if (!GetWindowRect(snapperWindow, &own) || PtInRect(&own, cursorPoint)) return;
    HDC screen = GetDC(NULL);
    if (!screen) return;
    pickedColor = GetPixel(screen, cursorPoint.x, cursorPoint.y);
    if (pickedColor != lastShownColor) {
        lastShownColor = pickedColor;
        InvalidateRect(snapperWindow, NULL, TRUE);
        ShowSnapper(TRUE);
    }
    ReleaseDC(NULL, screen);
}
