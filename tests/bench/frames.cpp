// Figures 2 and 3: picker's CPU time per notice with the magnifier and with the snapper
// live, against the same work done by a floor helper (bench.exe in a helper mode, driven and
// measured exactly like picker), and the highest notice rate picker keeps up with.
#include "bench.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"
#include "picker/resource.h"

static const int kFrameRounds = 3;
static const int kFrames = 1000;         // notices per round and side
static const double kFrameRate = 500.0;  // per second: each is served on its own, as from a mouse
static const int kChanges = 150;         // colour changes per round and side
static const COLORREF kColourA = RGB(40, 160, 90);
static const COLORREF kColourB = RGB(200, 60, 60);
static const COLORREF kColourC = RGB(90, 90, 210);
static const int kZoom = 2;  // the magnifier's zoom with an empty registry

// ---- the floor helpers (run in a bench.exe of their own) ---------------------------------
enum MagnifierFloor { BareFrame, PerFrameObjects, DesignFrame };
// Steps of the design's frame, timed (wall clock) in the helper.
enum Step {
    StepCursor,
    StepPixel,
    StepText,
    StepCursorAgain,
    StepMake,
    StepStretch,
    StepMarker,
    StepBlit,
    StepFree,
    kStepCount
};
static const char* const kStepNames[kStepCount] = {
    "cursor",     "pixel",     "coordinates text", "cursor again", "DC+bitmap made",
    "StretchBlt", "crosshair", "BitBlt",           "freed"};
static const WPARAM kStepFrames = 0xFFFF;  // WM_BENCH_STEP: the number of frames timed

static int g_viewWidth, g_viewHeight;
static MagnifierFloor g_floor;
static HWND g_view, g_text;  // the design frame's view and coordinates text
static HDC g_screenDc, g_windowDc, g_memoryDc;
static HBITMAP g_memoryBitmap;
static COLORREF g_lastColour = CLR_INVALID;
static int g_tipWidth;
static double g_stepMs[kStepCount];
static int g_framesTimed;
static void (*g_frame)(HWND window);

// One frame of work the cheapest way: one StretchBlt of the source rectangle round the
// cursor into a kept memory bitmap of the view's size, and one BitBlt to our window.
static void BareMagnifierFrame(HWND)
{
    POINT cursor;
    GetCursorPos(&cursor);
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    StretchBlt(g_memoryDc, 0, 0, g_viewWidth, g_viewHeight, g_screenDc, cursor.x - srcW / 2,
               cursor.y - srcH / 2, srcW, srcH, SRCCOPY);
    BitBlt(g_windowDc, 0, 0, g_viewWidth, g_viewHeight, g_memoryDc, 0, 0, SRCCOPY);
}

// The frame the design asks for, step by step: cursor, pixel, coordinates text, and the zoom
// view composed in a memory DC and bitmap made and freed for this frame.
static void DesignMagnifierFrame(HWND window)
{
    double mark[kStepCount + 1];
    int step = 0;
    mark[step++] = NowMs();
    POINT cursor;
    GetCursorPos(&cursor);
    mark[step++] = NowMs();
    HDC screen = GetDC(NULL);
    COLORREF colour = GetPixel(screen, cursor.x, cursor.y);
    ReleaseDC(NULL, screen);
    mark[step++] = NowMs();
    if (g_text) {
        char text[32];
        wsprintfA(text, "X=%02d, Y=%02d", static_cast<int>(cursor.x), static_cast<int>(cursor.y));
        SetWindowTextA(g_text, text);
    }
    mark[step++] = NowMs();
    GetCursorPos(&cursor);
    mark[step++] = NowMs();
    HWND target = g_view ? g_view : window;
    HDC viewDc = GetDC(target);
    HDC memoryDc = CreateCompatibleDC(viewDc);
    HBITMAP bitmap = CreateCompatibleBitmap(viewDc, g_viewWidth, g_viewHeight);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    SetStretchBltMode(memoryDc, COLORONCOLOR);
    mark[step++] = NowMs();
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    screen = GetDC(NULL);
    StretchBlt(memoryDc, 0, 0, g_viewWidth, g_viewHeight, screen, cursor.x - srcW / 2,
               cursor.y - srcH / 2, srcW, srcH, SRCCOPY);
    ReleaseDC(NULL, screen);
    mark[step++] = NowMs();
    MoveToEx(memoryDc, 0, g_viewHeight / 2, NULL);
    LineTo(memoryDc, g_viewWidth, g_viewHeight / 2);
    MoveToEx(memoryDc, g_viewWidth / 2, 0, NULL);
    LineTo(memoryDc, g_viewWidth / 2, g_viewHeight);
    mark[step++] = NowMs();
    BitBlt(viewDc, 0, 0, g_viewWidth, g_viewHeight, memoryDc, 0, 0, SRCCOPY);
    mark[step++] = NowMs();
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(target, viewDc);
    mark[step] = NowMs();
    for (int i = 0; i < kStepCount; ++i)
        g_stepMs[i] += mark[i + 1] - mark[i];
    ++g_framesTimed;
    (void)colour;
}

// The bare frame with the DCs and bitmap made and freed per frame, as the design asks.
static void PerFrameMagnifierFrame(HWND window)
{
    POINT cursor;
    GetCursorPos(&cursor);
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, g_viewWidth, g_viewHeight);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    SetStretchBltMode(memoryDc, COLORONCOLOR);
    const int srcW = g_viewWidth / kZoom, srcH = g_viewHeight / kZoom;
    HDC screen = GetDC(NULL);
    StretchBlt(memoryDc, 0, 0, g_viewWidth, g_viewHeight, screen, cursor.x - srcW / 2,
               cursor.y - srcH / 2, srcW, srcH, SRCCOPY);
    ReleaseDC(NULL, screen);
    BitBlt(windowDc, 0, 0, g_viewWidth, g_viewHeight, memoryDc, 0, 0, SRCCOPY);
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
}

// What the snapper must do when the colour changed: read the pixel under the cursor, fit
// the tip to the new text, and draw its field, swatch and text in a window of our own.
static void SnapperFloorFrame(HWND window)
{
    POINT cursor;
    GetCursorPos(&cursor);
    HDC screen = GetDC(NULL);
    COLORREF colour = GetPixel(screen, cursor.x, cursor.y);
    ReleaseDC(NULL, screen);
    if (colour == g_lastColour) return;
    g_lastColour = colour;
    char text[32];
    const int length = wsprintfA(text, "RGB(%02x, %02x, %02x)", GetRValue(colour),
                                 GetGValue(colour), GetBValue(colour));
    HDC dc = GetDC(window);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, length, &extent);
    const int width = extent.cx + 24;
    if (width != g_tipWidth) {
        g_tipWidth = width;
        SetWindowPos(window, NULL, 0, 0, width, 20,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    RECT field = {0, 0, width, 20}, swatch = {2, 2, 18, 18};
    FillRect(dc, &field, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &swatch, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 20, 2, text, length);
    ReleaseDC(window, dc);
    ValidateRect(window, NULL);
}

static LRESULT CALLBACK FloorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_BENCH_FRAME: g_frame(window); return 0;
    case WM_BENCH_STEP:
        if (wParam == kStepFrames) return g_framesTimed;
        return wParam < kStepCount && g_framesTimed
                   ? static_cast<LRESULT>(g_stepMs[wParam] * 10000 / g_framesTimed)
                   : 0;
    case WM_ERASEBKGND: return 1;  // every pixel is drawn by the frames
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The design frame draws, like the magnifier, into a sunken static view beside a text.
static void CreateDesignControls(HWND window, HINSTANCE instance)
{
    g_view = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT,
                             0, 0, g_viewWidth + 4, g_viewHeight + 4, window, NULL, instance, NULL);
    g_text =
        CreateWindowExA(0, "STATIC", "XY text", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE,
                        0, g_viewHeight + 6, g_viewWidth, 14, window, NULL, instance, NULL);
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(g_text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// bench.exe floor-magnifier WIDTH HEIGHT KIND X Y | floor-snapper X Y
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
        width = g_viewWidth + (g_floor == DesignFrame ? 4 : 0);
        height = g_viewHeight + (g_floor == DesignFrame ? 20 : 0);
        g_frame = g_floor == BareFrame         ? BareMagnifierFrame
                  : g_floor == PerFrameObjects ? PerFrameMagnifierFrame
                                               : DesignMagnifierFrame;
    } else {
        width = 90;
        height = 20;
        x = atoi(argv[2]);
        y = atoi(argv[3]);
        g_frame = SnapperFloorFrame;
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
    if (magnifier && g_floor == DesignFrame) CreateDesignControls(window, instance);
    UpdateWindow(window);
    if (magnifier && g_floor == BareFrame) {
        g_windowDc = GetDC(window);
        g_screenDc = GetDC(NULL);
        g_memoryDc = CreateCompatibleDC(g_windowDc);
        g_memoryBitmap = CreateCompatibleBitmap(g_windowDc, width, height);
        SelectObject(g_memoryDc, g_memoryBitmap);
        SetStretchBltMode(g_memoryDc, COLORONCOLOR);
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
// Posts count messages to target at rate per second, pacing on the clock alone, waits until
// its process is quiet, and gives that process's CPU time per message in microseconds.
static double CpuPerMessage(HWND target, UINT message, int count, double rate, DWORD linuxPid)
{
    WaitCpuQuiet(linuxPid, 100, 3000);
    CpuReading before = ReadCpu(linuxPid);
    const double start = NowMs(), interval = 1000.0 / rate;
    for (int i = 0; i < count; ++i) {
        SpinUntil(start + i * interval);
        PostMessageA(target, message, 0, 0);
    }
    WaitCpuQuiet(linuxPid, 100, 10000);
    CpuReading after = ReadCpu(linuxPid);
    return static_cast<double>(after.ns - before.ns) / 1000.0 / count;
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
// and waiting until the target shows the new colour at swatch: CPU per change in us.
static double CpuPerColourChange(HWND target, UINT message, POINT swatch, int count, DWORD linuxPid,
                                 int* missed)
{
    WaitCpuQuiet(linuxPid, 100, 3000);
    CpuReading before = ReadCpu(linuxPid);
    for (int i = 0; i < count; ++i) {
        const COLORREF colour = i % 2 == 0 ? kColourB : kColourA;
        SetTestWindowColour(g_bench.test, colour);
        WaitScreenPixel(g_bench.cursor, colour, 1000);
        PostMessageA(target, message, 0, 0);
        if (!WaitScreenPixel(swatch, colour, 1000)) ++*missed;
    }
    WaitCpuQuiet(linuxPid, 100, 10000);
    CpuReading after = ReadCpu(linuxPid);
    return static_cast<double>(after.ns - before.ns) / 1000.0 / count;
}

bool EnsureMagnifierShown(Picker* picker)
{
    SendCommand(picker, IDM_SHOW_MAGNIFIER);
    MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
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

static void MagnifierFrames(Picker* picker, DWORD linuxPid)
{
    if (!EnsureMagnifierShown(picker)) {
        Note("skipped: the magnifier did not show");
        return;
    }
    RECT client = {};
    GetClientRect(GetDlgItem(picker->magnifier, IDC_MAG_VIEW), &client);
    const int width = client.right, height = client.bottom;
    const int y = 720 - height;
    Helper floors[3];  // BareFrame, PerFrameObjects, DesignFrame
    for (int kind = 0; kind < 3; ++kind) {
        std::string args = Format("floor-magnifier %d %d %d %d %d", width, height, kind,
                                  10 + kind * (width + 20), y);
        if (!StartHelper("bench.exe", args.c_str(), FLOOR_CLASS, &floors[kind])) {
            for (Helper& h : floors)
                StopHelper(&h);
            Note("skipped: the floor helper did not start");
            return;
        }
    }
    std::vector<double> pickerCost, floorCost[3];
    for (int round = 0; round < kFrameRounds; ++round) {
        pickerCost.push_back(
            CpuPerMessage(picker->main, g_bench.mouseNotice, kFrames, kFrameRate, linuxPid));
        for (int kind = 0; kind < 3; ++kind)
            floorCost[kind].push_back(CpuPerMessage(floors[kind].window, WM_BENCH_FRAME, kFrames,
                                                    kFrameRate, floors[kind].linuxPid));
    }
    // Where the design's frame spends its time, timed in its helper (wall clock, so waits
    // for wineserver and the X server count).
    std::string steps;
    double stepsTotal = 0;
    for (int step = 0; step < kStepCount; ++step) {
        DWORD_PTR tenths = 0;
        SendMessageTimeoutA(floors[DesignFrame].window, WM_BENCH_STEP, step, 0, SMTO_NORMAL, 2000,
                            &tenths);
        steps += Format("%s%s %.0f", step ? ", " : "", kStepNames[step], tenths / 10.0);
        stepsTotal += tenths / 10.0;
    }
    for (Helper& h : floors)
        StopHelper(&h);
    const double p = Median(pickerCost), b = Median(floorCost[BareFrame]);
    const double d = Median(floorCost[PerFrameObjects]), f = Median(floorCost[DesignFrame]);
    Note("magnifier live, view %d x %d, zoom %d, cursor still over a window of one colour;", width,
         height, kZoom);
    Note("%d rounds of %d notices posted at %.0f/s; medians of CPU time per notice.", kFrameRounds,
         kFrames, kFrameRate);
    Note("floor: a process of its own, driven alike: per message one StretchBlt of the source");
    Note("rectangle into a memory bitmap of the view's size and one BitBlt to its window.");
    Note("ratio: the median of the rounds' own ratios.");
    const double ratio = PairedRatio(pickerCost, floorCost[BareFrame]);
    const Verdict v = ratio <= 1.25 ? Meets : Misses;
    Row("magnifier: picker's CPU per notice", Micro(p), Micro(b), ratio, "<= 1.25", v);
    Row("  vs the floor making DCs and bitmap per frame", Micro(p), Micro(d),
        PairedRatio(pickerCost, floorCost[PerFrameObjects]), "-", Info);
    Row("  vs the design's whole frame done by a helper", Micro(p), Micro(f),
        PairedRatio(pickerCost, floorCost[DesignFrame]), "-", Info);
    Note("the design's frame (cursor, pixel, coordinates text, cursor again, view with DCs and");
    Note("bitmap made per frame, crosshair) in the helper, wall time %.0f us per frame:",
         stepsTotal);
    Note("  %s", steps.c_str());
    Summary("magnifier CPU per notice", ratio, "<= 1.25", v);
}

static void SnapperChanges(Picker* picker, DWORD linuxPid)
{
    SendCommand(picker, IDM_CAPTURE_COLOR);
    SetTestWindowColour(g_bench.test, kColourA);
    WaitScreenPixel(g_bench.cursor, kColourA, 1000);
    PostMessageA(picker->main, g_bench.mouseNotice, 0, 0);
    if (!WaitUntil([&] { return IsWindowVisible(picker->snapper) != FALSE; }, 3000)) {
        Note("skipped: the snapper did not show");
        return;
    }
    PumpFor(200);
    RECT tip;
    GetWindowRect(picker->snapper, &tip);
    const POINT pickerSwatch = {tip.left + 10, tip.top + 10};
    Helper floor;
    if (!StartHelper("bench.exe", "floor-snapper 40 600", FLOOR_CLASS, &floor)) {
        Note("skipped: the floor helper did not start");
        return;
    }
    RECT floorRect;
    GetWindowRect(floor.window, &floorRect);
    const POINT floorSwatch = {floorRect.left + 10, floorRect.top + 10};
    std::vector<double> pickerCost, floorCost;
    int pickerMissed = 0, floorMissed = 0;
    for (int round = 0; round < kFrameRounds; ++round) {
        pickerCost.push_back(CpuPerColourChange(picker->main, g_bench.mouseNotice, pickerSwatch,
                                                kChanges, linuxPid, &pickerMissed));
        floorCost.push_back(CpuPerColourChange(floor.window, WM_BENCH_FRAME, floorSwatch, kChanges,
                                               floor.linuxPid, &floorMissed));
    }
    StopHelper(&floor);
    SetTestWindowColour(g_bench.test, kColourA);
    const double p = Median(pickerCost), f = Median(floorCost);
    Note("snapper live, the colour under the cursor changed before every notice;");
    Note("%d rounds of %d changes, each waited for on screen; medians of CPU time per change.",
         kFrameRounds, kChanges);
    Note("floor: read the pixel under the cursor, fit the window's width to the new text and");
    Note("draw field, swatch and text in a window of its own (no move: the cursor stays put).");
    if (pickerMissed || floorMissed)
        Note("changes not seen on screen within 1 s: picker %d, floor %d", pickerMissed,
             floorMissed);
    const double ratio = PairedRatio(pickerCost, floorCost);
    const Verdict v = ratio <= 1.25 ? Meets : Misses;
    Row("snapper: picker's CPU per colour change", Micro(p), Micro(f), ratio, "<= 1.25", v);
    Summary("snapper CPU per colour change", ratio, "<= 1.25", v);
}

void FigureFrameCost(Picker* picker, DWORD linuxPid)
{
    BeginFigure(2, "Picker's CPU time per notice, magnifier and snapper live");
    if (!linuxPid) {
        Note("skipped: picker's Linux process is unknown");
        return;
    }
    MagnifierFrames(picker, linuxPid);
    SnapperChanges(picker, linuxPid);
    EnsureMagnifierShown(picker);
}

// ---- figure 3 -----------------------------------------------------------------------------
// Measured from the process's CPU time, not with probe.dll: a second hook in picker's chain,
// and a report per notice, would cost picker more than a tenth of what it is measured for.
static const int kRates[] = {250, 500, 750, 1000, 1250, 1500, 2000, 3000, 4000};
static const double kPacedMs = 2000;
static const double kFlatTailMs = 60;  // work left after the last post: under 3 % of the run
static const int kBurst = 2000;

// After posting ended at lastPostMs: how long the process went on working, in ms.
static double WorkTail(DWORD linuxPid, double lastPostMs)
{
    double lastChange = lastPostMs;
    unsigned long long last = ReadCpu(linuxPid).ns;
    for (double quietSince = NowMs(); NowMs() - quietSince < 150;) {
        IdleFor(10);
        unsigned long long now = ReadCpu(linuxPid).ns;
        if (now != last) {
            last = now;
            lastChange = quietSince = NowMs();
        }
        if (NowMs() - lastPostMs > 60000) break;
    }
    return lastChange - lastPostMs;
}

// Posts notices at rate for kPacedMs, pacing on the clock alone: the tail of work left.
static double PacedTail(HWND target, UINT message, DWORD linuxPid, int rate)
{
    WaitCpuQuiet(linuxPid, 100, 5000);
    const int count = static_cast<int>(rate * kPacedMs / 1000);
    const double start = NowMs(), interval = 1000.0 / rate;
    for (int i = 0; i < count; ++i) {
        SpinUntil(start + i * interval);
        PostMessageA(target, message, 0, 0);
    }
    return WorkTail(linuxPid, NowMs());
}

// Messages per second a process drains from a burst posted at once.
static double BurstRate(HWND target, UINT message, DWORD linuxPid)
{
    WaitCpuQuiet(linuxPid, 100, 5000);
    const double start = NowMs();
    for (int i = 0; i < kBurst; ++i)
        PostMessageA(target, message, 0, 0);
    const double posted = NowMs();
    const double drainedMs = posted - start + WorkTail(linuxPid, posted);
    return kBurst * 1000.0 / drainedMs;
}

static std::string PerSecond(double rate)
{
    return Format("%.0f/s", rate);
}

void FigureKeepingUp(Picker* picker, DWORD linuxPid)
{
    BeginFigure(3, "Keeping up: notices per second served with the magnifier live");
    if (!linuxPid || !EnsureMagnifierShown(picker)) {
        Note("skipped: the magnifier did not show or picker's Linux process is unknown");
        return;
    }
    int best = 0;
    bool gaveUp = false;
    std::string ladder;
    for (int rate : kRates) {
        const double tail = PacedTail(picker->main, g_bench.mouseNotice, linuxPid, rate);
        ladder += Format(" %d/s:%.0f", rate, tail);
        if (tail > kFlatTailMs) {
            gaveUp = true;
            break;
        }
        best = rate;
    }
    std::vector<double> bursts;
    for (int i = 0; i < 3; ++i)
        bursts.push_back(BurstRate(picker->main, g_bench.mouseNotice, linuxPid));
    const double burst = Median(bursts);

    // What the platform allows the same kind of work: the floors of figure 2, drained alike.
    RECT client = {};
    GetClientRect(GetDlgItem(picker->magnifier, IDC_MAG_VIEW), &client);
    double floorRate[3] = {NAN, NAN, NAN};
    for (int kind = 0; kind < 3; ++kind) {
        Helper floor;
        std::string args = Format("floor-magnifier %d %d %d 10 %d", client.right, client.bottom,
                                  kind, 720 - client.bottom);
        if (!StartHelper("bench.exe", args.c_str(), FLOOR_CLASS, &floor)) continue;
        std::vector<double> rates;
        for (int i = 0; i < 3; ++i)
            rates.push_back(BurstRate(floor.window, WM_BENCH_FRAME, floor.linuxPid));
        floorRate[kind] = Median(rates);
        StopHelper(&floor);
    }
    Note("paced for %.0f ms at each rate, on the clock; ms of work left after the last notice:",
         kPacedMs);
    Note("%s", ladder.c_str());
    Note("flat: under %.0f ms left (the queue grew by under 3 %%). Read from picker's CPU time;",
         kFlatTailMs);
    Note("bursts of %d notices posted at once, medians of 3.", kBurst);
    const double ratio = best / 1000.0;
    const Verdict v = best >= 1000 ? Meets : Misses;
    Row(gaveUp ? "highest paced rate with a flat queue" : "highest paced rate tried, still flat",
        PerSecond(best), "1000/s", ratio, ">= 1", v);
    Row("  a burst drained at", PerSecond(burst), "1000/s", burst / 1000.0, "-", Info);
    Row("  the bare floor's frames drained at", PerSecond(floorRate[BareFrame]), "1000/s",
        floorRate[BareFrame] / 1000.0, "-", Info);
    Row("  the floor with per-frame DCs and bitmap", PerSecond(floorRate[PerFrameObjects]),
        "1000/s", floorRate[PerFrameObjects] / 1000.0, "-", Info);
    Row("  the design's whole frame done by a helper", PerSecond(floorRate[DesignFrame]), "1000/s",
        floorRate[DesignFrame] / 1000.0, "-", Info);
    Summary("notices served per second vs 1,000/s", ratio, ">= 1", v);
}
