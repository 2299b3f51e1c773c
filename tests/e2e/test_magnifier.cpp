// The magnifier window seen from another process: when it appears, its colour and
// coordinate texts for colours painted here, the zoom label, the jumps to another corner,
// the crosshair or the cursor image in its view, the commands it ignores, and WM_CLOSE.
#include "e2e.h"

#include "../../common/colortext.h"
#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <string>

// LookAt compares the grabbed pixels with these two values exactly, without tolerance. Black is
// also the pattern's first colour, which CheckFirstAppearance needs to equal the last shown colour
// at start.
static const COLORREF kWhite = RGB(255, 255, 255);
static const COLORREF kBlack = RGB(0, 0, 0);
// CornerRect and MarkerOn calculate the expected positions from this size, and CheckCoordinates
// has its last pixel, (1023, 767), written out. On a desktop of another size these expectations no
// longer hold.
static const LONG kScreenW = 1024, kScreenH = 768;  // the session's virtual desktop

static HWND g_pattern;    // our test window under the whole work area
// Set once in main, before the first section. The helpers below use it without a check, so main
// gives up early when picker has no magnifier.
static HWND g_magnifier;  // picker's

// For checks that nothing happens. There is no condition to wait for, so a fixed number of nudges
// and a short pump give picker the chance to react wrongly. Where a change is expected, the
// sections use NudgeUntil instead.
static void NudgeTimes(int n)
{
    for (int i = 0; i < n; ++i)
        Nudge(g_pattern);
    PumpFor(100);
}

static std::string Text(int id)
{
    return WindowText(GetDlgItem(g_magnifier, id));
}

// The text expected in the RgbHex form: two lower-case digits for each part, so RGB(10, 120, 200)
// becomes "RGB(0a, 78, c8)".
static std::string HexText(COLORREF c)
{
    char text[32];
    snprintf(text, sizeof(text), "RGB(%02x, %02x, %02x)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The send is synchronous: when it returns in time the magnifier has already dealt with the
// command, so CheckZoomLabel can read the label at once. The timeout keeps a hung picker from
// blocking the test for more than 5 s. The outcome is not reported here, it shows in the caller's
// next check.
static void SendToMagnifier(WPARAM id, LPARAM value)
{
    DWORD_PTR result;
    SendMessageTimeoutA(g_magnifier, WM_COMMAND, id, value, SMTO_NORMAL, 5000, &result);
}

static RECT MagnifierRect()
{
    RECT r = {};
    GetWindowRect(g_magnifier, &r);
    return r;
}

static bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Paints the pattern in a colour and waits until the magnifier has taken it.
static bool ShowColour(COLORREF c)
{
    // The form has to be set before the colour, because a new form shows only at the next colour
    // change and the wait below compares with the hex text. Callers are left with the hex form,
    // which CheckIgnoredCommands relies on. If the colour is already shown in hex, the wait is met
    // without any change.
    SendToMagnifier(CMD_MAGNIFIER_FORMAT, RgbHex);
    SetTestWindowColour(g_pattern, c);
    return NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_RGB) == HexText(c); });
}

// ---- the view's pixels as the screen shows them -----------------------------------------
static Shot GrabView()
{
    return GrabControl(GetDlgItem(g_magnifier, IDC_MAG_VIEW));
}

struct MarkerLook {
    int rowBlack = 0, columnBlack = 0;  // black pixels on the marker's row and column
    int strayOffLines = 0;              // pixels off both lines that are not white
    // The extent starts inverted, so the first non-white pixel sets all four values. In an
    // all-white view maxX stays -1, which CheckCursorImage takes to mean that nothing was drawn.
    LONG minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;  // extent of non-white
};

// Counts in one pass over the view. The pixel where the lines cross counts for both the row and
// the column, so a whole crosshair gives exactly s.w and s.h. A marker position outside the view
// gives counts of zero on that line.
static MarkerLook LookAt(const Shot& s, LONG cx, LONG cy)
{
    MarkerLook look;
    for (LONG y = 0; y < s.h; ++y) {
        for (LONG x = 0; x < s.w; ++x) {
            const COLORREF c = s.At(x, y);
            if (y == cy && c == kBlack) ++look.rowBlack;
            if (x == cx && c == kBlack) ++look.columnBlack;
            if (c == kWhite) continue;
            // A pixel on one of the lines that is neither black nor white is not a stray. It shows
            // up as a missing black pixel in the row or column count instead.
            if (x != cx && y != cy) ++look.strayOffLines;
            if (x < look.minX) look.minX = x;
            if (y < look.minY) look.minY = y;
            if (x > look.maxX) look.maxX = x;
            if (y > look.maxY) look.maxY = y;
        }
    }
    return look;
}

static bool FullCrosshair(LONG cx, LONG cy)
{
    Shot s = GrabView();
    // Without this an empty grab would pass as a crosshair, since zero black pixels equal a width
    // and height of zero.
    if (s.w == 0) return false;
    MarkerLook look = LookAt(s, cx, cy);
    return look.rowBlack == s.w && look.columnBlack == s.h && look.strayOffLines == 0;
}

// ---- sections ---------------------------------------------------------------------------
static void CheckFirstAppearance()
{
    // This section has to come first: it needs the colour and zoom that picker starts with, and
    // the pattern still black under the cursor that main put at (500, 400).
    TestSection("hidden until the first colour change");
    SendToMagnifier(CMD_MAGNIFIER_FORMAT, RgbHex);
    NudgeTimes(5);
    ok(!IsWindowVisible(g_magnifier), "on a black pixel (the last shown colour at start) the "
                                      "magnifier must stay hidden");
    // The coordinates follow the cursor even while the window is hidden, whereas the RGB text
    // below waits for a colour change.
    ok(Text(IDC_MAG_XY) == "X=500, Y=400",
       "coordinates while hidden: expected X=500, Y=400, got %s", Text(IDC_MAG_XY).c_str());
    ok(Text(IDC_MAG_RGB) == "RGB Text",
       "without a colour change the RGB text stays \"RGB Text\", got %s",
       Text(IDC_MAG_RGB).c_str());
    ok(Text(IDC_MAG_ZOOM) == "1:2", "zoom label at start: expected 1:2, got %s",
       Text(IDC_MAG_ZOOM).c_str());

    TestSection("shown at the first colour change");
    SetTestWindowColour(g_pattern, RGB(153, 102, 51));
    // The texts are read below without another wait, so they must be in place by the time the
    // window is visible.
    ok(NudgeUntil(g_pattern, [] { return IsWindowVisible(g_magnifier) != FALSE; }),
       "the magnifier did not appear after the colour under the cursor changed");
    ok(Text(IDC_MAG_RGB) == "RGB(99, 66, 33)", "RGB text: expected RGB(99, 66, 33), got %s",
       Text(IDC_MAG_RGB).c_str());
    // The parts run on a scale of 240. The largest and smallest are 153 and 51: luminance is
    // 204/510 of 240, or 96, and saturation is 102/204 of 240, or 120. Green lies halfway between
    // them and red is the largest, so the hue is half of 40.
    ok(Text(IDC_MAG_HLS) == "HLS(20, 96, 120)", "HLS text: expected HLS(20, 96, 120), got %s",
       Text(IDC_MAG_HLS).c_str());
    RECT r = MagnifierRect();
    ok(r.left == 0 && r.top == 0,
       "with the cursor far away it stays at the origin, is at (%ld, %ld)", r.left, r.top);
    LONG exStyle = GetWindowLongA(g_magnifier, GWL_EXSTYLE);
    ok((exStyle & WS_EX_TOPMOST) && (exStyle & WS_EX_TOOLWINDOW),
       "extended style 0x%08lx: expected a top-most tool window", exStyle);
    ok(GetForegroundWindow() != g_magnifier, "showing the magnifier activated it");
}

struct FormatCase {
    const char* how;
    int pickerCommand;  // 0: CMD_MAGNIFIER_FORMAT with format, sent to the magnifier
    int format;
    COLORREF colour;
    const char* rgb;
    const char* hls;
};

static void CheckColourTexts(Picker* p)
{
    TestSection("colour texts; a new form waits for the next colour change");
    // Format 7 follows the hash form and must give decimal, so an unknown number is not simply
    // ignored. The reds with 56 and 57 lie on either side of luminance 120, where the usual
    // conversion changes its divisor: for 57 the saturation is 143 * 240 / (510 - 257), or 136,
    // while dividing by 257 would give 134. RGB(255, 0, 10) has a hue just below zero, which wraps
    // to 238.
    const FormatCase cases[] = {
        {"format 1", 0, 1, RGB(224, 255, 255), "RGB(224, 255, 255)", "HLS(120, 225, 240)"},
        {"format 2", 0, 2, RGB(15, 10, 5), "#0F0A05", "HLS(20, 09, 120)"},
        {"format 7", 0, 7, RGB(200, 56, 56), "RGB(200, 56, 56)", "HLS(00, 120, 135)"},
        {"format 0", 0, 0, RGB(255, 0, 10), "RGB(ff, 00, 0a)", "HLS(238, 120, 240)"},
        {"menu RGB decimal", IDM_RGB_DECIMAL, 0, RGB(128, 127, 127), "RGB(128, 127, 127)",
         "HLS(00, 120, 01)"},
        {"menu RGB hash", IDM_RGB_HASH, 0, RGB(255, 255, 0), "#FFFF00", "HLS(40, 120, 240)"},
        {"menu RGB hex", IDM_RGB_HEX, 0, RGB(200, 57, 57), "RGB(c8, 39, 39)", "HLS(00, 121, 136)"},
    };
    for (const FormatCase& c : cases) {
        // The text of the previous row, still in the previous form. It must survive the command
        // and the nudges until the colour changes.
        const std::string before = Text(IDC_MAG_RGB);
        if (c.pickerCommand)
            SendCommand(p, c.pickerCommand);
        else
            SendToMagnifier(CMD_MAGNIFIER_FORMAT, c.format);
        NudgeTimes(5);
        ok(Text(IDC_MAG_RGB) == before, "%s, same colour: expected %s kept, got %s", c.how,
           before.c_str(), Text(IDC_MAG_RGB).c_str());
        SetTestWindowColour(g_pattern, c.colour);
        ok(NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_RGB) == c.rgb; }),
           "%s, new colour: expected %s, got %s", c.how, c.rgb, Text(IDC_MAG_RGB).c_str());
        ok(Text(IDC_MAG_HLS) == c.hls, "%s: expected %s, got %s", c.how, c.hls,
           Text(IDC_MAG_HLS).c_str());
    }
}

static void CheckZoomLabel()
{
    TestSection("zoom label");
    // The values sent are limited to 1 to 16, so -5 gives 1 and 17 gives 16. No nudge is needed,
    // as the label must change while the command is being handled.
    const struct {
        LPARAM sent;
        const char* label;
    } cases[] = {{0, "1:1"}, {-5, "1:1"}, {17, "1:16"}, {16, "1:16"}, {5, "1:5"}};
    for (const auto& c : cases) {
        SendToMagnifier(CMD_MAGNIFIER_ZOOM, c.sent);
        ok(Text(IDC_MAG_ZOOM) == c.label, "zoom %ld: expected %s at once, got %s",
           static_cast<long>(c.sent), c.label, Text(IDC_MAG_ZOOM).c_str());
    }
}

struct PlacementStep {
    const char* name;
    LONG x, y;
    int corner;  // where the window must stand afterwards
};

// Corners count clockwise from the top left: 1 and 2 are on the right, 2 and 3 at the bottom. A
// window of 200 x 300 in corner 2 has its top left at (824, 468).
static RECT CornerRect(int corner, LONG w, LONG h)
{
    const LONG left = corner == 1 || corner == 2 ? kScreenW - w : 0;
    const LONG top = corner >= 2 ? kScreenH - h : 0;
    RECT r = {left, top, left + w, top + h};
    return r;
}

static void CheckPlacement()
{
    TestSection("jumps to another corner when the cursor comes near");
    // The size is measured once and used for every step, so a window that changed its size would
    // fail the comparison of rectangles too.
    const RECT start = MagnifierRect();
    const LONG w = start.right - start.left, h = start.bottom - start.top;
    ok(start.left == 0 && start.top == 0,
       "placement needs the window at the origin, it is at "
       "(%ld, %ld)",
       start.left, start.top);
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. The zone round the
    // window reaches 50 pixels out; its right and bottom edges are outside.
    const PlacementStep steps[] = {
        {"on the zone's right edge", w + 50, 100, 0},
        {"top-left quadrant, x >= y", w + 49, 100, 3},
        {"bottom-left quadrant, x < y", w + 20, 700, 2},
        {"bottom-right quadrant, dx >= dy", kScreenW - w - 20, 700, 1},
        {"top-right quadrant, dx < dy", kScreenW - w - 20, 100, 0},
        {"top-left quadrant, x < y", 100, h + 20, 1},
        {"far from the window", 500, 400, 1},
    };
    int n = 0;
    // The steps form a chain: each starts from the corner where the one before left the window, so
    // their order matters. The corners after the steps are 0, 3, 2, 1, 0, 1, 1. The first and the
    // last step check that a cursor outside the zone moves nothing.
    for (const PlacementStep& s : steps) {
        PlaceCursor(s.x, s.y);
        NudgeTimes(3);  // the same colour: nothing moves yet
        // The red part rises by 20 a step, from 40 to 160, so each step has a real colour change
        // to trigger the placement. More than eleven steps would take it past 255.
        const COLORREF c = RGB(40 + 20 * n++, 160, 90);
        ok(ShowColour(c), "%s: the colour change to %s was not shown", s.name, HexText(c).c_str());
        const RECT want = CornerRect(s.corner, w, h);
        // The result is not needed: the rectangle is read again below, so that a failure can print
        // where the window stands.
        NudgeUntil(
            g_pattern, [&] { return SameRect(MagnifierRect(), want); }, 1000);
        const RECT r = MagnifierRect();
        ok(SameRect(r, want),
           "%s, cursor (%ld, %ld): expected (%ld, %ld, %ld, %ld), got (%ld, "
           "%ld, %ld, %ld)",
           s.name, s.x, s.y, want.left, want.top, want.right, want.bottom, r.left, r.top, r.right,
           r.bottom);
    }
}

static void CheckCoordinates()
{
    TestSection("coordinates");
    // Numbers below ten are padded to two digits, so 5 gives 05 and 0 gives 00, and the second
    // case is the last pixel of the desktop.
    const struct {
        LONG x, y;
        const char* text;
    } cases[] = {{5, 0, "X=05, Y=00"}, {1023, 767, "X=1023, Y=767"}, {500, 407, "X=500, Y=407"}};
    for (const auto& c : cases) {
        PlaceCursor(c.x, c.y);
        ok(NudgeUntil(g_pattern, [&] { return Text(IDC_MAG_XY) == c.text; }),
           "cursor (%ld, %ld): expected "
           "%s, got %s",
           c.x, c.y, c.text, Text(IDC_MAG_XY).c_str());
    }
}

enum Axis { Middle, NearEdge, FarEdge };  // where the source rectangle rests on that axis

// Where the cursor's pixel lies in the view. Away from the screen edges it is the centre. At the
// near edge the source starts at 0, so with zoom 2 a cursor at 10 is at 20. At the far edge the
// source ends at the screen's end, so with zoom 2 a cursor at 1015 is 2 * 9 = 18 pixels before the
// view's end.
static LONG MarkerOn(Axis axis, LONG viewSize, int zoom, LONG screenSize, LONG cursor)
{
    switch (axis) {
    case Middle: return viewSize / 2;
    case NearEdge: return zoom * cursor;
    case FarEdge: return viewSize - zoom * (screenSize - cursor);
    }
    return -1;
}

struct CrosshairCase {
    const char* name;
    LONG x, y;
    LPARAM zoomSent;
    // The zoom in effect after limiting, which MarkerOn needs. A sent 40 counts as 16, so a cursor
    // at x = 3 puts the column at 48.
    int zoom;
    Axis ax, ay;
};

static void CheckCrosshair()
{
    TestSection("crosshair on a white pattern");
    PlaceCursor(500, 400);
    // The pattern must be white before the view is examined, because LookAt takes every other
    // colour for part of the marker.
    ok(ShowColour(kWhite), "the white pattern was not shown");
    const CrosshairCase cases[] = {
        {"middle, zoom 2", 500, 400, 2, 2, Middle, Middle},
        {"left edge, zoom 2", 10, 400, 2, 2, NearEdge, Middle},
        {"right edge, zoom 2", 1015, 400, 2, 2, FarEdge, Middle},
        {"top edge, zoom 3", 500, 10, 3, 3, Middle, NearEdge},
        {"right edge, zoom 5", 1020, 400, 5, 5, FarEdge, Middle},
        {"left edge, zoom 40 taken as 16", 3, 400, 40, 16, NearEdge, Middle},
        {"middle, zoom 0 taken as 1", 500, 400, 0, 1, Middle, Middle},
    };
    for (const CrosshairCase& c : cases) {
        SendToMagnifier(CMD_MAGNIFIER_ZOOM, c.zoomSent);
        PlaceCursor(c.x, c.y);
        // This grab serves for the view's size alone, from which the marker's position follows.
        // The pixels are judged in the second grab, after the wait.
        Shot s = GrabView();
        const LONG cx = MarkerOn(c.ax, s.w, c.zoom, kScreenW, c.x);
        const LONG cy = MarkerOn(c.ay, s.h, c.zoom, kScreenH, c.y);
        NudgeUntil(g_pattern, [&] { return FullCrosshair(cx, cy); });
        s = GrabView();
        MarkerLook look = LookAt(s, cx, cy);
        ok(look.rowBlack == s.w && look.columnBlack == s.h,
           "%s: row %ld and column %ld of the %ld x %ld view: expected %ld and %ld black pixels, "
           "got %d and %d",
           c.name, cy, cx, s.w, s.h, s.w, s.h, look.rowBlack, look.columnBlack);
        ok(look.strayOffLines == 0, "%s: %d pixels off the crosshair are not white", c.name,
           look.strayOffLines);
    }
}

// GetForegroundWindow may return NULL while the foreground is changing. The process id then stays
// 0, and the window itself is tested as well.
static bool PickerOwns(HWND window, const Picker& p)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return window && pid == p.pid;
}

static void CheckCursorImage(Picker* p)
{
    TestSection("the cursor image instead of the crosshair");
    // Wine keeps cursor images per process and GetCursorInfo answers the foreground
    // thread's cursor, so picker can draw it only when that is one of picker's own: picker
    // must be in the foreground and its thread must have set a cursor, which it does when
    // the cursor passes over its window.
    if (!PickerOwns(GetForegroundWindow(), *p)) SetForegroundWindow(p->main);
    // Windows may refuse SetForegroundWindow, so the owner is looked up again. Leaving here comes
    // before the show-cursor flag is touched, so the later sections still start with the
    // crosshair.
    if (!PickerOwns(GetForegroundWindow(), *p)) {
        skip("picker is not in the foreground, so under Wine it has no cursor image of its "
             "own to draw");
        return;
    }
    // The earlier sections may have left the window in another corner, so its place is read
    // afresh.
    const RECT r = MagnifierRect();
    PlaceCursor(r.left + 20, r.top + 5);  // over the key help; the window may jump away
    NudgeTimes(3);
    // Back in the middle, where no screen edge shifts the source at zoom 4 and the marker is at
    // half the view's width and height.
    PlaceCursor(500, 400);
    ok(ShowColour(kWhite), "the white pattern was not shown");

    SendToMagnifier(CMD_MAGNIFIER_ZOOM, 4);
    SendCommand(p, IDM_SHOW_CURSOR);  // picker passes the flag on with CMD_MAGNIFIER_SHOW_CURSOR
    Shot s = GrabView();
    const LONG cx = s.w / 2, cy = s.h / 2;
    // Both conditions are needed: a blank view also has a row that is not all black, and the
    // crosshair also has pixels that are not white.
    NudgeUntil(g_pattern, [&] {
        MarkerLook look = LookAt(GrabView(), cx, cy);
        return look.maxX >= 0 && look.rowBlack < s.w;
    });
    s = GrabView();
    MarkerLook look = LookAt(s, cx, cy);
    ok(look.maxX >= 0, "with the show-cursor flag nothing at all is drawn in the view");
    // Less than the full length is enough, not zero: the arrow's own black pixels can lie on the
    // marker's row and column.
    ok(look.rowBlack < s.w && look.columnBlack < s.h,
       "with the show-cursor flag the crosshair is still drawn (%d of %ld, %d of %ld black)",
       look.rowBlack, s.w, look.columnBlack, s.h);
    // The arrow's hot spot is its tip, at the top left of the image.
    ok(look.minX >= cx - 3 && look.minX <= cx + 3 && look.minY >= cy - 3 && look.minY <= cy + 3,
       "the cursor image starts at (%ld, %ld): expected its hot spot on the marker (%ld, %ld)",
       look.minX, look.minY, cx, cy);
    // Both ends of the extent belong to the image, so columns 60 to 71 make a width of 12. An
    // arrow that wide enlarged four times would be 48, more than a system cursor width of 32.
    const LONG iw = look.maxX - look.minX + 1, ih = look.maxY - look.minY + 1;
    ok(iw <= GetSystemMetrics(SM_CXCURSOR) && ih <= GetSystemMetrics(SM_CYCURSOR),
       "the cursor image is %ld x %ld at zoom 4: expected its natural size", iw, ih);

    // The command toggles the flag, so sending it a second time brings the crosshair back.
    SendCommand(p, IDM_SHOW_CURSOR);
    ok(NudgeUntil(g_pattern, [&] { return FullCrosshair(cx, cy); }),
       "the crosshair did not come back after the show-cursor flag was cleared");
}

static void CheckIgnoredCommands()
{
    TestSection("snapper commands and unknown ids change nothing");
    const std::string zoom = Text(IDC_MAG_ZOOM);
    // ShowColour left the magnifier in the hex form. Had it taken this command as its own, the
    // next colour would appear in decimal, but a form shows only at a colour change, so the proof
    // has to wait for the new colour below.
    SendToMagnifier(CMD_SNAPPER_FORMAT, RgbDecimal);
    SendToMagnifier(CMD_SNAPPER_HIDE, 0);
    SendToMagnifier(999, 1);
    NudgeTimes(3);
    ok(IsWindowVisible(g_magnifier), "a snapper command hid the magnifier");
    ok(Text(IDC_MAG_ZOOM) == zoom, "zoom label: expected %s kept, got %s", zoom.c_str(),
       Text(IDC_MAG_ZOOM).c_str());
    SetTestWindowColour(g_pattern, RGB(153, 102, 51));
    ok(NudgeUntil(g_pattern, [] { return Text(IDC_MAG_RGB) == "RGB(99, 66, 33)"; }),
       "after CMD_SNAPPER_FORMAT 1: expected the hex form RGB(99, 66, 33), got %s",
       Text(IDC_MAG_RGB).c_str());
}

static void CheckPauseKeepsState(Picker* p)
{
    TestSection("hidden while not live; the last colour is kept");
    SendCommand(p, IDM_PAUSE_CAPTURE);
    ok(NudgeUntil(g_pattern, [] { return !IsWindowVisible(g_magnifier); }),
       "pausing did not hide it");
    SendCommand(p, IDM_SHOW_MAGNIFIER);
    // The cursor is moved so that the new coordinates prove picker is live again. Without that,
    // the check that the window stays hidden could pass merely because picker was still paused.
    PlaceCursor(510, 410);
    ok(NudgeUntil(g_pattern, [] { return Text(IDC_MAG_XY) == "X=510, Y=410"; }),
       "coordinates after resuming: expected X=510, Y=410, got %s", Text(IDC_MAG_XY).c_str());
    NudgeTimes(5);
    ok(!IsWindowVisible(g_magnifier), "resumed on the last shown colour: it must stay hidden");
    SetTestWindowColour(g_pattern, RGB(20, 200, 240));
    ok(NudgeUntil(g_pattern, [] { return IsWindowVisible(g_magnifier) != FALSE; }),
       "it did not reappear at the next colour change");
}

// The magnifier stays above every other window without moving: a top-most window raised
// over it, or the magnifier ordered among the ordinary windows by another program, is put
// right at the next colour change.
// cover: a hidden window of ours, made before the magnifier first showed and never
// activated (a window made later, or one activated and gone, would make Wine raise another
// window in the X stacking while the system's Z order keeps the magnifier on top).
static void CheckKeptOnTop(HWND cover)
{
    TestSection("raised over, or made an ordinary window: the next colour puts it on top");
    const COLORREF coverColour = RGB(90, 40, 120);
    ok(ShowColour(RGB(10, 120, 200)), "the magnifier did not take the first colour");
    const RECT before = MagnifierRect();
    RECT swatch = {};
    GetWindowRect(GetDlgItem(g_magnifier, IDC_MAG_SWATCH), &swatch);
    // One pixel in the middle of the swatch tells which window is on top: it has the cover's
    // colour or the one the magnifier shows.
    const POINT spot = {(swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2};
    SetTestWindowColour(cover, coverColour);
    SetWindowPos(cover, HWND_TOPMOST, before.left, before.top, before.right - before.left,
                 before.bottom - before.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(cover);
    // Proves that the cover really hides the magnifier. Otherwise the check after the next colour
    // would pass without anything having been raised.
    ok(WaitUntil([&] { return ScreenPixel(spot.x, spot.y) == coverColour; }, 2000),
       "expected our top-most window (%06lx) over the swatch, got %06lx", coverColour,
       ScreenPixel(spot.x, spot.y));
    // Differs from both the cover's colour and the one shown before, so finding it on the screen
    // means that the magnifier has taken it and is on top. ShowColour itself works under the
    // cover, because it reads the control's text and not the screen.
    const COLORREF raised = RGB(200, 60, 10);
    ok(ShowColour(raised), "the magnifier did not take the colour under the cover");
    ok(WaitUntil([&] { return ScreenPixel(spot.x, spot.y) == raised; }, 2000),
       "a colour change left the magnifier under a top-most window: swatch shows %06lx",
       ScreenPixel(spot.x, spot.y));
    SetWindowPos(cover, NULL, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);

    // HWND_NOTOPMOST takes away the top-most style. The check below confirms that, so that finding
    // the style again later can be credited to the colour change.
    SetWindowPos(g_magnifier, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ok(!(GetWindowLongA(g_magnifier, GWL_EXSTYLE) & WS_EX_TOPMOST),
       "the magnifier could not be made an ordinary window");
    ok(ShowColour(RGB(30, 200, 90)), "the magnifier did not take the colour as an ordinary window");
    ok(GetWindowLongA(g_magnifier, GWL_EXSTYLE) & WS_EX_TOPMOST,
       "a colour change left the magnifier among the ordinary windows");
    const RECT after = MagnifierRect();
    ok(SameRect(before, after), "the magnifier moved meanwhile: (%ld, %ld) to (%ld, %ld)",
       before.left, before.top, after.left, after.top);
}

static void CheckClose(Picker* p)
{
    TestSection(EndingName(EndByCloseMagnifier));
    // Picker ends here and its magnifier goes with it, so no section that uses g_magnifier can
    // follow.
    CheckPickerEnds(p, EndByCloseMagnifier);
}

int main()
{
    ResetSettings();  // an empty registry: picker starts in ShowMagnifier
    // The pattern and the cursor must be in place before picker starts, so that the first pixel it
    // looks at is black.
    g_pattern = CreateTestWindow(0, 0, kScreenW, 748, kBlack);
    HWND cover = CreateTestWindow(0, 0, 10, 10, kBlack);
    ShowWindow(cover, SW_HIDE);
    PlaceCursor(500, 400);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    g_magnifier = p.magnifier;
    // Picker is running at this point, so it has to be ended before the test gives up.
    if (!g_magnifier) {
        ok(false, "picker has no window titled \"%s\"", MAGNIFIER_TITLE);
        KillPicker(&p);
        return TestFinish();
    }
    // The sections share one picker and inherit its colour, form, zoom, corner and cursor position
    // from those before, so changing their order can break their expectations.
    CheckFirstAppearance();
    CheckColourTexts(&p);
    CheckZoomLabel();
    CheckPlacement();
    CheckCoordinates();
    CheckCrosshair();
    CheckCursorImage(&p);
    CheckIgnoredCommands();
    CheckPauseKeepsState(&p);
    CheckKeptOnTop(cover);
    CheckClose(&p);
    DestroyWindow(cover);
    DestroyWindow(g_pattern);
    return TestFinish();
}
