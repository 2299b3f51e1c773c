// Figures 2 and 3: picker's CPU time per frame drawn with the magnifier and with the snapper
// live, against the same work done by a floor helper (bench.exe in a helper mode, driven and
// measured exactly like picker), and the highest notice rate picker keeps up with. The
// magnifier floors also serve figures 8 and 9.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/hlstext.h"
#include "nbmsg/resource.h"
#include "nbmsg/nbmsg.h"
#include "picker/resource.h"

static const int kFrameRounds = 5;
static const int kFrames = 250;  // notices per round and side
// Notices come this much slower than the display refreshes, so that each is a frame of its
// own: a frame is judged by what it costs, with no notice folded into another's frame.
static const double kBelowRefresh = 0.8;
static const int kChanges = 150;  // colour changes per round and side
static const COLORREF kColourA = RGB(40, 160, 90);
static const COLORREF kColourB = RGB(200, 60, 60);
static const COLORREF kColourC = RGB(90, 90, 210);
static const int kZoom = 2;  // the magnifier's zoom with an empty registry

// ---- the floor helpers (run in a bench.exe of their own) ---------------------------------
// Steps of the required frame, timed (wall clock) in the helper.
enum Step {
    StepCursor,
    StepMake,
    StepRead,
    StepPixel,
    StepText,
    StepColour,
    StepStretch,
    StepMarker,
    StepBlit,
    StepFree,
    kStepCount
};
static const char* const kStepNames[kStepCount] = {
    "cursor",        "DCs+bitmaps made", "screen read", "pixel",  "coordinates text",
    "colour change", "StretchBlt",       "crosshair",   "BitBlt", "freed"};
static const WPARAM kStepFrames = 0xFFFF;  // WM_BENCH_STEP: the number of frames timed

static int g_viewWidth, g_viewHeight;
static MagnifierFloor g_floor;
static HWND g_view, g_text;                  // the required frame's view and coordinates text
static HWND g_swatch, g_rgbText, g_hlsText;  // shown anew when the colour changed
static COLORREF g_shownColour = CLR_INVALID;
static char g_shownText[32];
static HDC g_screenDc, g_windowDc, g_memoryDc;
static HBITMAP g_memoryBitmap;
static COLORREF g_lastColour = CLR_INVALID;
static int g_tipWidth;
static RECT g_tipRect;  // where the snapper floor's window stands
static double g_stepMs[kStepCount];
static int g_framesTimed;
static void (*g_frame)(HWND window);

// The bare blits: one StretchBlt of the source rectangle round the cursor into a kept
// memory bitmap of the view's size, and one BitBlt to our window; no pixel, no text.
static void BareMagnifierFrame(HWND)
{
    POINT cursor;
    GetCursorPos(&cursor);
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    StretchBlt(g_memoryDc, 0, 0, g_viewWidth, g_viewHeight, g_screenDc, cursor.x - srcW / 2,
               cursor.y - srcH / 2, srcW, srcH, SRCCOPY);
    BitBlt(g_windowDc, 0, 0, g_viewWidth, g_viewHeight, g_memoryDc, 0, 0, SRCCOPY);
}

// What the magnifier shows anew when the colour changed: the swatch filled, the RGB and the
// HLS texts set.
static void ShowFloorColour(COLORREF colour)
{
    if (colour == g_shownColour || !g_swatch) return;
    g_shownColour = colour;
    HDC dc = GetDC(g_swatch);
    RECT all;
    GetClientRect(g_swatch, &all);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(g_swatch, dc);
    char text[64];
    wsprintfA(text, "RGB(%02x, %02x, %02x)", GetRValue(colour), GetGValue(colour),
              GetBValue(colour));
    SetWindowTextA(g_rgbText, text);
    FormatColorText(text, colour, 0, TRUE);
    SetWindowTextA(g_hlsText, text);
}

// The frame the magnifier must draw, done the cheapest way it allows: one cursor read, DCs
// and bitmaps made and freed for this frame, one read of the screen (the source rectangle
// at 1:1), the colour taken from that copy, the coordinates text set only when it changed,
// the swatch and colour texts only when the colour changed, and the view stretched from the
// copy with its crosshair composed before one blit.
static void RequiredMagnifierFrame(HWND)
{
    double mark[kStepCount + 1];
    int step = 0;
    mark[step++] = NowMs();
    POINT cursor;
    GetCursorPos(&cursor);
    mark[step++] = NowMs();
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    const int srcX = cursor.x - srcW / 2, srcY = cursor.y - srcH / 2;
    HDC viewDc = GetDC(g_view);
    HDC copyDc = CreateCompatibleDC(viewDc), memoryDc = CreateCompatibleDC(viewDc);
    HBITMAP copy = CreateCompatibleBitmap(viewDc, srcW, srcH);
    HBITMAP bitmap = CreateCompatibleBitmap(viewDc, g_viewWidth, g_viewHeight);
    HGDIOBJ oldCopy = SelectObject(copyDc, copy), old = SelectObject(memoryDc, bitmap);
    SetStretchBltMode(memoryDc, COLORONCOLOR);
    mark[step++] = NowMs();
    HDC screen = GetDC(NULL);
    BitBlt(copyDc, 0, 0, srcW, srcH, screen, srcX, srcY, SRCCOPY);
    ReleaseDC(NULL, screen);
    mark[step++] = NowMs();
    const COLORREF colour = GetPixel(copyDc, cursor.x - srcX, cursor.y - srcY);
    mark[step++] = NowMs();
    char text[32];
    wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursor.x), static_cast<int>(cursor.y));
    if (lstrcmpA(text, g_shownText) != 0) {
        SetWindowTextA(g_text, text);
        lstrcpynA(g_shownText, text, sizeof(g_shownText));
    }
    mark[step++] = NowMs();
    ShowFloorColour(colour);
    mark[step++] = NowMs();
    StretchBlt(memoryDc, 0, 0, g_viewWidth, g_viewHeight, copyDc, 0, 0, srcW, srcH, SRCCOPY);
    mark[step++] = NowMs();
    MoveToEx(memoryDc, 0, g_viewHeight / 2, NULL);
    LineTo(memoryDc, g_viewWidth, g_viewHeight / 2);
    MoveToEx(memoryDc, g_viewWidth / 2, 0, NULL);
    LineTo(memoryDc, g_viewWidth / 2, g_viewHeight);
    mark[step++] = NowMs();
    BitBlt(viewDc, 0, 0, g_viewWidth, g_viewHeight, memoryDc, 0, 0, SRCCOPY);
    mark[step++] = NowMs();
    SelectObject(memoryDc, old);
    SelectObject(copyDc, oldCopy);
    DeleteObject(bitmap);
    DeleteObject(copy);
    DeleteDC(memoryDc);
    DeleteDC(copyDc);
    ReleaseDC(g_view, viewDc);
    mark[step] = NowMs();
    for (int i = 0; i < kStepCount; ++i)
        g_stepMs[i] += mark[i + 1] - mark[i];
    ++g_framesTimed;
}

// What a frame that reuses its objects keeps: the view's DC, the copy's and the view's
// memory DCs with their bitmaps selected, the screen's DC, and the swatch's DC with the DC's
// own brush, recoloured for each colour (the snapper floor keeps its window's DC likewise).
static bool g_reuse;
static HDC g_keptView, g_keptCopy, g_keptMemory, g_keptScreen, g_keptSwatch, g_keptTip;

// The swatch and colour texts of a colour change, with the swatch's DC and brush kept.
static void ShowKeptColour(COLORREF colour)
{
    if (colour == g_shownColour || !g_swatch) return;
    g_shownColour = colour;
    if (!g_keptSwatch) {
        g_keptSwatch = GetDC(g_swatch);
        SelectObject(g_keptSwatch, GetStockObject(DC_BRUSH));
    }
    RECT all;
    GetClientRect(g_swatch, &all);
    SetDCBrushColor(g_keptSwatch, colour);
    FillRect(g_keptSwatch, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    char text[64];
    wsprintfA(text, "RGB(%02x, %02x, %02x)", GetRValue(colour), GetGValue(colour),
              GetBValue(colour));
    SetWindowTextA(g_rgbText, text);
    FormatColorText(text, colour, 0, TRUE);
    SetWindowTextA(g_hlsText, text);
}

// The required frame with nothing made or freed: the limit of a frame that reuses its
// objects (made at the first frame and kept while the view's size stays).
static void ReusedMagnifierFrame(HWND)
{
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    if (!g_keptView) {
        g_keptView = GetDC(g_view);
        g_keptCopy = CreateCompatibleDC(g_keptView);
        g_keptMemory = CreateCompatibleDC(g_keptView);
        SelectObject(g_keptCopy, CreateCompatibleBitmap(g_keptView, srcW, srcH));
        SelectObject(g_keptMemory, CreateCompatibleBitmap(g_keptView, g_viewWidth, g_viewHeight));
        SetStretchBltMode(g_keptMemory, COLORONCOLOR);
        g_keptScreen = GetDC(NULL);
    }
    POINT cursor;
    GetCursorPos(&cursor);
    const int srcX = cursor.x - srcW / 2, srcY = cursor.y - srcH / 2;
    BitBlt(g_keptCopy, 0, 0, srcW, srcH, g_keptScreen, srcX, srcY, SRCCOPY);
    const COLORREF colour = GetPixel(g_keptCopy, cursor.x - srcX, cursor.y - srcY);
    char text[32];
    wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursor.x), static_cast<int>(cursor.y));
    if (lstrcmpA(text, g_shownText) != 0) {
        SetWindowTextA(g_text, text);
        lstrcpynA(g_shownText, text, sizeof(g_shownText));
    }
    ShowKeptColour(colour);
    StretchBlt(g_keptMemory, 0, 0, g_viewWidth, g_viewHeight, g_keptCopy, 0, 0, srcW, srcH,
               SRCCOPY);
    MoveToEx(g_keptMemory, 0, g_viewHeight / 2, NULL);
    LineTo(g_keptMemory, g_viewWidth, g_viewHeight / 2);
    MoveToEx(g_keptMemory, g_viewWidth / 2, 0, NULL);
    LineTo(g_keptMemory, g_viewWidth / 2, g_viewHeight);
    BitBlt(g_keptView, 0, 0, g_viewWidth, g_viewHeight, g_keptMemory, 0, 0, SRCCOPY);
}

// Whether a visible window above ours in the Z order overlaps it: the check that keeps a
// top-most tip above the others raised since.
static bool CoveredFromAbove(HWND window)
{
    for (HWND above = GetWindow(window, GW_HWNDPREV); above;
         above = GetWindow(above, GW_HWNDPREV)) {
        RECT rc, overlap;
        if (IsWindowVisible(above) && GetWindowRect(above, &rc) &&
            IntersectRect(&overlap, &rc, &g_tipRect))
            return true;
    }
    return false;
}

// What the snapper must do when the colour changed: read the pixel under the cursor, fit
// the tip to the new text, keep it above the other top-most windows, and draw its field,
// swatch and text in a window of our own.
// With g_reuse, the screen's and the window's DCs are kept and the swatch is filled with
// the DC's own brush: nothing made or freed.
static void SnapperFloorFrame(HWND window)
{
    POINT cursor;
    GetCursorPos(&cursor);
    if (g_reuse && !g_keptScreen) {
        g_keptScreen = GetDC(NULL);
        g_keptTip = GetDC(window);
        SelectObject(g_keptTip, GetStockObject(DC_BRUSH));
    }
    HDC screen = g_reuse ? g_keptScreen : GetDC(NULL);
    COLORREF colour = GetPixel(screen, cursor.x, cursor.y);
    if (!g_reuse) ReleaseDC(NULL, screen);
    if (colour == g_lastColour) return;
    g_lastColour = colour;
    char text[32];
    const int length = wsprintfA(text, "RGB(%02x, %02x, %02x)", GetRValue(colour),
                                 GetGValue(colour), GetBValue(colour));
    HDC dc = g_reuse ? g_keptTip : GetDC(window);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, length, &extent);
    const int width = extent.cx + 24;
    if (width != g_tipWidth) {
        g_tipWidth = width;
        g_tipRect.right = g_tipRect.left + width;
        SetWindowPos(window, NULL, 0, 0, width, 20,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (CoveredFromAbove(window))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    RECT field = {0, 0, width, 20}, swatch = {2, 2, 18, 18};
    FillRect(dc, &field, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (g_reuse) {
        SetDCBrushColor(dc, colour);
        FillRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    } else {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 20, 2, text, length);
    if (!g_reuse) ReleaseDC(window, dc);
    ValidateRect(window, NULL);
}

// The floors that follow the display draw no more than one frame a refresh period: a frame
// message within a period of the last frame waits on the window thread, for a timer of its
// own, until the period is over, and the frame messages that come meanwhile are folded into
// that frame. That is the cheapest correct program when messages come faster than the
// display refreshes: the floor that draws at every message then draws frames that the
// display never shows, each the cheaper for following the last so closely.
static bool g_displayRate;
static double g_periodMs;
static double g_frameStartMs = -1e9;
static HANDLE g_periodTimer;  // high resolution, reset by hand: set anew before every wait

static void WaitForPeriodEnd(HWND window)
{
    const double now = NowMs(), due = g_frameStartMs + g_periodMs;
    if (now >= due || !g_periodTimer) return;
    LARGE_INTEGER relative;
    relative.QuadPart = -static_cast<LONGLONG>((due - now) * 10000) - 1;
    if (!SetWaitableTimer(g_periodTimer, &relative, 0, NULL, NULL, FALSE)) return;
    const DWORD limitMs = static_cast<DWORD>(due - now) + 20;
    while (MsgWaitForMultipleObjectsEx(1, &g_periodTimer, limitMs, QS_ALLINPUT,
                                       MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (msg.message != WM_BENCH_FRAME || msg.hwnd != window) DispatchMessageA(&msg);
        }
    }
}

static void OnFloorFrame(HWND window)
{
    if (g_displayRate) WaitForPeriodEnd(window);
    g_frameStartMs = NowMs();
    g_frame(window);
}

static LRESULT CALLBACK FloorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT answer = 0;
    if (NoticeFloorMessage(message, wParam, &answer)) return answer;
    switch (message) {
    case WM_BENCH_FRAME: OnFloorFrame(window); return 0;
    case WM_BENCH_STEP:
        if (wParam == kStepFrames) return g_framesTimed;
        return wParam < kStepCount && g_framesTimed
                   ? static_cast<LRESULT>(g_stepMs[wParam] * 10000 / g_framesTimed)
                   : 0;
    case WM_BENCH_SENTINEL: SetWindowTextA(window, Format("%ld", (long)lParam).c_str()); return 0;
    case WM_ERASEBKGND: return 1;  // every pixel is drawn by the frames
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Below the view: the coordinates text, then the swatch and the RGB and HLS texts.
static const int kColourRowHeight = 16;

// The required frame draws, like the magnifier, into a sunken static view beside its texts.
static void CreateViewControls(HWND window, HINSTANCE instance)
{
    g_view = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT,
                             0, 0, g_viewWidth + 4, g_viewHeight + 4, window, NULL, instance, NULL);
    g_text =
        CreateWindowExA(0, "STATIC", "XY text", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE,
                        0, g_viewHeight + 6, g_viewWidth, 14, window, NULL, instance, NULL);
    const int row = g_viewHeight + 22;
    g_swatch = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, row,
                               kColourRowHeight, kColourRowHeight, window, NULL, instance, NULL);
    const int half = (g_viewWidth - kColourRowHeight) / 2;
    g_rgbText = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, kColourRowHeight + 2, row,
                                half, kColourRowHeight, window, NULL, instance, NULL);
    g_hlsText = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, kColourRowHeight + 2 + half,
                                row, half, kColourRowHeight, window, NULL, instance, NULL);
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(g_text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(g_rgbText, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(g_hlsText, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
static const DWORD kManualResetHighResolution = 0x00000003;

// bench.exe floor-magnifier WIDTH HEIGHT KIND X Y [PERIOD-US LISTEN]
//         | floor-snapper X Y [reuse | display-rate]
// The kinds that take notices from a hook of their own draw once per PERIOD-US or per
// notice, and with LISTEN 1 run a cursor-event listener too; the snapper floor with reuse
// keeps its DCs and brush, with display-rate it draws no more than once a refresh period.
int RunFloorHelper(int argc, char** argv)
{
    const bool magnifier = strcmp(argv[1], "floor-magnifier") == 0;
    if ((magnifier && argc < 7) || (!magnifier && argc < 4)) return 2;
    int x, y, width, height;
    if (magnifier) {
        g_viewWidth = atoi(argv[2]);
        g_viewHeight = atoi(argv[3]);
        g_floor = static_cast<MagnifierFloor>(atoi(argv[4]));
        x = atoi(argv[5]);
        y = atoi(argv[6]);
        width = g_viewWidth + (g_floor == BareFrame ? 0 : 4);
        height = g_viewHeight + (g_floor == BareFrame ? 0 : 24 + kColourRowHeight);
        g_frame = g_floor == BareFrame     ? BareMagnifierFrame
                  : g_floor == ReusedFrame ? ReusedMagnifierFrame
                                           : RequiredMagnifierFrame;
    } else {
        width = 90;
        height = 20;
        x = atoi(argv[2]);
        y = atoi(argv[3]);
        g_frame = SnapperFloorFrame;
        g_reuse = argc >= 5 && strcmp(argv[4], "reuse") == 0;
        g_displayRate = argc >= 5 && strcmp(argv[4], "display-rate") == 0;
        g_tipRect = {x, y, x + width, y + height};
    }
    if (magnifier) g_displayRate = g_floor == DisplayRateFrame;
    if (g_displayRate) {
        g_periodMs = 1000.0 / RefreshRateHz();
        g_periodTimer =
            CreateWaitableTimerExW(NULL, NULL, kManualResetHighResolution, TIMER_ALL_ACCESS);
        // Where high resolution is refused, a plain timer: without one it would draw at
        // every message, and be the other floor.
        if (!g_periodTimer) g_periodTimer = CreateWaitableTimerA(NULL, TRUE, NULL);
    }
    HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA wc = {};
    // The bare floor keeps its window DC; the others take one per frame.
    wc.style = magnifier && g_floor == BareFrame ? CS_OWNDC : 0;
    wc.lpfnWndProc = FloorWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = FLOOR_CLASS;
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, FLOOR_CLASS, "", WS_POPUP | WS_VISIBLE, x,
                        y, width, height, NULL, NULL, instance, NULL);
    if (!window) return 1;
    if (magnifier && g_floor != BareFrame) CreateViewControls(window, instance);
    UpdateWindow(window);
    if (magnifier && g_floor == BareFrame) {
        g_windowDc = GetDC(window);
        g_screenDc = GetDC(NULL);
        g_memoryDc = CreateCompatibleDC(g_windowDc);
        g_memoryBitmap = CreateCompatibleBitmap(g_windowDc, width, height);
        SelectObject(g_memoryDc, g_memoryBitmap);
        SetStretchBltMode(g_memoryDc, COLORONCOLOR);
    }
    if (magnifier &&
        (g_floor == ClockFrame || g_floor == InlineClockFrame || g_floor == NoticeFrame)) {
        const double periodMs = argc >= 8 ? atof(argv[7]) / 1000 : 1000.0 / 60;
        const bool listen = argc >= 9 && atoi(argv[8]) != 0;
        return RunNoticeFloor(window, g_floor, periodMs, listen, RequiredMagnifierFrame);
    }
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    if (g_memoryDc) DeleteDC(g_memoryDc);
    if (g_memoryBitmap) DeleteObject(g_memoryBitmap);
    if (g_screenDc) ReleaseDC(NULL, g_screenDc);
    return 0;
}

// ---- driving picker and the floors alike -------------------------------------------------
// Long enough for picker's settle frame, about 250 ms after the last notice, to count.
static const double kQuietAfterMs = 400;

// CPU time per frame drawn in us, since before: the frames are the screen reads the shim
// counted (one a frame), so that a program that draws fewer frames than it gets notices is
// judged by what its frames cost. NaN when the shim counts nothing; *perMessage: frames per
// message.
static double CpuPerFrame(DWORD linuxPid, const CpuReading& before, DWORD readsBefore, int messages,
                          double* perMessage)
{
    WaitCpuQuiet(linuxPid, kQuietAfterMs, 10000);
    const CpuReading after = ReadCpu(linuxPid);
    const DWORD reads = CountedScreenReads(linuxPid);
    if (readsBefore == ~0u || reads == ~0u || reads <= readsBefore) return NAN;
    *perMessage = static_cast<double>(reads - readsBefore) / messages;
    return CpuMsBetween(before, after) * 1000.0 / (reads - readsBefore);
}

// Paced: notices (or colour changes) at 0.8 of the refresh rate, so that each can be a frame
// drawn at once. Unpaced: every 5 to 10 ms by turns, as a moving mouse or a hover fade
// brings them and as they came before the pacing, so that most of picker's frames are owed
// and pay the wait (or the wake) that draws them when the period is over.
static double GapMs(bool paced, int i)
{
    return paced ? 1000 / (kBelowRefresh * RefreshRateHz()) : 5 + i % 6;
}

// Posts count messages to target, paced or not, on the clock alone, waits until its process
// is quiet, and gives that process's CPU time per frame in microseconds.
// Picker's notices come as its hook sends them: a WM_MOUSEMOVE retrieved here, which posts
// the notice only while none is on its way (between two frames every program together posts
// one), so that picker is judged on the notices a moving mouse brings it. A floor's message
// is posted to it.
static void Poke(HWND target, UINT message)
{
    if (message != g_bench.mouseNotice) {
        PostMessageA(target, message, 0, 0);
        return;
    }
    MSG msg;
    PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
}

static double CpuPerMessage(HWND target, UINT message, int count, bool paced, DWORD linuxPid,
                            double* framesPerMessage)
{
    WaitCpuQuiet(linuxPid, 100, 3000);
    CpuReading before = ReadCpu(linuxPid);
    const DWORD reads = CountedScreenReads(linuxPid);
    double due = NowMs();
    for (int i = 0; i < count; ++i) {
        SpinUntil(due);
        Poke(target, message);
        due += GapMs(paced, i);
    }
    return CpuPerFrame(linuxPid, before, reads, count, framesPerMessage);
}

static bool WaitScreenPixel(POINT at, COLORREF colour, DWORD timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    do {
        if (ScreenPixel(at.x, at.y) == colour) return true;
        IdleFor(1);
    } while (NowMs() < end);
    return false;
}

// Changes the colour under the cursor count times, posting one message after each change
// (paced or not, and never before the change shows on screen) and waiting until the target
// shows the new colour at swatch: CPU per frame in us; *gapMs: the mean time between posts.
static double CpuPerColourChange(HWND target, UINT message, POINT swatch, int count, bool paced,
                                 DWORD linuxPid, int* missed, double* framesPerChange,
                                 double* gapMs)
{
    WaitCpuQuiet(linuxPid, 100, 3000);
    CpuReading before = ReadCpu(linuxPid);
    const DWORD reads = CountedScreenReads(linuxPid);
    double posted = -1e9, first = 0;
    for (int i = 0; i < count; ++i) {
        const COLORREF colour = i % 2 == 0 ? kColourB : kColourA;
        SetTestWindowColour(g_bench.test, colour);
        WaitScreenPixel(g_bench.cursor, colour, 1000);
        SpinUntil(posted + GapMs(paced, i));
        posted = NowMs();
        if (i == 0) first = posted;
        Poke(target, message);
        if (!WaitScreenPixel(swatch, colour, 1000)) ++*missed;
    }
    *gapMs = count > 1 ? (posted - first) / (count - 1) : NAN;
    return CpuPerFrame(linuxPid, before, reads, count, framesPerChange);
}

bool EnsureMagnifierShown(Picker* picker)
{
    SendCommand(picker, IDM_SHOW_MAGNIFIER);
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    if (IsWindowVisible(picker->magnifier)) return true;
    // It shows at the first colour that differs from the one it showed last.
    const COLORREF colours[] = {kColourC, kColourA};
    for (COLORREF colour : colours) {
        SetTestWindowColour(g_bench.test, colour);
        WaitScreenPixel(g_bench.cursor, colour, 1000);
        PostMessageA(picker->main, g_bench.mouseNotice, 0, 0);
        if (WaitUntil([&] { return IsWindowVisible(picker->magnifier) != FALSE; }, 2000)) break;
    }
    return IsWindowVisible(picker->magnifier) != FALSE;
}

static std::string Micro(double us)
{
    return Format("%.0f us", us);
}

bool StartMagnifierFloor(Picker* picker, MagnifierFloor kind, int x, Helper* floor,
                         const std::string& extra)
{
    RECT client = {};
    GetClientRect(GetDlgItem(picker->magnifier, IDC_MAG_VIEW), &client);
    std::string args =
        Format("floor-magnifier %ld %ld %d %d %ld %s", client.right, client.bottom,
               static_cast<int>(kind), x, 700 - client.bottom - kColourRowHeight, extra.c_str());
    return StartHelper("bench.exe", args.c_str(), FLOOR_CLASS, floor);
}

// Against the required frame, which makes and frees its DCs, bitmaps and brushes: a frame
// that reuses its objects costs less, so picker's frame, its wake included, may cost no more.
static const double kFrameTarget = 1.0;
enum Pacing { Paced, Unpaced, kPacings };
static const char* const kPacingNames[kPacings] = {"paced", "unpaced"};

// Paced, picker against the required frame drawn at every message: each message is a frame
// of its own there. Unpaced, against the required frame drawn no more than once a refresh
// period, the cheapest correct program when messages come faster than the display
// refreshes; the required frame at every message is printed beside it, with what its frames
// cost paced and unpaced: drawn every 5 to 10 ms, each costs less for following the last so
// closely, a spacing that no program that follows the display can reach. The frame
// that keeps its objects, at every message, is printed beside both: the limit.
static void JudgeFrameCosts(const char* window, const std::vector<double> picker[kPacings],
                            const std::vector<double> required[kPacings],
                            const std::vector<double> reused[kPacings],
                            const std::vector<double>& displayRate)
{
    Note("the required frame at every message: %s a frame paced, %s unpaced (%.2f times as",
         Micro(Median(required[Paced])).c_str(), Micro(Median(required[Unpaced])).c_str(),
         Median(required[Paced]) / Median(required[Unpaced]));
    Note("much paced, for the same work).");
    for (int pacing = 0; pacing < kPacings; ++pacing) {
        const std::vector<double>& floor = pacing == Paced ? required[Paced] : displayRate;
        const Judged judged = Judge(RoundRatios(picker[pacing], floor), kFrameTarget, true);
        Row(Format("%s, %s: picker's CPU per frame", window, kPacingNames[pacing]).c_str(),
            Micro(Median(picker[pacing])), Micro(Median(floor)), judged, "<= 1.0");
        if (pacing == Unpaced) {
            const Judged every =
                Judge(RoundRatios(picker[pacing], required[pacing]), kFrameTarget, true);
            Row("  vs the required frame at every message", Micro(Median(picker[pacing])),
                Micro(Median(required[pacing])), every.median, "-", Info, SpreadText(every));
        }
        const Judged limit = Judge(RoundRatios(picker[pacing], reused[pacing]), kFrameTarget, true);
        Row("  vs a frame that reuses its objects", Micro(Median(picker[pacing])),
            Micro(Median(reused[pacing])), limit.median, "-", Info, SpreadText(limit));
        Summary(Format("%s CPU per frame, %s", window, kPacingNames[pacing]).c_str(), judged.median,
                "<= 1.0", judged.verdict);
    }
}

static void MagnifierFrames(Picker* picker, DWORD linuxPid)
{
    if (!EnsureMagnifierShown(picker)) {
        Note("not measured: the magnifier did not show");
        Row("magnifier: picker's CPU per frame", "-", "-", NAN, "<= 1.0", NotMeasured);
        return;
    }
    RECT client = {};
    GetClientRect(GetDlgItem(picker->magnifier, IDC_MAG_VIEW), &client);
    Helper required, reused, bare, rate;
    if (!StartMagnifierFloor(picker, RequiredFrame, 10, &required) ||
        !StartMagnifierFloor(picker, ReusedFrame, 40 + client.right, &reused) ||
        !StartMagnifierFloor(picker, BareFrame, 70 + 2 * client.right, &bare) ||
        !StartMagnifierFloor(picker, DisplayRateFrame, 100 + 3 * client.right, &rate)) {
        StopHelper(&required);
        StopHelper(&reused);
        StopHelper(&bare);
        StopHelper(&rate);
        Note("not measured: the floor helper did not start");
        Row("magnifier: picker's CPU per frame", "-", "-", NAN, "<= 1.0", NotMeasured);
        return;
    }
    std::vector<double> pickerCost[kPacings], requiredCost[kPacings], reusedCost[kPacings],
        bareCost, rateCost, pickerFrames[kPacings], floorFrames[kPacings], rateFrames;
    for (int round = 0; round < kFrameRounds; ++round)
        for (int pacing = 0; pacing < kPacings; ++pacing) {
            const bool paced = pacing == Paced;
            double perNotice = NAN, floorPerNotice = NAN, other = NAN;
            pickerCost[pacing].push_back(CpuPerMessage(picker->main, g_bench.mouseNotice, kFrames,
                                                       paced, linuxPid, &perNotice));
            requiredCost[pacing].push_back(CpuPerMessage(required.window, WM_BENCH_FRAME, kFrames,
                                                         paced, required.linuxPid,
                                                         &floorPerNotice));
            reusedCost[pacing].push_back(CpuPerMessage(reused.window, WM_BENCH_FRAME, kFrames,
                                                       paced, reused.linuxPid, &other));
            if (paced)
                bareCost.push_back(CpuPerMessage(bare.window, WM_BENCH_FRAME, kFrames, true,
                                                 bare.linuxPid, &other));
            // Paced, each message is a frame of its own there too: the required frame's.
            if (!paced) {
                double ratePerNotice = NAN;
                rateCost.push_back(CpuPerMessage(rate.window, WM_BENCH_FRAME, kFrames, false,
                                                 rate.linuxPid, &ratePerNotice));
                rateFrames.push_back(ratePerNotice);
            }
            pickerFrames[pacing].push_back(perNotice);
            floorFrames[pacing].push_back(floorPerNotice);
        }
    // Where the required frame spends its time, timed in its helper (wall clock, so waits
    // for wineserver and the X server count).
    std::string steps;
    double stepsTotal = 0;
    for (int step = 0; step < kStepCount; ++step) {
        DWORD_PTR tenths = 0;
        SendMessageTimeoutA(required.window, WM_BENCH_STEP, step, 0, SMTO_NORMAL, 2000, &tenths);
        steps += Format("%s%s %.0f", step ? ", " : "", kStepNames[step], tenths / 10.0);
        stepsTotal += tenths / 10.0;
    }
    StopHelper(&required);
    StopHelper(&reused);
    StopHelper(&bare);
    StopHelper(&rate);
    Note("magnifier live, view %ld x %ld, zoom %d, cursor still over a window of one colour;",
         client.right, client.bottom, kZoom);
    Note("%d rounds of %d notices, paced at %.0f/s (%.1f of the refresh rate, so that each can",
         kFrameRounds, kFrames, kBelowRefresh * RefreshRateHz(), kBelowRefresh);
    Note("be a frame drawn at once) and unpaced (every 5 to 10 ms, so that most of picker's");
    Note("frames are owed and pay the wait that draws them); CPU time per frame drawn (the");
    Note("screen reads the shim counted, one a frame), medians. Frames per notice: paced picker");
    Note("%.2f, the floor %.2f; unpaced picker %.2f, the floor %.2f.", Median(pickerFrames[Paced]),
         Median(floorFrames[Paced]), Median(pickerFrames[Unpaced]), Median(floorFrames[Unpaced]));
    Note("floor (the required frame): a process of its own, driven alike, doing the frame the");
    Note("magnifier must draw: one cursor read, DCs and bitmaps made and freed per frame, one");
    Note("screen read (the source at 1:1), the colour from that copy, the coordinates text only");
    Note("when it changed, swatch (a brush made and freed) and colour texts only when the colour");
    Note("changed, the view stretched from the copy with its crosshair, one blit. Beside it the");
    Note("same frame with its DCs, bitmaps and brush kept across frames: the limit. Ratio: median");
    Note("of the rounds' ratios, [the middle half of them]. Last line: the bare blits.");
    Note("Unpaced, the floor judged draws the same frame no more than once a refresh period,");
    Note("waiting on its window thread for a timer of its own and folding the messages that come");
    Note("meanwhile into that frame (%.2f frames per notice): the cheapest correct program when",
         Median(rateFrames));
    Note("notices come faster than the display; the required frame at every message beside it.");
    JudgeFrameCosts("magnifier", pickerCost, requiredCost, reusedCost, rateCost);
    const Judged bare1 = Judge(RoundRatios(pickerCost[Paced], bareCost), kFrameTarget, true);
    Row("  paced, vs the bare blits", Micro(Median(pickerCost[Paced])), Micro(Median(bareCost)),
        bare1.median, "-", Info, SpreadText(bare1));
    Note("the required frame, wall time %.0f us: %s", stepsTotal, steps.c_str());
}

static void SnapperChanges(Picker* picker, DWORD linuxPid)
{
    SendCommand(picker, IDM_CAPTURE_COLOR);
    SetTestWindowColour(g_bench.test, kColourA);
    WaitScreenPixel(g_bench.cursor, kColourA, 1000);
    PostMessageA(picker->main, g_bench.mouseNotice, 0, 0);
    if (!WaitUntil([&] { return IsWindowVisible(picker->snapper) != FALSE; }, 3000)) {
        Note("not measured: the snapper did not show");
        Row("snapper: picker's CPU per frame", "-", "-", NAN, "<= 1.0", NotMeasured);
        return;
    }
    PumpFor(200);
    RECT tip;
    GetWindowRect(picker->snapper, &tip);
    const POINT pickerSwatch = {tip.left + 10, tip.top + 10};
    Helper floor, reused, rate;
    if (!StartHelper("bench.exe", "floor-snapper 40 600", FLOOR_CLASS, &floor) ||
        !StartHelper("bench.exe", "floor-snapper 240 600 reuse", FLOOR_CLASS, &reused) ||
        !StartHelper("bench.exe", "floor-snapper 440 600 display-rate", FLOOR_CLASS, &rate)) {
        StopHelper(&floor);
        StopHelper(&reused);
        StopHelper(&rate);
        Note("not measured: the floor helper did not start");
        Row("snapper: picker's CPU per frame", "-", "-", NAN, "<= 1.0", NotMeasured);
        return;
    }
    RECT floorRect, reusedRect, rateRect;
    GetWindowRect(floor.window, &floorRect);
    GetWindowRect(reused.window, &reusedRect);
    GetWindowRect(rate.window, &rateRect);
    const POINT floorSwatch = {floorRect.left + 10, floorRect.top + 10};
    const POINT reusedSwatch = {reusedRect.left + 10, reusedRect.top + 10};
    const POINT rateSwatch = {rateRect.left + 10, rateRect.top + 10};
    std::vector<double> pickerCost[kPacings], floorCost[kPacings], reusedCost[kPacings], rateCost,
        pickerFrames[kPacings], floorFrames[kPacings], pickerGaps[kPacings], floorGaps[kPacings],
        rateGaps;
    int pickerMissed = 0, floorMissed = 0, reusedMissed = 0, rateMissed = 0;
    for (int round = 0; round < kFrameRounds; ++round)
        for (int pacing = 0; pacing < kPacings; ++pacing) {
            const bool paced = pacing == Paced;
            double perChange = NAN, floorPerChange = NAN, other = NAN, gap = NAN, floorGap = NAN;
            pickerCost[pacing].push_back(CpuPerColourChange(picker->main, g_bench.mouseNotice,
                                                            pickerSwatch, kChanges, paced, linuxPid,
                                                            &pickerMissed, &perChange, &gap));
            floorCost[pacing].push_back(
                CpuPerColourChange(floor.window, WM_BENCH_FRAME, floorSwatch, kChanges, paced,
                                   floor.linuxPid, &floorMissed, &floorPerChange, &floorGap));
            reusedCost[pacing].push_back(
                CpuPerColourChange(reused.window, WM_BENCH_FRAME, reusedSwatch, kChanges, paced,
                                   reused.linuxPid, &reusedMissed, &other, &other));
            if (!paced) {
                double rateGap = NAN;
                rateCost.push_back(CpuPerColourChange(rate.window, WM_BENCH_FRAME, rateSwatch,
                                                      kChanges, false, rate.linuxPid, &rateMissed,
                                                      &other, &rateGap));
                rateGaps.push_back(rateGap);
            }
            pickerFrames[pacing].push_back(perChange);
            floorFrames[pacing].push_back(floorPerChange);
            pickerGaps[pacing].push_back(gap);
            floorGaps[pacing].push_back(floorGap);
        }
    StopHelper(&floor);
    StopHelper(&reused);
    StopHelper(&rate);
    SetTestWindowColour(g_bench.test, kColourA);
    Note("snapper live, the colour under the cursor changed before every notice; %d rounds of",
         kFrameRounds);
    Note("%d changes, each waited for on screen, posted paced (at most %.0f a second, as the",
         kChanges, kBelowRefresh * RefreshRateHz());
    Note("magnifier's notices) and unpaced (5 to 10 ms after the last, once the change shows);");
    Note("CPU time per frame drawn (screen reads the shim counted), medians. Paced: a change");
    Note("every %.1f ms for picker, %.1f ms for the floor, frames per change %.2f and %.2f.",
         Median(pickerGaps[Paced]), Median(floorGaps[Paced]), Median(pickerFrames[Paced]),
         Median(floorFrames[Paced]));
    Note("Unpaced: every %.1f ms and %.1f ms, frames per change %.2f and %.2f.",
         Median(pickerGaps[Unpaced]), Median(floorGaps[Unpaced]), Median(pickerFrames[Unpaced]),
         Median(floorFrames[Unpaced]));
    Note("floor: read the pixel under the cursor, fit the window's width to the new text, check");
    Note("that no window above covers it, and draw field, swatch and text in a window of its");
    Note("own (no move: the cursor stays put), its DCs got and released and the swatch's brush");
    Note("made and freed each frame; beside it the same with its DCs and brush kept: the limit.");
    Note("Unpaced, the floor judged draws the same frame no more than once a refresh period,");
    Note("waiting on its window thread for a timer of its own (a change every %.1f ms).",
         Median(rateGaps));
    if (pickerMissed || floorMissed || reusedMissed || rateMissed) {
        Note("changes not seen on screen within 1 s: picker %d, floor %d, kept-objects floor %d,",
             pickerMissed, floorMissed, reusedMissed);
        Note("display-rate floor %d", rateMissed);
    }
    JudgeFrameCosts("snapper", pickerCost, floorCost, reusedCost, rateCost);
}

void FigureFrameCost(Picker* picker, DWORD linuxPid)
{
    BeginFigure(2, "Picker's CPU time per frame drawn, magnifier and snapper live");
    if (!linuxPid) {
        Note("not measured: picker's Linux process is unknown");
        Row("picker's CPU per frame", "-", "-", NAN, "<= 1.0", NotMeasured);
        return;
    }
    MagnifierFrames(picker, linuxPid);
    SnapperChanges(picker, linuxPid);
    EnsureMagnifierShown(picker);
}

// ---- figure 3 -----------------------------------------------------------------------------
// Each rate is posted on the clock for kPacedMs while a second thread posts a sentinel into
// the same queue every kSentinelMs and times until it shows: a flat queue keeps that wait
// short; a queue that grows makes it grow. The rate is flat when the late waits stay within
// kFlatGrowthMs of the early ones and the work left after the last post is under kFlatTailMs.
static const double kPacedMs = 1500;
static const double kSentinelMs = 100;
static const double kFlatGrowthMs = 20;
static const double kFlatTailMs = 60;
static const int kBisections = 6;
static const int kRepeats = 2;  // a rate is flat only if it is flat every time
static const int kBurst = 2000;

// After posting ended at lastPostMs: how long the process went on working, in ms; NaN if its
// CPU time could not be read.
static double WorkTail(DWORD linuxPid, double lastPostMs)
{
    double lastChange = lastPostMs;
    CpuReading last = ReadCpu(linuxPid);
    if (!last.ok) return NAN;
    for (double quietSince = NowMs(); NowMs() - quietSince < 150;) {
        IdleFor(10);
        CpuReading now = ReadCpu(linuxPid);
        if (!now.ok) return NAN;
        if (now.ns != last.ns) {
            last = now;
            lastChange = quietSince = NowMs();
        }
        if (NowMs() - lastPostMs > 60000) break;
    }
    return lastChange - lastPostMs;
}

double BurstRate(HWND target, UINT message, DWORD linuxPid)
{
    WaitCpuQuiet(linuxPid, 100, 5000);
    const double start = NowMs();
    for (int i = 0; i < kBurst; ++i)
        PostMessageA(target, message, 0, 0);
    const double posted = NowMs();
    const double drainedMs = posted - start + WorkTail(linuxPid, posted);
    return kBurst * 1000.0 / drainedMs;
}

// What is driven: a window, the message that makes it draw, its process, its sentinel.
struct Driven {
    HWND target;
    UINT message;
    DWORD linuxPid;
    Sentinel sentinel;
};

struct PacedRun {
    double postedRate = NAN;                     // as reached, from the first post to the last
    double earlyWaitMs = NAN, lateWaitMs = NAN;  // sentinel waits, medians of first and last 3
    double tailMs = NAN;
    bool flat = false;
};

static double MedianWait(const std::vector<SentinelMark>& marks, size_t from, size_t count)
{
    std::vector<double> part;
    for (size_t i = from; i < from + count && i < marks.size(); ++i)
        part.push_back(marks[i].waitMs);
    return Median(part);
}

static PacedRun PaceAt(const Driven& driven, double rate)
{
    PacedRun run;
    WaitCpuQuiet(driven.linuxPid, 100, 5000);
    const int count = static_cast<int>(rate * kPacedMs / 1000);
    SentinelProbe probe;
    StartSentinelProbe(&probe, driven.sentinel, kSentinelMs);
    const double start = NowMs(), interval = 1000.0 / rate;
    double last = start;
    for (int i = 0; i < count; ++i) {
        SpinUntil(start + i * interval);
        PostMessageA(driven.target, driven.message, 0, 0);
        last = NowMs();
    }
    run.postedRate = count > 1 ? (count - 1) * 1000.0 / (last - start) : NAN;
    const std::vector<SentinelMark> marks = StopSentinelProbe(&probe);
    run.tailMs = WorkTail(driven.linuxPid, last);
    if (marks.size() >= 6) {
        run.earlyWaitMs = MedianWait(marks, 0, 3);
        run.lateWaitMs = MedianWait(marks, marks.size() - 3, 3);
    }
    run.flat = run.lateWaitMs <= run.earlyWaitMs + kFlatGrowthMs && run.tailMs <= kFlatTailMs;
    return run;
}

struct FlatRate {
    double rate = NAN;      // the highest rate found flat, as posted
    double burst = NAN;     // a burst drained, median of 3
    std::string ladder;     // every rate tried
    bool measured = false;  // every reading worked
};

// The highest flat rate, bisected between a quarter of the burst rate and twice it.
static FlatRate FindFlatRate(const Driven& driven)
{
    FlatRate found;
    std::vector<double> bursts;
    for (int i = 0; i < 3; ++i)
        bursts.push_back(BurstRate(driven.target, driven.message, driven.linuxPid));
    found.burst = Median(bursts);
    if (std::isnan(found.burst)) return found;
    double low = found.burst / 4, high = found.burst * 2;
    found.measured = true;
    double flatPosted = 0;
    for (int step = 0; step <= kBisections; ++step) {
        const double rate = step == 0 ? low : (low + high) / 2;
        bool flat = true;
        double posted = 0;
        for (int repeat = 0; repeat < kRepeats && flat; ++repeat) {
            const PacedRun run = PaceAt(driven, rate);
            if (std::isnan(run.tailMs) || std::isnan(run.lateWaitMs)) found.measured = false;
            found.ladder += Format(" %.0f/s(posted %.0f, wait %.0f->%.0f ms, tail %.0f)%s", rate,
                                   run.postedRate, run.earlyWaitMs, run.lateWaitMs, run.tailMs,
                                   run.flat ? "" : "!");
            flat = run.flat;
            posted = run.postedRate;
        }
        if (step == 0) {
            if (!flat) {
                found.rate = 0;
                return found;
            }
            flatPosted = posted;
        } else if (flat) {
            low = rate;
            flatPosted = posted;
        } else {
            high = rate;
        }
    }
    found.rate = flatPosted;
    return found;
}

static std::string PerSecond(double rate)
{
    return Format("%.0f/s", rate);
}

Sentinel PickerSentinel(Picker* picker)
{
    return {picker->magnifier, GetDlgItem(picker->magnifier, IDC_MAG_ZOOM), true};
}

Sentinel FloorSentinel(const Helper& floor)
{
    return {floor.window, floor.window, false};
}

HWND FloorCoordinates(const Helper& floor)
{
    // The window holds the view and then the text (CreateViewControls).
    return GetWindow(GetWindow(floor.window, GW_CHILD), GW_HWNDNEXT);
}

HWND FloorColourText(const Helper& floor)
{
    // After the coordinates text: the swatch, then the RGB text (CreateViewControls).
    return GetWindow(GetWindow(FloorCoordinates(floor), GW_HWNDNEXT), GW_HWNDNEXT);
}

void FigureKeepingUp(Picker* picker, DWORD linuxPid)
{
    BeginFigure(3, "Keeping up: notices per second served with the magnifier live");
    Helper floor;
    if (!linuxPid || !EnsureMagnifierShown(picker) ||
        !StartMagnifierFloor(picker, RequiredFrame, 10, &floor)) {
        Note("not measured: the magnifier or its floor did not show, or picker's Linux process");
        Note("is unknown");
        Row("highest flat rate", "-", "-", NAN, ">= 0.8", NotMeasured);
        StopHelper(&floor);
        return;
    }
    const FlatRate p =
        FindFlatRate({picker->main, g_bench.mouseNotice, linuxPid, PickerSentinel(picker)});
    const FlatRate f =
        FindFlatRate({floor.window, WM_BENCH_FRAME, floor.linuxPid, FloorSentinel(floor)});
    StopHelper(&floor);
    SendMessageA(picker->magnifier, WM_COMMAND, CMD_MAGNIFIER_ZOOM, kZoom);
    Note("each rate posted on the clock for %.0f ms, a sentinel every %.0f ms (picker: a zoom",
         kPacedMs, kSentinelMs);
    Note("command to the magnifier, until its label shows it; the floor: a text to set). Flat:");
    Note("the last 3 sentinel waits within %.0f ms of the first 3 and under %.0f ms of work left",
         kFlatGrowthMs, kFlatTailMs);
    Note("after the last post, every one of %d tries; bisected %d times between a quarter of",
         kRepeats, kBisections);
    Note("the burst rate and twice it. floor: the required frame, as in figure 2.");
    Note("picker:%s", p.ladder.c_str());
    Note("floor: %s", f.ladder.c_str());
    const double ratio = p.measured && f.measured ? p.rate / f.rate : NAN;
    const Verdict v = JudgeOne(ratio, 0.8, false);
    Row("highest flat rate, as posted", PerSecond(p.rate), PerSecond(f.rate), ratio, ">= 0.8", v);
    Row("  a burst drained at", PerSecond(p.burst), PerSecond(f.burst), p.burst / f.burst, "-",
        Info);
    Row("  highest flat rate vs 1,000/s", PerSecond(p.rate), "1000/s", p.rate / 1000, ">= 1", Info);
    Summary("highest flat rate vs the floor's", ratio, ">= 0.8", v);
}
