// Picker on two monitors, one of them at negative coordinates or of another height: the
// magnifier's view, marker, swatch, texts and corner on each monitor and across the
// boundary, the tip inside the cursor's monitor at its edges and never seen out of place
// when it shows (first, and again on the other monitor after a mode switch or a pause),
// Shift+arrows across the boundary and never into the gap, a cursor in the gap, each
// monitor's refresh rate, and Exit.
#include "e2e.h"
#include "fakedisplay.h"
#include "tipwatch.h"

#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <string>
#include <vector>

static std::vector<RECT> g_monitors;  // the primary first
static RECT g_virtual;                // all monitors together
static HWND g_pattern;                // our window under everything, painted with Pattern()
static HWND g_magnifier;
static HWND g_snapper;

// A colour for every pixel of the virtual screen, never black or white: red and green
// are x and y modulo 256, blue tells x / 256 (modulo 8) and y / 256 (modulo 4).
static COLORREF Pattern(LONG x, LONG y)
{
    return RGB(x & 0xFF, y & 0xFF, 64 + (((x >> 8) & 7) << 4) + (((y >> 8) & 3) << 2));
}

// The pattern's x and y (x modulo 2048, y modulo 1024) of a colour it painted, or false.
static bool DecodePattern(COLORREF c, LONG* x, LONG* y)
{
    const int b = GetBValue(c) - 64;
    if (b < 0 || (b & 3) != 0 || b > 124) return false;
    *x = ((b >> 4) << 8) | GetRValue(c);
    *y = (((b >> 2) & 3) << 8) | GetGValue(c);
    return true;
}

static LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const LONG w = g_virtual.right - g_virtual.left, h = g_virtual.bottom - g_virtual.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (dib && bits) {
        DWORD* p = static_cast<DWORD*>(bits);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const COLORREF c = Pattern(x + g_virtual.left, y + g_virtual.top);
                p[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    EndPaint(window, &ps);
    return 0;
}

static HWND CreatePatternWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PatternProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "E2EMonitorPattern";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "pattern", WS_POPUP | WS_VISIBLE, g_virtual.left,
                             g_virtual.top, g_virtual.right - g_virtual.left,
                             g_virtual.bottom - g_virtual.top, NULL, NULL, wc.hInstance, NULL);
    UpdateWindow(w);
    PumpFor(300);
    return w;
}

static std::string HexText(COLORREF c)
{
    char text[32];
    snprintf(text, sizeof(text), "RGB(%02x, %02x, %02x)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

static std::string XYText(LONG x, LONG y)
{
    char text[32];
    snprintf(text, sizeof(text), "X=%02ld, Y=%02ld", static_cast<long>(x), static_cast<long>(y));
    return text;
}

static std::string Text(int id)
{
    return WindowText(GetDlgItem(g_magnifier, id));
}

static RECT WindowRect(HWND w)
{
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

static bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

static bool Holds(const RECT& r, LONG x, LONG y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

static int MonitorIndexOf(LONG x, LONG y)
{
    for (size_t i = 0; i < g_monitors.size(); ++i)
        if (Holds(g_monitors[i], x, y)) return static_cast<int>(i);
    return -1;
}

static std::string RectText(const RECT& r)
{
    char text[64];
    snprintf(text, sizeof(text), "(%ld, %ld, %ld, %ld)", static_cast<long>(r.left),
             static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    return text;
}

// Corners and edge midpoints of every monitor, its centre, and the two pixels on either
// side of the boundary between the monitors; the primary's top-left corner is left out,
// where Wine's own tray window sits.
static std::vector<POINT> Spots()
{
    std::vector<POINT> spots;
    for (size_t i = 0; i < g_monitors.size(); ++i) {
        const RECT& m = g_monitors[i];
        const LONG l = m.left, t = m.top, r = m.right - 1, b = m.bottom - 1;
        const LONG cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
        const POINT all[] = {{cx, cy}, {l, t},  {r, t},  {r, b}, {l, b},
                             {cx, t},  {r, cy}, {cx, b}, {l, cy}};
        for (const POINT& p : all)
            if (i != 0 || p.x > 80 || p.y > 80) spots.push_back(p);
    }
    return spots;
}

// The two pixels either side of the boundary between primary and second monitor, at a
// height both share.
static void BoundaryPixels(POINT* onPrimary, POINT* onSide)
{
    const RECT& p = g_monitors[0];
    const RECT& s = g_monitors[1];
    const LONG y = 300;
    if (s.right <= p.left) {
        *onPrimary = {p.left, y};
        *onSide = {s.right - 1, y};
    } else {
        *onPrimary = {p.right - 1, y};
        *onSide = {s.left, y};
    }
}

// A point below the shorter monitor, on no monitor at all.
static POINT GapPoint()
{
    const RECT& p = g_monitors[0];
    const RECT& s = g_monitors[1];
    if (s.bottom < p.bottom) return {(s.left + s.right) / 2, (s.bottom + p.bottom) / 2};
    return {(p.left + p.right) / 2, (p.bottom + s.bottom) / 2};
}

static void CheckViewAt(POINT at)
{
    HWND view = GetDlgItem(g_magnifier, IDC_MAG_VIEW);
    RECT client;
    GetClientRect(view, &client);
    POINT origin = {0, 0};
    ClientToScreen(view, &origin);
    const RECT area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    const ScreenGrab g = GrabScreenArea(area);
    const LONG w = g.w, h = g.h;
    if (w <= 0 || h <= 0) {
        ok(false, "at %ld, %ld: no view to grab", static_cast<long>(at.x), static_cast<long>(at.y));
        return;
    }
    // The marker: the one black row and the one black column.
    LONG markerX = -1, markerY = -1;
    for (LONG x = 0; x < w && markerX < 0; ++x) {
        int black = 0;
        for (LONG y = 0; y < h; ++y)
            black += g.At(g.x + x, g.y + y) == 0;
        if (black > h * 3 / 4) markerX = x;
    }
    for (LONG y = 0; y < h && markerY < 0; ++y) {
        int black = 0;
        for (LONG x = 0; x < w; ++x)
            black += g.At(g.x + x, g.y + y) == 0;
        if (black > w * 3 / 4) markerY = y;
    }
    ok(markerX >= 0 && markerY >= 0, "at %ld, %ld: no crosshair in the view (column %ld, row %ld)",
       static_cast<long>(at.x), static_cast<long>(at.y), static_cast<long>(markerX),
       static_cast<long>(markerY));
    if (markerX < 0 || markerY < 0) return;

    // Every other pixel is the pattern of one screen area, 2 x 2 view pixels to a screen
    // pixel, all of it on the cursor's monitor.
    const RECT& m = g_monitors[MonitorIndexOf(at.x, at.y)];
    int foreign = 0, offGrid = 0;
    LONG firstX = -1, firstY = -1;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            if (x == markerX || y == markerY) continue;
            LONG px, py;
            if (!DecodePattern(g.At(g.x + x, g.y + y), &px, &py)) {
                ++foreign;
                continue;
            }
            if (firstX < 0) {
                firstX = (px - x / 2) & 2047;
                firstY = (py - y / 2) & 1023;
            }
            if (px != ((firstX + x / 2) & 2047) || py != ((firstY + y / 2) & 1023)) ++offGrid;
        }
    ok(foreign == 0 && offGrid == 0,
       "at %ld, %ld: the view is not one enlarged screen area: %d pixels not of the pattern, "
       "%d out of place",
       static_cast<long>(at.x), static_cast<long>(at.y), foreign, offGrid);
    // The area's origin, back from modulo 2048 to the monitor's coordinates.
    const LONG srcX = m.left + ((firstX - m.left) & 2047);
    const LONG srcY = m.top + ((firstY - m.top) & 1023);
    const RECT source = {srcX, srcY, srcX + w / 2, srcY + h / 2};
    ok(Inside(source, m), "at %ld, %ld: the view shows %s, not all on the cursor's monitor %s",
       static_cast<long>(at.x), static_cast<long>(at.y), RectText(source).c_str(),
       RectText(m).c_str());
    // The marker lies on the view pixels of the cursor's screen pixel.
    const LONG pixelX = (at.x - srcX) * 2, pixelY = (at.y - srcY) * 2;
    ok(markerX >= pixelX && markerX < pixelX + 2 && markerY >= pixelY && markerY < pixelY + 2,
       "at %ld, %ld: the marker is at %ld, %ld, the cursor's pixel at %ld..%ld, %ld..%ld",
       static_cast<long>(at.x), static_cast<long>(at.y), static_cast<long>(markerX),
       static_cast<long>(markerY), static_cast<long>(pixelX), static_cast<long>(pixelX + 1),
       static_cast<long>(pixelY), static_cast<long>(pixelY + 1));
}

static void CheckSwatchShows(POINT at, COLORREF c)
{
    HWND swatch = GetDlgItem(g_magnifier, IDC_MAG_SWATCH);
    RECT client;
    GetClientRect(swatch, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(swatch, &centre);
    const COLORREF seen = ScreenPixel(centre.x, centre.y);
    ok(seen == c, "at %ld, %ld: the swatch shows %06lx, expected %06lx", static_cast<long>(at.x),
       static_cast<long>(at.y), static_cast<unsigned long>(seen), static_cast<unsigned long>(c));
}

// The magnifier stands in one of the four corners of the monitor, clear of the cursor.
static void CheckMagnifierCorner(POINT at)
{
    const RECT& m = g_monitors[MonitorIndexOf(at.x, at.y)];
    const RECT r = WindowRect(g_magnifier);
    const bool corner =
        (r.left == m.left || r.right == m.right) && (r.top == m.top || r.bottom == m.bottom);
    ok(corner && Inside(r, m) && !Holds(r, at.x, at.y),
       "at %ld, %ld: the magnifier is at %s, not in a corner of %s clear of the cursor",
       static_cast<long>(at.x), static_cast<long>(at.y), RectText(r).c_str(), RectText(m).c_str());
}

static void CheckMagnifier(Picker& p)
{
    TestSection("the magnifier on each monitor and across the boundary");
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    std::vector<POINT> spots = Spots();
    POINT a, b;
    BoundaryPixels(&a, &b);
    spots.push_back(a);
    spots.push_back(b);
    spots.push_back(a);
    for (const POINT& at : spots) {
        if (!PlaceCursor(at.x, at.y)) {
            ok(false, "precondition: the cursor did not stay at %ld, %ld", static_cast<long>(at.x),
               static_cast<long>(at.y));
            continue;
        }
        const COLORREF c = Pattern(at.x, at.y);
        const bool shown = NudgeUntil(g_pattern, [&] {
            return Text(IDC_MAG_RGB) == HexText(c) && Text(IDC_MAG_XY) == XYText(at.x, at.y) &&
                   IsWindowVisible(g_magnifier);
        });
        ok(shown, "at %ld, %ld: expected %s and %s, got %s and %s", static_cast<long>(at.x),
           static_cast<long>(at.y), HexText(c).c_str(), XYText(at.x, at.y).c_str(),
           Text(IDC_MAG_RGB).c_str(), Text(IDC_MAG_XY).c_str());
        PumpFor(100);
        Nudge(g_pattern);
        PumpFor(100);
        CheckMagnifierCorner(at);
        CheckViewAt(at);
        CheckSwatchShows(at, c);
    }
}

static void CheckTip(Picker& p)
{
    TestSection("the tip beside the cursor, inside the cursor's monitor");
    SendCommand(&p, IDM_CAPTURE_COLOR);
    for (const POINT& at : Spots()) {
        if (!PlaceCursor(at.x, at.y)) {
            ok(false, "precondition: the cursor did not stay at %ld, %ld", static_cast<long>(at.x),
               static_cast<long>(at.y));
            continue;
        }
        const RECT& m = g_monitors[MonitorIndexOf(at.x, at.y)];
        // Beside: within 40 pixels of the cursor on each axis, not over it.
        auto beside = [&] {
            const RECT r = WindowRect(g_snapper);
            const bool close = r.left - 40 <= at.x && at.x < r.right + 40 && r.top - 40 <= at.y &&
                               at.y < r.bottom + 40;
            return IsWindowVisible(g_snapper) && Inside(r, m) && close && !Holds(r, at.x, at.y);
        };
        ok(NudgeUntil(g_pattern, beside), "at %ld, %ld: the tip is at %s, on monitor %s",
           static_cast<long>(at.x), static_cast<long>(at.y),
           RectText(WindowRect(g_snapper)).c_str(), RectText(m).c_str());
    }
}

static POINT Centre(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Without a virtual desktop a tip shown before it is placed stands where it was for more
// than 300 ms: at first at (0, 0), later on the other monitor.
static void CheckTipShownInPlace(Picker& p)
{
    TestSection("the tip is seen only beside the cursor: at first, after a switch, a pause");
    const int half = GetSystemMetrics(SM_CXCURSOR) / 2, halfY = GetSystemMetrics(SM_CYCURSOR) / 2;
    // Started as the magnifier, then hidden by it, then by a pause: each time the cursor
    // goes to the other monitor first.
    const struct {
        int hidingMode;  // 0: the tip has not shown yet
        POINT to;
    } rounds[] = {
        {0, Centre(g_monitors[1])},
        {IDM_SHOW_MAGNIFIER, Centre(g_monitors[0])},
        {IDM_PAUSE_CAPTURE, Centre(g_monitors[1])},
    };
    for (const auto& r : rounds) {
        char what[64];
        snprintf(what, sizeof(what), "to %ld, %ld after command %d", static_cast<long>(r.to.x),
                 static_cast<long>(r.to.y), r.hidingMode);
        if (r.hidingMode) {
            SendCommand(&p, r.hidingMode);
            ok(NudgeUntil(g_pattern, [] { return !IsWindowVisible(g_snapper); }),
               "%s: the tip is still shown", what);
        } else {
            SendCommand(&p, IDM_SHOW_MAGNIFIER);
            ok(!IsWindowVisible(g_snapper), "%s: the tip showed before capture colour", what);
        }
        if (!PlaceCursor(r.to.x, r.to.y)) {
            ok(false, "%s: the cursor did not stay there", what);
            continue;
        }
        TipWatch watch;
        StartTipWatch(&watch, g_snapper);
        SendCommand(&p, IDM_CAPTURE_COLOR);
        const RECT& m = g_monitors[MonitorIndexOf(r.to.x, r.to.y)];
        const bool placed = NudgeUntil(g_pattern, [&] {
            const RECT tip = WindowRect(g_snapper);
            return IsWindowVisible(g_snapper) && tip.left == r.to.x + half &&
                   tip.top == r.to.y + halfY && Inside(tip, m);
        });
        ok(placed, "%s: the tip is %s at %s", what, IsWindowVisible(g_snapper) ? "shown" : "hidden",
           RectText(WindowRect(g_snapper)).c_str());
        PumpFor(100);
        CheckTipSeenOnlyAt(&watch, WindowRect(g_snapper), what);
    }
}

static void CheckArrow(WORD vk, POINT from, POINT to, const char* what)
{
    if (!PlaceCursor(from.x, from.y)) {
        ok(false, "precondition: the cursor did not stay at %ld, %ld", static_cast<long>(from.x),
           static_cast<long>(from.y));
        return;
    }
    ok(PressWithShift(vk), "%s: picker did not get the key notices", what);
    POINT now = {};
    WaitUntil(
        [&] {
            GetCursorPos(&now);
            return now.x == to.x && now.y == to.y;
        },
        1500);
    PumpFor(150);
    GetCursorPos(&now);
    ok(now.x == to.x && now.y == to.y, "%s: from %ld, %ld expected %ld, %ld, got %ld, %ld", what,
       static_cast<long>(from.x), static_cast<long>(from.y), static_cast<long>(to.x),
       static_cast<long>(to.y), static_cast<long>(now.x), static_cast<long>(now.y));
}

static void CheckKeys()
{
    TestSection("Shift+arrows across the boundary, never into the gap");
    POINT a, b;
    BoundaryPixels(&a, &b);
    const WORD toSide = b.x < a.x ? VK_LEFT : VK_RIGHT;
    const WORD toPrimary = b.x < a.x ? VK_RIGHT : VK_LEFT;
    CheckArrow(toSide, a, b, "onto the second monitor");
    CheckArrow(toPrimary, b, a, "back onto the primary");
    // Along the bottom row of the shorter monitor: down would enter the gap.
    const RECT& p = g_monitors[0];
    const RECT& s = g_monitors[1];
    const RECT& shorter = s.bottom < p.bottom ? s : p;
    const RECT& taller = s.bottom < p.bottom ? p : s;
    const LONG midX = (shorter.left + shorter.right) / 2;
    CheckArrow(VK_DOWN, {midX, shorter.bottom - 2}, {midX, shorter.bottom - 1},
               "down to the last row");
    CheckArrow(VK_DOWN, {midX, shorter.bottom - 1}, {midX, shorter.bottom - 1},
               "down into the gap");
    // On the taller monitor beside the gap: sideways toward it is refused.
    const bool tallerOnLeft = taller.left < shorter.left;
    const LONG edgeX = tallerOnLeft ? taller.right - 1 : taller.left;
    const LONG lowY = (shorter.bottom + taller.bottom) / 2;
    CheckArrow(tallerOnLeft ? VK_RIGHT : VK_LEFT, {edgeX, lowY}, {edgeX, lowY},
               "sideways into the gap");
    // The negative edge and the far edge of the whole layout.
    CheckArrow(VK_LEFT, {g_virtual.left, 100}, {g_virtual.left, 100},
               "left at the leftmost column");
    CheckArrow(VK_RIGHT, {g_virtual.right - 1, 100}, {g_virtual.right - 1, 100},
               "right at the rightmost column");
    CheckArrow(VK_UP, {g_virtual.left + 5, 0}, {g_virtual.left + 5, 0}, "up at the top row");
}

static void CheckGap(Picker& p)
{
    TestSection("a cursor in the gap changes no colour");
    const POINT gap = GapPoint();
    // Wine answers with what X holds there, which is our pattern: no pixel of any monitor.
    printf("GetPixel in the gap at %ld, %ld gives %08lx (the pattern: %08lx)\n",
           static_cast<long>(gap.x), static_cast<long>(gap.y),
           static_cast<unsigned long>(ScreenPixel(gap.x, gap.y)),
           static_cast<unsigned long>(Pattern(gap.x, gap.y)));
    const POINT before = {(g_monitors[0].left + g_monitors[0].right) / 2 + 7, 200};
    const COLORREF c = Pattern(before.x, before.y);

    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    PlaceCursor(before.x, before.y);
    ok(NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_RGB) == HexText(c); }),
       "precondition: the magnifier shows %s, not %s", Text(IDC_MAG_RGB).c_str(),
       HexText(c).c_str());
    const RECT placed = WindowRect(g_magnifier);
    if (!PlaceCursor(gap.x, gap.y)) {
        ok(false, "precondition: the cursor does not rest in the gap");
        return;
    }
    ok(NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_XY) == XYText(gap.x, gap.y); }),
       "in the gap the coordinates read %s", Text(IDC_MAG_XY).c_str());
    for (int i = 0; i < 10; ++i)
        Nudge(g_pattern);
    ok(Text(IDC_MAG_RGB) == HexText(c), "in the gap the magnifier shows %s, expected %s kept",
       Text(IDC_MAG_RGB).c_str(), HexText(c).c_str());
    const RECT now = WindowRect(g_magnifier);
    ok(EqualRect(&now, &placed), "in the gap the magnifier moved from %s to %s",
       RectText(placed).c_str(), RectText(now).c_str());
    CheckSwatchShows(gap, c);

    SendCommand(&p, IDM_CAPTURE_COLOR);
    PlaceCursor(before.x, before.y);
    NudgeUntil(g_pattern, [&] { return IsWindowVisible(g_snapper); });
    PumpFor(200);
    const RECT tip = WindowRect(g_snapper);
    PlaceCursor(gap.x, gap.y);
    for (int i = 0; i < 10; ++i)
        Nudge(g_pattern);
    PumpFor(200);
    const RECT tipNow = WindowRect(g_snapper);
    ok(EqualRect(&tip, &tipNow), "in the gap the tip moved from %s to %s", RectText(tip).c_str(),
       RectText(tipNow).c_str());
}

// Wine reports 60 Hz for the primary and 0 (taken as 60) for the second monitor; in picker,
// fakedisplay.dll makes the second one's mode report 20 Hz. The period is the cursor's
// monitor's, kept for each monitor until the display changes: a stream of moves draws
// at most 20 frames a second there (at most one a period, on any machine), more on the
// primary, before and after.
static void CheckRefreshRateOfEachMonitor(Picker& p)
{
    TestSection("the frames follow the refresh rate of the cursor's monitor");
    FakeDisplay fake;
    if (!StartFakeDisplay(p, &fake)) {
        ok(false, "fakedisplay.dll could not patch the library in picker");
        return;
    }
    const POINT primary = Centre(g_monitors[0]), side = Centre(g_monitors[1]);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(MonitorFromPoint(side, MONITOR_DEFAULTTONULL), &info)) {
        ok(false, "precondition: the second monitor's device name could not be read");
        return;
    }
    const DWORD kSideHz = 20;
    fake.setRate(kSideHz, info.szDevice);
    // A new rate comes with a display change, as Windows announces one.
    AnnounceDisplayChange(p);
    const LONG readsBefore = fake.modeReads();
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    ProbeWatchFrames(GetDlgItem(g_magnifier, IDC_MAG_VIEW), POINT{3, 3});
    const POINT spots[] = {primary, side, primary};
    for (const POINT& at : spots) {
        const bool onSide = at.x == side.x && at.y == side.y;
        const char* where = onSide ? "on the second monitor" : "on the primary";
        if (!PlaceCursor(at.x, at.y) ||
            !NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_XY) == XYText(at.x, at.y); })) {
            ok(false, "%s: the magnifier did not follow the cursor to %ld, %ld", where,
               static_cast<long>(at.x), static_cast<long>(at.y));
            continue;
        }
        PumpFor(400);
        ProbeReset();
        const double seconds = StreamHookMoves(g_pattern, 1000);
        const int frames = ProbeCount(WM_PROBE_FRAME);
        const double most = kSideHz * seconds + 3;
        printf("%s: %d frames in %.2f s\n", where, frames, seconds);
        if (onSide)
            ok(frames <= most, "%s (%lu Hz): expected at most %.0f frames, got %d", where, kSideHz,
               most, frames);
        else
            ok(frames > most, "%s (60 Hz): expected more than %.0f frames, got %d", where, most,
               frames);
    }
    // Each monitor's period is read once after the change, however often the cursor
    // crosses between them.
    const LONG reads = fake.modeReads() - readsBefore;
    ok(reads >= 1 && reads <= 2,
       "primary, second, primary: expected one mode read for each monitor, got %ld", reads);
    ProbeWatchFrames(NULL, POINT{0, 0});
    fake.setRate(0, NULL);
}

int main()
{
    g_monitors = MonitorRects();
    if (g_monitors.size() != 2 || GetSystemMetrics(SM_CMONITORS) != 2) {
        ok(false, "precondition: expected two monitors, Wine reports %d",
           static_cast<int>(g_monitors.size()));
        return TestFinish();
    }
    g_virtual = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    g_virtual.right = g_virtual.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    g_virtual.bottom = g_virtual.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    printf("monitors: primary %s, second %s\n", RectText(g_monitors[0]).c_str(),
           RectText(g_monitors[1]).c_str());

    ResetSettings();
    g_pattern = CreatePatternWindow();
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    g_magnifier = p.magnifier;
    g_snapper = p.snapper;
    SendCommand(&p, IDM_RGB_HEX);
    HWND tray = FindWindowA("__winex11_standalone_tray", NULL);
    ok(WaitUntil([&] {
           tray = FindWindowA("__winex11_standalone_tray", NULL);
           return tray && IsWindowVisible(tray);
       }),
       "precondition: Wine's tray window does not show picker's icon");

    CheckMagnifier(p);
    CheckTipShownInPlace(p);
    CheckTip(p);
    CheckKeys();
    CheckGap(p);
    CheckRefreshRateOfEachMonitor(p);

    TestSection("Exit saves and removes the icon");
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
    DWORD type = 0, mode = 99;
    ok(GetSetting(SETTING_CAPTURE_STATUS, &type, &mode) && mode == 1,
       "stored capture mode: expected 1, got %lu", static_cast<unsigned long>(mode));
    ok(WaitUntil([&] { return !IsWindow(tray) || !IsWindowVisible(tray); }),
       "Wine's tray window still shows an icon after Exit");
    ProbeStop();
    return TestFinish();
}
