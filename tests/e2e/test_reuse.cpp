// The library's windows reuse what they draw with: across many frames the magnifier makes
// no memory DC, bitmap or brush, and the tip no brush; each is made again only when what it
// depends on changes (the zoom, the display, the theme), the old one freed; and the view, the
// swatch and the tip still show the right picture and colours after each change. A make
// that fails (a full GDI handle table, played by gdicount.dll) leaves nothing behind and
// the view falls back as before. Wine answers GetGuiResources with 0, so gdicount.dll counts
// the objects at the library's own calls inside picker.
#include "e2e.h"

#include <cstdio>
#include <string>

#include "../../common/colortext.h"
#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"

static const POINT kSpot = {512, 384};  // the cursor, far from the magnifier's corners
static const COLORREF kColours[] = {RGB(250, 40, 40),  RGB(40, 40, 250),  RGB(250, 250, 40),
                                    RGB(200, 40, 200), RGB(40, 200, 200), RGB(30, 200, 90)};
static const int kColourCount = sizeof(kColours) / sizeof(kColours[0]);
static const int kFrames = 40;  // colour changes, each drawn, in the reuse runs

static HWND g_ground;   // our window under the cursor, all of the view's source
static int g_next = 1;  // the next of kColours to show; the ground starts in the first

// ---- gdicount.dll in picker -------------------------------------------------------------
struct GdiCounts {
    LONG made[3] = {}, live[3] = {};  // DCs, bitmaps, brushes
    LONG failedBitmaps = 0;
};
enum { kDcs, kBitmaps, kBrushes };

static struct {
    void(__cdecl* read)(LONG*, LONG*, LONG*) = NULL;
    void(__cdecl* failBitmapsBelow)(LONG) = NULL;
    void(__cdecl* playColour)(int, COLORREF) = NULL;
} g_count;

static GdiCounts Counts()
{
    GdiCounts c;
    g_count.read(c.made, c.live, &c.failedBitmaps);
    return c;
}

static std::string CountsText(const GdiCounts& c)
{
    char text[160];
    snprintf(text, sizeof(text), "made %ld DCs, %ld bitmaps, %ld brushes; alive %ld, %ld, %ld",
             c.made[0], c.made[1], c.made[2], c.live[0], c.live[1], c.live[2]);
    return text;
}

// Loads the DLL into picker and waits until it has patched the library's imports there.
static bool StartCounting(const Picker& p)
{
    HMODULE dll = LoadLibraryA(BinPath("gdicount.dll").c_str());
    if (!dll) return false;
    typedef BOOL(__cdecl * HookFn)(DWORD, DWORD);
    typedef BOOL(__cdecl * PatchedFn)();
    typedef void(__cdecl * UnhookFn)();
    HookFn hook = (HookFn)(void*)GetProcAddress(dll, "GdiCountHook");
    PatchedFn patched = (PatchedFn)(void*)GetProcAddress(dll, "GdiCountPatched");
    UnhookFn unhook = (UnhookFn)(void*)GetProcAddress(dll, "GdiCountUnhook");
    g_count.read = (void(__cdecl*)(LONG*, LONG*, LONG*))(void*)GetProcAddress(dll, "GdiCountRead");
    g_count.failBitmapsBelow =
        (void(__cdecl*)(LONG))(void*)GetProcAddress(dll, "GdiCountFailBitmapsBelow");
    g_count.playColour =
        (void(__cdecl*)(int, COLORREF))(void*)GetProcAddress(dll, "GdiCountPlayColour");
    if (!hook || !patched || !unhook || !g_count.read || !g_count.failBitmapsBelow ||
        !g_count.playColour)
        return false;
    // A hook on picker's window thread maps the DLL there at its next retrieval, and the DLL
    // patches the library's imports as it is loaded.
    if (!hook(p.pid, GetWindowThreadProcessId(p.main, NULL))) return false;
    const bool done = WaitUntil(
        [&] {
            PostMessageA(p.main, WM_NULL, 0, 0);
            return patched() != 0;
        },
        5000);
    unhook();
    return done;
}

static void Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (window) SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 5000, &result);
}

// As Windows tells every top-level window after a change of display mode.
static void AnnounceDisplayChange(const Picker& p)
{
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    Send(p.magnifier, WM_DISPLAYCHANGE, 32, size);
    Send(p.snapper, WM_DISPLAYCHANGE, 32, size);
}

// ---- what the magnifier shows -----------------------------------------------------------
static std::string HexText(COLORREF c)
{
    char text[32];
    snprintf(text, sizeof(text), "RGB(%02x, %02x, %02x)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

static RECT ScreenRectOfClient(HWND control)
{
    RECT client;
    GetClientRect(control, &client);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// A hook report makes picker draw a frame.
static void Report()
{
    PostMessageA(g_ground, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    PumpFor(10);
}

// The next colour under the cursor, and the frame that shows it in the RGB text.
static COLORREF ShowNextColour(const Picker& p)
{
    const COLORREF c = kColours[g_next++ % kColourCount];
    SetTestWindowColour(g_ground, c);
    const HWND rgb = GetDlgItem(p.magnifier, IDC_MAG_RGB);
    if (!WaitUntil([&] {
            Report();
            return WindowText(rgb) == HexText(c);
        }))
        ok(false, "the RGB text: expected %s, got %s", HexText(c).c_str(), WindowText(rgb).c_str());
    return c;
}

// Pixels of the view in the colour c; the crosshair is one row and one column of the rest.
static int ViewPixelsIn(const Picker& p, COLORREF c, int* total, LONG* w, LONG* h)
{
    const ScreenGrab view =
        GrabScreenArea(ScreenRectOfClient(GetDlgItem(p.magnifier, IDC_MAG_VIEW)));
    int matching = 0;
    for (COLORREF pixel : view.pixels)
        matching += pixel == c;
    *total = static_cast<int>(view.pixels.size());
    *w = view.w;
    *h = view.h;
    return matching;
}

// The view shows c all round the crosshair, and the swatch c inside a frame in frameColour.
static void CheckMagnifierShows(const Picker& p, COLORREF c, COLORREF frameColour, const char* when)
{
    int total = 0, matching = 0;
    LONG w = 0, h = 0;
    WaitUntil([&] {
        Report();
        matching = ViewPixelsIn(p, c, &total, &w, &h);
        return total > 0 && matching >= total - w - h;
    });
    ok(total > 0 && matching >= total - w - h,
       "%s: expected the view %ld x %ld in %06lx but for the crosshair, got %d of %d pixels", when,
       w, h, c, matching, total);
    const RECT swatch = ScreenRectOfClient(GetDlgItem(p.magnifier, IDC_MAG_SWATCH));
    COLORREF inside = 0, frame = 0;
    WaitUntil([&] {
        inside = ScreenPixel((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2);
        frame = ScreenPixel(swatch.left, swatch.top);
        return inside == c && frame == frameColour;
    });
    ok(inside == c && frame == frameColour,
       "%s: expected the swatch %06lx in a frame of %06lx, got %06lx in %06lx", when, c,
       frameColour, inside, frame);
}

// ---- the magnifier ----------------------------------------------------------------------
// Frame after frame with a new colour: nothing made, the view's two DCs and bitmaps and
// the swatch's frame brush kept alive.
static void CheckMagnifierReuses(const Picker& p)
{
    TestSection("the magnifier's frames reuse their DCs, bitmaps and brushes");
    ShowNextColour(p);
    const GdiCounts before = Counts();
    for (int i = 0; i < kFrames; ++i)
        ShowNextColour(p);
    const GdiCounts after = Counts();
    ok(after.made[kDcs] == before.made[kDcs] && after.made[kBitmaps] == before.made[kBitmaps] &&
           after.made[kBrushes] == before.made[kBrushes],
       "%d frames with a new colour: expected nothing made, went from %s to %s", kFrames,
       CountsText(before).c_str(), CountsText(after).c_str());
    ok(after.live[kDcs] == 2 && after.live[kBitmaps] == 2 && after.live[kBrushes] == 1,
       "expected 2 DCs, 2 bitmaps and 1 brush kept, got %s", CountsText(after).c_str());
}

// A zoom changes the source rectangle's size: its bitmap alone is made again, the old one
// freed, and the view shows the picture whole (a source bitmap kept too small would leave
// part of the view in an earlier frame's colour).
static void CheckZoomChanges(const Picker& p)
{
    TestSection("a zoom change makes the source bitmap again");
    const int zooms[] = {4, 2, 16, 1, 3, 2};
    for (int zoom : zooms) {
        const GdiCounts before = Counts();
        Send(p.magnifier, WM_COMMAND, CMD_MAGNIFIER_ZOOM, zoom);
        const COLORREF c = ShowNextColour(p);
        char when[32];
        snprintf(when, sizeof(when), "zoom %d", zoom);
        CheckMagnifierShows(p, c, GetSysColor(COLOR_INFOTEXT), when);
        const GdiCounts after = Counts();
        ok(after.made[kDcs] - before.made[kDcs] == 1 &&
               after.made[kBitmaps] - before.made[kBitmaps] == 1 && after.live[kDcs] == 2 &&
               after.live[kBitmaps] == 2,
           "%s: expected one DC and bitmap made, two of each alive; went from %s to %s", when,
           CountsText(before).c_str(), CountsText(after).c_str());
    }
}

static void CheckMagnifierDisplayChange(const Picker& p)
{
    TestSection("a display change makes the view's DCs and bitmaps again");
    const GdiCounts before = Counts();
    AnnounceDisplayChange(p);
    const COLORREF c = ShowNextColour(p);
    CheckMagnifierShows(p, c, GetSysColor(COLOR_INFOTEXT), "after a display change");
    const GdiCounts after = Counts();
    ok(after.made[kDcs] - before.made[kDcs] == 2 &&
           after.made[kBitmaps] - before.made[kBitmaps] == 2 && after.live[kDcs] == 2 &&
           after.live[kBitmaps] == 2,
       "expected two DCs and bitmaps made and two of each alive; went from %s to %s",
       CountsText(before).c_str(), CountsText(after).c_str());
}

static void CheckMagnifierTheme(const Picker& p)
{
    TestSection("a theme change makes the swatch's frame brush again");
    const COLORREF played = RGB(255, 0, 255);
    g_count.playColour(COLOR_INFOTEXT, played);
    Send(p.magnifier, WM_SYSCOLORCHANGE);
    const COLORREF c = ShowNextColour(p);
    CheckMagnifierShows(p, c, played, "in the played theme");
    g_count.playColour(COLOR_INFOTEXT, CLR_INVALID);
    Send(p.magnifier, WM_SYSCOLORCHANGE);
    const COLORREF back = ShowNextColour(p);
    CheckMagnifierShows(p, back, GetSysColor(COLOR_INFOTEXT), "in the theme again");
    const GdiCounts now = Counts();
    ok(now.live[kBrushes] == 1, "expected one brush alive, got %s", CountsText(now).c_str());
}

// A full handle table: without the source's copy the view comes straight from the screen;
// without the view's bitmap the frame is skipped and the colour still read. A DC made for a
// bitmap that could not be made is freed at once.
static void CheckFailedMakes(const Picker& p)
{
    TestSection("bitmaps that cannot be made");
    LONG viewW = ScreenRectOfClient(GetDlgItem(p.magnifier, IDC_MAG_VIEW)).right -
                 ScreenRectOfClient(GetDlgItem(p.magnifier, IDC_MAG_VIEW)).left;
    Send(p.magnifier, WM_COMMAND, CMD_MAGNIFIER_ZOOM, 2);
    g_count.failBitmapsBelow(viewW);  // the source's, never the view's
    AnnounceDisplayChange(p);
    for (int i = 0; i < 3; ++i) {
        const COLORREF c = ShowNextColour(p);
        CheckMagnifierShows(p, c, GetSysColor(COLOR_INFOTEXT), "no source bitmap");
    }
    GdiCounts now = Counts();
    ok(now.failedBitmaps > 0 && now.live[kDcs] == 1 && now.live[kBitmaps] == 1,
       "no source bitmap: expected makes refused, the view's DC and bitmap alone alive; got %s "
       "with %ld refused",
       CountsText(now).c_str(), now.failedBitmaps);

    g_count.failBitmapsBelow(1 << 30);
    AnnounceDisplayChange(p);
    for (int i = 0; i < 3; ++i)
        ShowNextColour(p);
    now = Counts();
    ok(now.live[kDcs] == 0 && now.live[kBitmaps] == 0,
       "no bitmap at all: expected no DC or bitmap alive, got %s", CountsText(now).c_str());

    g_count.failBitmapsBelow(0);
    const COLORREF c = ShowNextColour(p);
    CheckMagnifierShows(p, c, GetSysColor(COLOR_INFOTEXT), "with bitmaps again");
    now = Counts();
    ok(now.live[kDcs] == 2 && now.live[kBitmaps] == 2,
       "with bitmaps again: expected 2 DCs and 2 bitmaps alive, got %s", CountsText(now).c_str());
}

static void CheckMagnifierDestroyed(Picker* p)
{
    TestSection("the magnifier's objects freed with it");
    // Its end posts the quit to picker's thread: picker ends with it.
    PostMessageA(p->magnifier, WM_CLOSE, 0, 0);
    const int code = WaitPickerExit(p);
    ok(code == 0, "picker's exit after the magnifier went: expected 0, got %d", code);
    const GdiCounts now = Counts();
    ok(now.live[kDcs] == 0 && now.live[kBitmaps] == 0 && now.live[kBrushes] == 0,
       "expected nothing alive, got %s", CountsText(now).c_str());
}

// ---- the tip ----------------------------------------------------------------------------
// Pixels of the tip in each of three colours.
static void TipInk(const Picker& p, const COLORREF* colours, int* counts)
{
    RECT tip;
    GetWindowRect(p.snapper, &tip);
    const ScreenGrab g = GrabScreenArea(tip);
    counts[0] = counts[1] = counts[2] = 0;
    for (COLORREF pixel : g.pixels)
        for (int i = 0; i < 3; ++i)
            counts[i] += pixel == colours[i];
}

// The tip shows the swatch in c, its field in field and its text and the swatch's frame in
// text (a 16-pixel swatch at 96 DPI: its inside 14 x 14). The field, what swatch and text
// leave of the tip, is more than a third of it; its black outline alone is far less.
static bool TipShows(const Picker& p, COLORREF c, COLORREF field, COLORREF text, int* counts)
{
    const COLORREF colours[] = {c, field, text};
    return WaitUntil([&] {
        Report();
        if (!IsWindowVisible(p.snapper)) return false;
        TipInk(p, colours, counts);
        const RECT tip = SnapperRect(p);
        const int area = (tip.right - tip.left) * (tip.bottom - tip.top);
        return counts[0] >= 14 * 14 && counts[1] > area / 3 && counts[2] > 20;
    });
}

static void CheckTipShows(const Picker& p, COLORREF field, COLORREF text, const char* when)
{
    const COLORREF c = kColours[g_next++ % kColourCount];
    SetTestWindowColour(g_ground, c);
    int counts[3] = {};
    const bool shows = TipShows(p, c, field, text, counts);
    ok(shows,
       "%s: expected the tip's swatch in %06lx, field %06lx and text %06lx, got %d, %d and %d "
       "pixels",
       when, c, field, text, counts[0], counts[1], counts[2]);
}

static void CheckTip(Picker* p)
{
    TestSection("the tip's draws reuse their brushes");
    const COLORREF field = GetSysColor(COLOR_INFOBK), text = GetSysColor(COLOR_INFOTEXT);
    Send(p->snapper, WM_SYSCOLORCHANGE);  // its brushes made again, now counted
    CheckTipShows(*p, field, text, "at the start");
    const GdiCounts before = Counts();
    for (int i = 0; i < kFrames; ++i)
        CheckTipShows(*p, field, text, "a new colour");
    const GdiCounts after = Counts();
    ok(after.made[kBrushes] == before.made[kBrushes] && after.live[kBrushes] == 2,
       "%d draws of the tip: expected no brush made and two alive, went from %s to %s", kFrames,
       CountsText(before).c_str(), CountsText(after).c_str());

    TestSection("a theme change makes the tip's brushes again");
    const COLORREF playedField = RGB(0, 0, 0), playedText = RGB(255, 255, 0);
    g_count.playColour(COLOR_INFOBK, playedField);
    g_count.playColour(COLOR_INFOTEXT, playedText);
    Send(p->snapper, WM_SYSCOLORCHANGE);
    CheckTipShows(*p, playedField, playedText, "in the played theme");
    g_count.playColour(COLOR_INFOBK, CLR_INVALID);
    g_count.playColour(COLOR_INFOTEXT, CLR_INVALID);
    Send(p->snapper, WM_SYSCOLORCHANGE);
    CheckTipShows(*p, field, text, "in the theme again");

    TestSection("the tip after a display change");
    AnnounceDisplayChange(*p);
    CheckTipShows(*p, field, text, "after a display change");
    const GdiCounts now = Counts();
    ok(now.live[kBrushes] == 2, "expected two brushes alive, got %s", CountsText(now).c_str());
}

static bool StartCountedPicker(Picker* p)
{
    if (!StartPicker(p)) {
        ok(false, "picker did not start");
        return false;
    }
    if (!StartCounting(*p)) {
        ok(false, "gdicount.dll did not patch the library in picker");
        KillPicker(p);
        return false;
    }
    // What was made before the count began is made again, counted.
    AnnounceDisplayChange(*p);
    Send(p->magnifier, WM_SYSCOLORCHANGE);
    Send(p->snapper, WM_SYSCOLORCHANGE);
    return true;
}

int main()
{
    ResetSettings();  // the magnifier is live from the start
    g_ground = CreateTestWindow(kSpot.x - 200, kSpot.y - 200, 400, 400, kColours[0]);
    ok(PlaceCursor(kSpot.x, kSpot.y), "the cursor did not reach (%ld, %ld)", kSpot.x, kSpot.y);

    Picker p;
    if (StartCountedPicker(&p)) {
        Send(p.magnifier, WM_COMMAND, CMD_MAGNIFIER_FORMAT, RgbHex);
        CheckMagnifierReuses(p);
        CheckZoomChanges(p);
        CheckMagnifierDisplayChange(p);
        CheckMagnifierTheme(p);
        CheckFailedMakes(p);
        CheckMagnifierDestroyed(&p);
    }

    SetSettingDword(SETTING_CAPTURE_STATUS, 0);  // the tip is live
    Picker q;
    if (StartCountedPicker(&q)) {
        CheckTip(&q);
        const int code = ExitPicker(&q);
        ok(code == 0, "Exit: expected 0, got %d", code);
    }
    return TestFinish();
}
