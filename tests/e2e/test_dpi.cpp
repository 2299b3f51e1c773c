// Picker at the desktop's DPI: the tip's margins, swatch and height scaled from its
// 96-DPI geometry with its whole text inside it, and every magnifier control inside the
// dialog with room for its text. Run at 144 DPI and at 96, where the tip is the old one.
// On a played monitor of another DPI than the system's the tip's geometry and font follow
// the monitor's.
#include "e2e.h"
#include "fakedisplay.h"

#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <string>

static const COLORREF kPick = RGB(200, 40, 40);
static const COLORREF kOther = RGB(40, 150, 60);

static HWND g_own;
static int g_dpi;

static LONG Scaled(LONG length, int dpi)
{
    return (length * dpi + 48) / 96;
}

static std::string HexText(COLORREF c)
{
    // Lower-case hex digits, so kPick gives "RGB(c8, 28, 28)". CheckTip takes its expected width
    // and ink from this string, so it must match the tip's text exactly.
    char text[32];
    snprintf(text, sizeof(text), "RGB(%02x, %02x, %02x)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

static bool Refreshed(HWND window)
{
    return WaitUntil(
        [&] {
            // The hook reports a move when this thread retrieves it, so each try posts one to our
            // own window and then pumps.
            PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
            PumpFor(20);
            return IsWindowVisible(window);
        },
        4000);
}

// The screen's default font as a monitor of dpi shows it: at the desktop's DPI the font
// itself (NULL), elsewhere the same face with its lengths scaled from the desktop's DPI.
static HFONT DefaultFontAt(int dpi)
{
    if (dpi == g_dpi) return NULL;
    LOGFONTA lf;
    if (!GetObjectA(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf)) return NULL;
    lf.lfHeight = MulDiv(lf.lfHeight, dpi, g_dpi);
    lf.lfWidth = MulDiv(lf.lfWidth, dpi, g_dpi);
    return CreateFontIndirectA(&lf);
}

// Rows of a text's ink drawn in a font (NULL: the screen's default one), as the tip draws it.
static LONG InkRowsOfText(const std::string& text, HFONT font, LONG* width, LONG* fontHeight)
{
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    SIZE extent = {};
    GetTextExtentPointA(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    *width = extent.cx;
    *fontHeight = tm.tmHeight;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, extent.cx + 4, tm.tmHeight + 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, extent.cx + 4, tm.tmHeight + 4};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    LONG first = -1, last = -1;
    for (LONG y = 0; y < all.bottom; ++y)
        for (LONG x = 0; x < all.right; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return first < 0 ? 0 : last - first + 1;
}

// The tip now shown for colour on a monitor of dpi: its margins, swatch and height scaled
// from its 96-DPI geometry, and its text in the default font at that DPI, whole inside it.
static void CheckTipShows(const Picker& p, COLORREF colour, int dpi, const char* what)
{
    RECT tip;
    GetWindowRect(p.snapper, &tip);
    const LONG w = tip.right - tip.left, h = tip.bottom - tip.top;

    LONG textWidth = 0, fontHeight = 0;
    HFONT font = DefaultFontAt(dpi);
    const LONG inkRows = InkRowsOfText(HexText(colour), font, &textWidth, &fontHeight);
    if (font) DeleteObject(font);
    const LONG margin = Scaled(2, dpi), swatch = Scaled(16, dpi),
               beside = Scaled(2, dpi) + Scaled(2, dpi) + Scaled(4, dpi) + swatch;
    const LONG row = fontHeight > swatch ? fontHeight : swatch;
    printf("%s, %d DPI: tip %ld x %ld, font %ld high with %ld rows of ink, text %ld wide\n", what,
           dpi, static_cast<long>(w), static_cast<long>(h), static_cast<long>(fontHeight),
           static_cast<long>(inkRows), static_cast<long>(textWidth));
    if (dpi == 96)
        ok(w == textWidth + 24 && h == 20, "%s, 96 DPI: expected the tip %ld x 20, got %ld x %ld",
           what, static_cast<long>(textWidth + 24), static_cast<long>(w), static_cast<long>(h));
    ok(w == textWidth + beside && h == row + 2 * margin,
       "%s: expected the tip %ld x %ld, got %ld x %ld", what, static_cast<long>(textWidth + beside),
       static_cast<long>(row + 2 * margin), static_cast<long>(w), static_cast<long>(h));

    // The swatch: the picked colour fills the square inside its one-pixel frame.
    const ScreenGrab g = GrabScreenArea(tip);
    LONG minX = w, minY = h, maxX = -1, maxY = -1;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            if (g.At(tip.left + x, tip.top + y) == colour) {
                if (x < minX) minX = x;
                if (y < minY) minY = y;
                if (x > maxX) maxX = x;
                if (y > maxY) maxY = y;
            }
    ok(minX == margin + 1 && minY == margin + 1 && maxX == margin + swatch - 2 &&
           maxY == margin + swatch - 2,
       "%s: the swatch's fill spans %ld..%ld, %ld..%ld; expected %ld..%ld on both axes", what,
       static_cast<long>(minX), static_cast<long>(maxX), static_cast<long>(minY),
       static_cast<long>(maxY), static_cast<long>(margin + 1),
       static_cast<long>(margin + swatch - 2));
    const COLORREF frame = g.At(tip.left + margin, tip.top + margin);
    ok(frame == GetSysColor(COLOR_INFOTEXT), "%s: the swatch's frame is %06lx", what,
       static_cast<unsigned long>(frame));

    // The whole text inside the tip: as many rows of ink as the same text drawn here in
    // the font for that DPI, all above the outline.
    const COLORREF field = GetSysColor(COLOR_INFOBK);
    LONG first = -1, last = -1;
    for (LONG y = 1; y < h - 1; ++y)
        for (LONG x = margin + swatch + 1; x < w - 1; ++x)
            if (g.At(tip.left + x, tip.top + y) != field) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    const LONG tipInk = first < 0 ? 0 : last - first + 1;
    ok(inkRows > 0 && tipInk == inkRows,
       "%s: the tip's text shows %ld rows of ink, the text at %d DPI has %ld", what,
       static_cast<long>(tipInk), dpi, static_cast<long>(inkRows));
}

// The tip's swatch, at its centre, shows colour (the tip laid out for dpi).
static bool SwatchShows(const Picker& p, COLORREF colour, int dpi)
{
    RECT tip;
    if (!IsWindowVisible(p.snapper) || !GetWindowRect(p.snapper, &tip)) return false;
    const LONG centre = Scaled(2, dpi) + Scaled(16, dpi) / 2;
    RECT spot = {tip.left + centre, tip.top + centre, tip.left + centre + 1, tip.top + centre + 1};
    const ScreenGrab g = GrabScreenArea(spot);
    return g.w == 1 && g.h == 1 && g.At(spot.left, spot.top) == colour;
}

static void CheckTip()
{
    TestSection("the tip");
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    SetSettingDword(SETTING_RGB_FORMAT, 0);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return;
    }
    PlaceCursor(300, 300);
    ok(Refreshed(p.snapper), "the tip does not show");
    PumpFor(400);
    CheckTipShows(p, kPick, g_dpi, "the desktop's DPI");
    ExitPicker(&p);
}

// Wine gives every monitor the system's DPI: fakedisplay.dll plays a monitor of 192 DPI
// (twice 96, four thirds of 144) through the library's lookup of GetDpiForMonitor, which it
// makes at the tip's first layout. So picker starts with the magnifier, which never looks
// the DPI up, and the tip is chosen once the fake is in. The tip's font and geometry follow
// the played DPI; with the fake's DPI off again, a new colour lays the tip out as before.
static void CheckPlayedDpi()
{
    TestSection("the tip on a monitor whose DPI is not the system's");
    const int kPlayedDpi = 192;
    SetSettingDword(SETTING_CAPTURE_STATUS, 1);
    SetSettingDword(SETTING_RGB_FORMAT, 0);
    HWND other = CreateTestWindow(600, 350, 200, 150, kOther);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        DestroyWindow(other);
        return;
    }
    FakeDisplay fake;
    if (!StartFakeDisplay(p, &fake)) {
        ok(false, "fakedisplay.dll could not patch the library in picker");
        ExitPicker(&p);
        DestroyWindow(other);
        return;
    }
    fake.setDpi(kPlayedDpi);
    SendCommand(&p, IDM_CAPTURE_COLOR);
    PlaceCursor(300, 300);
    ok(Refreshed(p.snapper), "the tip does not show");
    PumpFor(400);
    ok(fake.dpiLookups() == 1,
       "expected the library's one lookup of GetDpiForMonitor after the fake was in, got %ld",
       fake.dpiLookups());
    CheckTipShows(p, kPick, kPlayedDpi, "a played monitor");

    fake.setDpi(0);
    PlaceCursor(700, 420);
    ok(WaitUntil(
           [&] {
               PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
               PumpFor(20);
               return SwatchShows(p, kOther, g_dpi);
           },
           4000),
       "the tip does not show the colour under the cursor");
    PumpFor(400);
    CheckTipShows(p, kOther, g_dpi, "the played DPI off");
    ExitPicker(&p);
    DestroyWindow(other);
}

static void CheckMagnifier()
{
    TestSection("the magnifier's controls");
    SetSettingDword(SETTING_CAPTURE_STATUS, 1);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return;
    }
    PlaceCursor(600, 400);
    ok(Refreshed(p.magnifier), "the magnifier does not show");
    PumpFor(300);
    RECT client;
    GetClientRect(p.magnifier, &client);
    POINT origin = {0, 0};
    ClientToScreen(p.magnifier, &origin);
    // Moves the client rectangle to screen coordinates, the ones GetWindowRect gives for the
    // controls.
    OffsetRect(&client, origin.x, origin.y);
    // The dialog's own font at this DPI: Arial 8 points.
    HFONT font = CreateFontA(-MulDiv(8, g_dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                             0, 0, "Arial");
    HDC dc = GetDC(NULL);
    // The negative height asks for character height without internal leading: -11 at 96 DPI, -16
    // at 144.
    HGDIOBJ oldFont = SelectObject(dc, font);
    int controls = 0;
    for (HWND c = GetWindow(p.magnifier, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        ++controls;
        RECT r;
        GetWindowRect(c, &r);
        const int id = GetDlgCtrlID(c);
        ok(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
               r.bottom <= client.bottom,
           "control %d at (%ld, %ld, %ld, %ld) is not inside the dialog", id, r.left, r.top,
           r.right, r.bottom);
        const std::string text = WindowText(c);
        // Skipped only after the position check, so controls without text must still lie inside
        // the dialog.
        if (text.empty()) continue;
        SIZE extent = {};
        GetTextExtentPointA(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        RECT inner;
        GetClientRect(c, &inner);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height
        // available. The text is measured as a single line.
        ok(extent.cx <= inner.right && extent.cy <= inner.bottom,
           "control %d: \"%s\" needs %ld x %ld, has %ld x %ld", id, text.c_str(), extent.cx,
           extent.cy, inner.right, inner.bottom);
    }
    // Without this count, a dialog with no children would pass the loop unchecked.
    ok(controls == 12, "expected 12 controls, found %d", controls);
    SelectObject(dc, oldFont);
    ReleaseDC(NULL, dc);
    DeleteObject(font);
    ExitPicker(&p);
}

int main()
{
    HDC screen = GetDC(NULL);
    g_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    printf("the desktop is at %d DPI\n", g_dpi);
    ok(g_dpi == 96 || g_dpi == 144, "precondition: expected 96 or 144 DPI, got %d", g_dpi);
    ResetSettings();
    g_own = CreateTestWindow(0, 0, 1024, 748, kPick);
    CheckTip();
    CheckPlayedDpi();
    CheckMagnifier();
    return TestFinish();
}
