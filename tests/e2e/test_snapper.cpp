// The snapper tip in capture-colour mode, seen from another process: when it shows, where
// it stands (and that it is never seen elsewhere, also when it shows again far from where
// it stood), what it draws, the colour forms, the hiding rules, a run of many paints, and
// the end of picker when the tip is closed.
//   test_snapper.exe [colour changes of the soak, default 3000]
#include "e2e.h"
#include "tipwatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const int kTipHeight = 20;
static const int kExtraWidth = 24;  // swatch and margins beside the text

static const COLORREF kBlack = RGB(0, 0, 0);
static const COLORREF kOrange = RGB(255, 128, 0);
static const COLORREF kAzure = RGB(0, 128, 255);

static int g_halfCursor;  // what the tip is offset by, right and down
static HWND g_nudge;      // our window that takes the posted mouse moves

// ---- pixels -----------------------------------------------------------------------------
struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> bgra;
    COLORREF At(int x, int y) const
    {
        DWORD v = bgra[y * width + x];
        return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    }
};

// A 32-bit top-down bitmap in a memory DC of its own.
struct Canvas {
    int width, height;
    void* bits = NULL;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(NULL);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Pixels Read() const
    {
        GdiFlush();
        Pixels px;
        px.width = width;
        px.height = height;
        px.bgra.resize(width * height);
        if (bits) memcpy(px.bgra.data(), bits, px.bgra.size() * sizeof(DWORD));
        return px;
    }
};

static Pixels GrabScreen(const RECT& rc)
{
    Canvas canvas(rc.right - rc.left, rc.bottom - rc.top);
    HDC screen = GetDC(NULL);
    BitBlt(canvas.dc, 0, 0, canvas.width, canvas.height, screen, rc.left, rc.top, SRCCOPY);
    ReleaseDC(NULL, screen);
    return canvas.Read();
}

// The text as the tip's text box should show it: black default font, left-right centred,
// on the tip's field colour.
static Pixels RenderText(const char* text, int width)
{
    Canvas canvas(width, 16);
    RECT rc = {0, 0, width, 16};
    HBRUSH field = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    FillRect(canvas.dc, &rc, field);
    DeleteObject(field);
    SetBkMode(canvas.dc, TRANSPARENT);
    DrawTextA(canvas.dc, text, -1, &rc, DT_CENTER | DT_VCENTER);
    return canvas.Read();
}

// The tip's layout: a one-pixel black outline round the field, the 16 x 16 swatch at
// (2, 2) framed in the info text colour, the text box right of it.
static COLORREF ExpectedTipPixel(int x, int y, int width, COLORREF colour, const Pixels& text)
{
    if (x == 0 || y == 0 || x == width - 1 || y == kTipHeight - 1) return kBlack;
    if (x >= 2 && x < 18 && y >= 2 && y < 18) {
        bool frame = x == 2 || x == 17 || y == 2 || y == 17;
        return frame ? GetSysColor(COLOR_INFOTEXT) : colour;
    }
    if (x >= 20 && x < 20 + text.width && y >= 2 && y < 18) return text.At(x - 20, y - 2);
    return GetSysColor(COLOR_INFOBK);
}

// ---- driving picker ---------------------------------------------------------------------
// Pumps until done() holds, posting a mouse move to our window every 100 ms: each one
// that is retrieved here makes picker's thread retrieve a notice and update the tip.
template <class Condition> static bool WaitNudging(Condition done, DWORD timeoutMs = 3000)
{
    DWORD start = GetTickCount(), last = start - 1000;
    for (;;) {
        if (done()) return true;
        DWORD now = GetTickCount();
        if (now - start > timeoutMs) return done();
        if (now - last >= 100) {
            PostMessageA(g_nudge, WM_MOUSEMOVE, 0, 0);
            last = now;
        }
        PumpFor(2);
    }
}

// For checks that something does not happen: picker retrieves one mouse notice and has
// time to paint whatever that brings.
static void Settle()
{
    ProbeReset();
    PostMessageA(g_nudge, WM_MOUSEMOVE, 0, 0);
    ok(WaitUntil([] { return ProbeCount(WM_PROBE_MOUSE) > 0; }, 3000),
       "picker retrieved no mouse notice");
    PumpFor(300);
}

// Held there: a warp that X answers late can put the cursor back where it was, which for
// a cursor that rested on the tip would keep picker from reading anything.
static void Move(POINT at)
{
    ok(PlaceCursor(at.x, at.y), "the cursor did not stay at (%ld, %ld)", at.x, at.y);
}

static bool TipUnchanged(const Picker& p, const RECT& before, bool visible)
{
    RECT now = SnapperRect(p);
    return EqualRect(&now, &before) && (IsWindowVisible(p.snapper) != 0) == visible;
}

// "shown at (l, t)-(r, b)" or "hidden at ...", for the failure messages.
static const char* TipState(const Picker& p)
{
    static char text[128];
    RECT rc = SnapperRect(p);
    POINT cursor = {};
    GetCursorPos(&cursor);
    sprintf(text, "%s at (%ld, %ld)-(%ld, %ld), the cursor at (%ld, %ld)",
            IsWindowVisible(p.snapper) ? "shown" : "hidden", rc.left, rc.top, rc.right, rc.bottom,
            cursor.x, cursor.y);
    return text;
}

static void SendToTip(const Picker& p, int command, LPARAM value)
{
    DWORD_PTR result;
    SendMessageTimeoutA(p.snapper, WM_COMMAND, command, value, SMTO_NORMAL, 3000, &result);
}

// Waits (up to 10 s, for a busy machine) for the tip to stand at (left, top), text width
// + 24 wide and 20 high, and to draw its layout with the colour and the text. Nudges all
// along: for a moment after a move, picker's cursor position can be the one before, and a
// read there moves the tip away until the next read. Gives the width seen.
static LONG CheckTip(const Picker& p, COLORREF colour, const char* text, LONG left, LONG top,
                     const char* what)
{
    const int textWidth = TextWidth(text);
    const int width = textWidth + kExtraWidth;
    const RECT want = {left, top, left + width, top + kTipHeight};
    const Pixels textPixels = RenderText(text, textWidth);
    bool placed = false;
    int wrong = 0, badX = -1, badY = -1;
    COLORREF badSeen = 0, badWant = 0;
    bool shown = WaitNudging(
        [&] {
            RECT seen = SnapperRect(p);
            placed = IsWindowVisible(p.snapper) && EqualRect(&seen, &want);
            if (!placed) return false;
            Pixels tip = GrabScreen(want);
            wrong = 0;
            for (int y = 0; y < kTipHeight; ++y)
                for (int x = 0; x < width; ++x) {
                    COLORREF expected = ExpectedTipPixel(x, y, width, colour, textPixels);
                    if (tip.At(x, y) != expected && !wrong++)
                        badX = x, badY = y, badSeen = tip.At(x, y), badWant = expected;
                }
            return wrong == 0;
        },
        10000);
    if (!placed)
        ok(false, "%s: expected the tip shown at (%ld, %ld)-(%ld, %ld) for \"%s\", got it %s", what,
           want.left, want.top, want.right, want.bottom, text, TipState(p));
    else
        ok(shown,
           "%s: %d of the tip's pixels are wrong, the first (%d, %d) is %06lx, expected %06lx "
           "(\"%s\" on %06lx)",
           what, wrong, badX, badY, badSeen, badWant, text, colour);
    RECT seen = SnapperRect(p);
    return seen.right - seen.left;
}

// ---- the cases ----------------------------------------------------------------------------
// The stored "RGB format" 1 shows as decimal; a store that reads nothing would show "#".
static void CheckFirstColour(const Picker& p, POINT at)
{
    TestSection("the first black pixel does not show the tip; the first colour does");
    Settle();
    ok(!IsWindowVisible(p.snapper), "over black the tip is shown");

    TipWatch watch;
    StartTipWatch(&watch, p.snapper);
    PaintSpot(g_nudge, at, kOrange);
    const LONG decimal = TextWidth("RGB(255, 128, 00)") + kExtraWidth;
    const LONG hash = TextWidth("#FF8000") + kExtraWidth;
    LONG width = 0;
    WaitNudging([&] {
        RECT rc = SnapperRect(p);
        width = rc.right - rc.left;
        return IsWindowVisible(p.snapper) && (width == decimal || width == hash);
    });
    const bool storeWorks = width == decimal;
    ok(storeWorks,
       "expected the stored \"RGB format\" 1 to show as decimal, the tip is %ld "
       "wide (decimal %ld, \"#\" %ld)",
       width, decimal, hash);
    CheckTip(p, kOrange, storeWorks ? "RGB(255, 128, 00)" : "#FF8000", at.x + g_halfCursor,
             at.y + g_halfCursor, "the first colour");
    // Created at (0, 0), 120 x 20: it must not be seen there, nor at any other size.
    CheckTipSeenOnlyAt(&watch, SnapperRect(p), "the first showing");
}

static void CheckSameColour(const Picker& p, POINT to, COLORREF other)
{
    TestSection("over one colour the tip stays; the next colour brings it to the cursor");
    const RECT before = SnapperRect(p);
    Move(to);
    Settle();
    ok(TipUnchanged(p, before, true),
       "the cursor moved over one colour and the tip moved to "
       "(%ld, %ld)",
       SnapperRect(p).left, SnapperRect(p).top);
    PaintSpot(g_nudge, to, other);
    CheckTip(p, other, "#0080FF", to.x + g_halfCursor, to.y + g_halfCursor, "after the change");
}

struct FormatCase {
    int format;
    const char* orangeText;
    const char* azureText;
};

static void CheckFormats(const Picker& p, POINT at, COLORREF* shown)
{
    TestSection("the colour form follows CMD_SNAPPER_FORMAT at the next colour change");
    const FormatCase cases[] = {
        {0, "RGB(ff, 80, 00)", "RGB(00, 80, ff)"},
        {1, "RGB(255, 128, 00)", "RGB(00, 128, 255)"},
        {2, "#FF8000", "#0080FF"},
        {7, "RGB(255, 128, 00)", "RGB(00, 128, 255)"},  // any other value: decimal
    };
    LONG widths[8] = {};
    for (const FormatCase& c : cases) {
        const RECT before = SnapperRect(p);
        SendToTip(p, CMD_SNAPPER_FORMAT, c.format);
        Settle();
        ok(TipUnchanged(p, before, true), "format %d: the tip changed before the colour did",
           c.format);
        *shown = *shown == kOrange ? kAzure : kOrange;
        PaintSpot(g_nudge, at, *shown);
        char what[32];
        sprintf(what, "format %d", c.format);
        widths[c.format] = CheckTip(p, *shown, *shown == kOrange ? c.orangeText : c.azureText,
                                    at.x + g_halfCursor, at.y + g_halfCursor, what);
    }
    ok(widths[2] < widths[1],
       "a \"#\" tip (%ld wide) must be narrower than a three-digit decimal "
       "one (%ld)",
       widths[2], widths[1]);
}

// spot: a small window of its own colour under the hidden tip's place.
static void CheckOverTip(const Picker& p, POINT outside, POINT spot, COLORREF spotColour,
                         POINT elsewhere)
{
    TestSection("nothing is read while the cursor is over the tip, shown or hidden");
    const RECT tip = SnapperRect(p);
    // On the tip's field, whose colour would move the tip if it were read.
    const POINT onTip = {tip.right - 3, tip.top + kTipHeight / 2};
    Move(onTip);
    Settle();
    ok(TipUnchanged(p, tip, true), "with the cursor on the tip, it moved: %s", TipState(p));

    Move(outside);
    SendToTip(p, CMD_SNAPPER_HIDE, 0);
    ok(!IsWindowVisible(p.snapper), "CMD_SNAPPER_HIDE left the tip shown");
    Settle();
    ok(TipUnchanged(p, tip, false), "hidden over the colour shown last, the tip came back: %s",
       TipState(p));

    // Only the spot has a new colour, so a read made before picker sees the cursor there
    // (its cursor position can lag behind ours for a moment) finds the colour shown last.
    ok(PtInRect(&tip, spot), "the spot (%ld, %ld) is not under the hidden tip %s", spot.x, spot.y,
       TipState(p));
    Move(spot);
    WaitUntil([&] { return ScreenPixel(spot.x, spot.y) == spotColour; }, 2000);
    Settle();
    ok(TipUnchanged(p, tip, false), "over the hidden tip's place a colour was read: %s",
       TipState(p));
    Move(elsewhere);
    PaintSpot(g_nudge, elsewhere, spotColour);
    CheckTip(p, spotColour, "#28A05A", elsewhere.x + g_halfCursor, elsewhere.y + g_halfCursor,
             "off the hidden tip's place");
}

static void CheckModes(Picker& p, POINT at, COLORREF* shown)
{
    TestSection("the other modes hide the tip at the next retrieved message");
    const int modes[] = {IDM_SHOW_MAGNIFIER, IDM_PAUSE_CAPTURE};
    for (int mode : modes) {
        SendCommand(&p, mode);
        ok(WaitNudging([&] { return !IsWindowVisible(p.snapper); }),
           "after command %d the tip is still shown", mode);
        SendCommand(&p, IDM_CAPTURE_COLOR);
        *shown = *shown == kOrange ? kAzure : kOrange;
        PaintSpot(g_nudge, at, *shown);
        CheckTip(p, *shown, *shown == kOrange ? "#FF8000" : "#0080FF", at.x + g_halfCursor,
                 at.y + g_halfCursor, "capturing again");
    }
}

// Hidden by another mode or a pause while the cursor goes far away, the tip shows again
// only beside the cursor: never where it stood before, not even for a moment.
static void CheckShownInPlace(Picker& p, HWND awayWindow, POINT home, POINT away, COLORREF* shown)
{
    TestSection("hidden, then shown again far away: seen only beside the cursor");
    const int hidingModes[] = {IDM_SHOW_MAGNIFIER, IDM_PAUSE_CAPTURE};
    int round = 0;
    for (int mode : hidingModes)
        for (int trip = 0; trip < 2; ++trip, ++round) {
            const POINT to = trip == 0 ? away : home;
            SendCommand(&p, mode);
            ok(WaitNudging([&] { return !IsWindowVisible(p.snapper); }),
               "after command %d the tip is still shown", mode);
            Move(to);
            *shown = *shown == kOrange ? kAzure : kOrange;
            PaintSpot(trip == 0 ? awayWindow : g_nudge, to, *shown);
            char what[64];
            sprintf(what, "round %d, to (%ld, %ld) after command %d", round, to.x, to.y, mode);
            TipWatch watch;
            StartTipWatch(&watch, p.snapper);
            SendCommand(&p, IDM_CAPTURE_COLOR);
            CheckTip(p, *shown, *shown == kOrange ? "#FF8000" : "#0080FF", to.x + g_halfCursor,
                     to.y + g_halfCursor, what);
            PumpFor(50);
            CheckTipSeenOnlyAt(&watch, SnapperRect(p), what);
        }
}

// The repaint the system asks for when the tip is uncovered (Wine, which keeps each window's
// picture, asks for none then): the whole tip invalidated from here.
static void AskRepaint(const Picker& p)
{
    InvalidateRect(p.snapper, NULL, TRUE);
    PumpFor(300);
}

// The system's repaints draw the picture the colour change drew, where the tip stands; the
// colour form sent meanwhile shows then, at its own width.
static void CheckRepaints(const Picker& p, POINT at, COLORREF shown)
{
    TestSection("repainted, the tip draws the same picture; after a new form, the new text");
    const bool orange = shown == kOrange;
    AskRepaint(p);
    CheckTip(p, shown, orange ? "#FF8000" : "#0080FF", at.x + g_halfCursor, at.y + g_halfCursor,
             "repainted");
    const RECT before = SnapperRect(p);
    SendToTip(p, CMD_SNAPPER_FORMAT, 0);
    Settle();
    ok(TipUnchanged(p, before, true), "the new form changed the tip before a repaint: %s",
       TipState(p));
    AskRepaint(p);
    CheckTip(p, shown, orange ? "RGB(ff, 80, 00)" : "RGB(00, 80, ff)", at.x + g_halfCursor,
             at.y + g_halfCursor, "repainted after a new form");
    SendToTip(p, CMD_SNAPPER_FORMAT, 2);
}

// A top-most window raised over the tip since it was put: the next colour change brings
// the tip above it again, also when the tip's rectangle stays as it was (both texts are
// of the same characters, so of the same width).
// cover: a hidden window of ours, made before the tip first showed and never activated.
// Shown top-most over the tip and hidden again without activation: a window made now, or
// one activated and then gone, would make Wine raise the next window in the X stacking,
// over the tip, while the system's Z order keeps the tip on top.
static void CheckRaisedOver(const Picker& p, HWND cover, POINT at, COLORREF* shown)
{
    TestSection("a top-most window raised over the tip: the next colour puts the tip above it");
    const COLORREF spring = RGB(0, 255, 128), coverColour = RGB(90, 40, 120);
    const LONG left = at.x + g_halfCursor, top = at.y + g_halfCursor;
    PaintSpot(g_nudge, at, kOrange);
    CheckTip(p, kOrange, "#FF8000", left, top, "before the raised window");
    const RECT tip = SnapperRect(p);
    SetTestWindowColour(cover, coverColour);
    SetWindowPos(cover, HWND_TOPMOST, tip.left - 5, tip.top - 5, tip.right - tip.left + 10,
                 tip.bottom - tip.top + 10, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(cover);
    const POINT swatch = {tip.left + 6, tip.top + 6};
    ok(WaitUntil([&] { return ScreenPixel(swatch.x, swatch.y) == coverColour; }, 2000),
       "expected our top-most window (%06lx) over the tip's swatch, got %06lx", coverColour,
       ScreenPixel(swatch.x, swatch.y));
    ok(TextWidth("#00FF80") == TextWidth("#FF8000"),
       "expected \"#00FF80\" as wide as \"#FF8000\", got %d and %d", TextWidth("#00FF80"),
       TextWidth("#FF8000"));
    *shown = spring;
    PaintSpot(g_nudge, at, spring);
    CheckTip(p, spring, "#00FF80", left, top, "over the raised window");
    SetWindowPos(cover, NULL, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

struct EdgeCase {
    const char* name;
    RECT window;  // a test window under the cursor
    POINT cursor;
    COLORREF colour;
    const char* text;
    LONG left;  // kRightAligned: the tip's right edge on the desktop's
    LONG top;
};
static const LONG kRightAligned = -1;

// Cursors in the work area (above the taskbar at 748). A tip of 20 at y + 16 overflows the
// bottom by 8; in the corner it moves up by twice that.
static const EdgeCase kEdgeCases[] = {
    {"right edge",
     {880, 250, 1024, 350},
     {1000, 300},
     RGB(20, 200, 60),
     "#14C83C",
     kRightAligned,
     316},
    {"bottom edge", {400, 690, 600, 748}, {500, 740}, RGB(200, 20, 160), "#C814A0", 516, 748},
    {"bottom-right corner",
     {880, 690, 1024, 748},
     {1000, 740},
     RGB(60, 60, 220),
     "#3C3CDC",
     kRightAligned,
     740},
};

static void CheckEdges(const Picker& p)
{
    TestSection("kept inside the desktop");
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    if (g_halfCursor != 16 || desktop.left || desktop.top || desktop.right != 1024 ||
        desktop.bottom != 768) {
        ok(false,
           "the cases need a 1024 x 768 desktop and a 32 x 32 cursor, got %ld x %ld and half a "
           "cursor of %d",
           desktop.right - desktop.left, desktop.bottom - desktop.top, g_halfCursor);
        return;
    }
    for (const EdgeCase& c : kEdgeCases) {
        Move(c.cursor);
        const LONG left =
            c.left == kRightAligned ? desktop.right - TextWidth(c.text) - kExtraWidth : c.left;
        CheckTip(p, c.colour, c.text, left, c.top, c.name);
    }
}

// Every paint makes and deletes its brushes. Wine's GDI table holds about 65,000 handles:
// with three brushes left behind per paint the tip stops drawing after some 21,800
// changes, with one after some 65,000; a count that large catches any leak.
static void CheckManyPaints(const Picker& p, POINT at, int changes)
{
    printf("-- %d colour changes, then the tip still draws right\n", changes);
    Move(at);
    PaintSpot(g_nudge, at, kOrange);
    CheckTip(p, kOrange, "#FF8000", at.x + g_halfCursor, at.y + g_halfCursor, "before the run");
    const RECT tip = SnapperRect(p);
    const POINT swatch = {tip.left + 6, tip.top + 6};
    const DWORD start = GetTickCount();
    int done = 0, missed = 0;
    COLORREF colour = kOrange;
    for (; done < changes && missed < 5; ++done) {
        colour = colour == kOrange ? kAzure : kOrange;
        PaintSpot(g_nudge, at, colour);
        if (!WaitNudging([&] { return ScreenPixel(swatch.x, swatch.y) == colour; }, 2000)) {
            ++missed;
            ok(false, "change %d: the swatch shows %06lx, expected %06lx; the tip is %s", done,
               ScreenPixel(swatch.x, swatch.y), colour, TipState(p));
        }
    }
    printf("   %d changes in %lu ms\n", done, GetTickCount() - start);
    CheckTip(p, colour, colour == kOrange ? "#FF8000" : "#0080FF", at.x + g_halfCursor,
             at.y + g_halfCursor, "after the run");
}

static void CheckCloseTip(Picker& p)
{
    TestSection("WM_CLOSE to the tip ends picker the orderly way");
    ResetSettings();
    CheckPickerEnds(&p, EndByCloseSnapper);
    DWORD type = 0, mode = 99;
    ok(GetSetting(SETTING_CAPTURE_STATUS, &type, &mode) && mode == 0,
       "expected \"Capture status\" 0 saved, got %s %lu",
       SettingsKeyExists() ? "the key with" : "no key,", mode);
}

int main(int argc, char** argv)
{
    const int changes = argc > 1 ? atoi(argv[1]) : 3000;
    g_halfCursor = GetSystemMetrics(SM_CXCURSOR) / 2;
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    SetSettingDword(SETTING_RGB_FORMAT, 1);

    // Every window of ours is made before the tip first shows: under Wine's virtual
    // desktop a window mapped later can cover a top-most window that is not raised again.
    const POINT at = {200, 150}, nearby = {260, 190}, apart = {150, 250}, away = {680, 500};
    g_nudge = CreateTestWindow(100, 100, 300, 200, kBlack);
    HWND awayWindow = CreateTestWindow(away.x - 80, away.y - 50, 160, 110, kBlack);
    HWND cover = CreateTestWindow(0, 0, 10, 10, kBlack);
    ShowWindow(cover, SW_HIDE);
    // Under the swatch of the tip that stands beside nearby.
    const POINT spot = {nearby.x + 24, nearby.y + 24};
    const COLORREF spotColour = RGB(40, 160, 90);
    CreateTestWindow(spot.x - 2, spot.y - 2, 5, 5, spotColour);
    HWND edgeWindows[3];
    for (int i = 0; i < 3; ++i) {
        const RECT& w = kEdgeCases[i].window;
        edgeWindows[i] = CreateTestWindow(w.left, w.top, w.right - w.left, w.bottom - w.top,
                                          kEdgeCases[i].colour);
    }
    Move(at);
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p) || !p.snapper) {
        ok(false, "picker did not start with a snapper window");
        KillPicker(&p);
        return TestFinish();
    }
    // The stored mode, once it is read, makes the command a repetition.
    SendCommand(&p, IDM_CAPTURE_COLOR);

    CheckFirstColour(p, at);
    SendToTip(p, CMD_SNAPPER_FORMAT, 2);

    COLORREF shown = kAzure;
    CheckSameColour(p, nearby, shown);
    CheckFormats(p, nearby, &shown);
    SendToTip(p, CMD_SNAPPER_FORMAT, 2);
    CheckOverTip(p, nearby, spot, spotColour, apart);
    shown = spotColour;
    CheckModes(p, apart, &shown);
    CheckShownInPlace(p, awayWindow, apart, away, &shown);
    CheckRepaints(p, apart, shown);
    CheckRaisedOver(p, cover, apart, &shown);
    CheckEdges(p);
    CheckManyPaints(p, at, changes);
    // The corner window would count as an icon in the tray's corner.
    for (HWND w : edgeWindows)
        DestroyWindow(w);
    DestroyWindow(awayWindow);
    DestroyWindow(cover);
    CheckCloseTip(p);
    KillPicker(&p);
    ProbeStop();
    return TestFinish();
}
