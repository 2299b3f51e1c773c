// The magnifier's swatch and view after every repaint with the cursor resting: when the
// window has just appeared (start-up, resume), after the tray menu, after being covered
// and uncovered; and the tip's text in the theme's text colour with high-contrast colours.
#include "e2e.h"

#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"
#include "../../picker/resource.h"

#include <cstdio>
#include <string>

static const COLORREF kOrange = RGB(255, 128, 0);
static const COLORREF kTeal = RGB(0, 128, 128);
static const COLORREF kPurple = RGB(128, 0, 160);

static HWND g_own;  // our test window round the cursor, clear of the magnifier's corner
static HWND g_magnifier;

static std::string HexText(COLORREF c)
{
    char text[32];
    snprintf(text, sizeof(text), "RGB(%02x, %02x, %02x)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

static std::string Text(int id)
{
    return WindowText(GetDlgItem(g_magnifier, id));
}

// A notice makes picker refresh the magnifier; then nothing more, so the cursor rests.
static bool ShowsColour(COLORREF c)
{
    return WaitUntil(
        [&] {
            PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
            PumpFor(20);
            return Text(IDC_MAG_RGB) == HexText(c) && IsWindowVisible(g_magnifier);
        },
        4000);
}

static RECT ScreenRectOfClient(HWND control)
{
    RECT client;
    GetClientRect(control, &client);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// With the cursor resting: the swatch's inside and all of the view off the crosshair
// show the colour.
static void CheckShows(const char* when, COLORREF c)
{
    PumpFor(400);  // the repaints that showing or uncovering caused, and nothing after
    ok(IsWindowVisible(g_magnifier), "%s: the magnifier is hidden", when);
    const RECT swatch = ScreenRectOfClient(GetDlgItem(g_magnifier, IDC_MAG_SWATCH));
    const COLORREF centre =
        ScreenPixel((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2);
    ok(centre == c, "%s: the swatch shows %06lx, expected %06lx", when,
       static_cast<unsigned long>(centre), static_cast<unsigned long>(c));

    const ScreenGrab view =
        GrabScreenArea(ScreenRectOfClient(GetDlgItem(g_magnifier, IDC_MAG_VIEW)));
    int matching = 0, black = 0;
    for (COLORREF p : view.pixels) {
        matching += p == c;
        black += p == 0;
    }
    const int total = static_cast<int>(view.pixels.size());
    // The crosshair is one row and one column; everything else is the colour.
    ok(total > 0 && matching >= total - view.w - view.h,
       "%s: the view shows the picture in %d of %d pixels (%d black)", when, matching, total,
       black);
}

// The tip's pixels right of the swatch, inside the outline: in the text colour, in the
// field colour, and neither.
struct TipInk {
    int text = 0, field = 0, other = 0;
};

static TipInk InkOfTip(HWND snapper, COLORREF textColour, COLORREF fieldColour)
{
    TipInk ink;
    RECT tip;
    GetWindowRect(snapper, &tip);
    const ScreenGrab g = GrabScreenArea(tip);
    for (LONG y = tip.top + 1; y < tip.bottom - 1; ++y)
        for (LONG x = tip.left + 20; x < tip.right - 1; ++x) {
            const COLORREF c = g.At(x, y);
            if (c == textColour)
                ++ink.text;
            else if (c == fieldColour)
                ++ink.field;
            else
                ++ink.other;
        }
    return ink;
}

static bool TipShows(HWND snapper, COLORREF c)
{
    SetTestWindowColour(g_own, c);
    bool shown = WaitUntil([&] {
        PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
        PumpFor(20);
        return IsWindowVisible(snapper);
    });
    PumpFor(400);
    return shown;
}

// Wine keeps each process's system colours from its start: a change made here reaches
// the picker started after it, and WM_SYSCOLORCHANGE is sent as on Windows.
static void CheckTipTextColour()
{
    TestSection("high-contrast colours: the tip's text in the theme's text colour");
    const int elements[] = {COLOR_INFOBK, COLOR_INFOTEXT};
    const COLORREF saved[] = {GetSysColor(COLOR_INFOBK), GetSysColor(COLOR_INFOTEXT)};
    const COLORREF contrast[] = {RGB(0, 0, 0), RGB(255, 255, 0)};
    ok(SetSysColors(2, elements, contrast), "SetSysColors failed");
    SetSettingDword(SETTING_CAPTURE_STATUS, 0);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        SetSysColors(2, elements, saved);
        return;
    }
    ok(TipShows(p.snapper, kPurple), "the tip does not show");
    const TipInk ink = InkOfTip(p.snapper, contrast[1], contrast[0]);
    ok(ink.text > 20 && ink.field > ink.text,
       "the tip's text: %d pixels in the text colour, %d field, %d other", ink.text, ink.field,
       ink.other);
    SetSysColors(2, elements, saved);
    // Sent to picker's windows too; whether it also sees the new values is Wine's affair.
    SendMessageTimeoutA(p.snapper, WM_SYSCOLORCHANGE, 0, 0, SMTO_NORMAL, 2000, NULL);
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);
}

int main()
{
    ResetSettings();
    SetSettingDword(SETTING_CAPTURE_STATUS, 1);
    SetSettingDword(SETTING_RGB_FORMAT, 0);
    g_own = CreateTestWindow(300, 200, 600, 400, kOrange);
    PlaceCursor(600, 400);
    Picker p;
    if (!StartPicker(&p)) {
        ok(false, "picker did not start");
        return TestFinish();
    }
    g_magnifier = p.magnifier;

    TestSection("after start-up");
    ok(ShowsColour(kOrange), "the magnifier does not show %s: %s", HexText(kOrange).c_str(),
       Text(IDC_MAG_RGB).c_str());
    CheckShows("after start-up", kOrange);

    TestSection("after pause and resume");
    SendCommand(&p, IDM_PAUSE_CAPTURE);
    ok(WaitUntil([&] {
           PostMessageA(g_own, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
           PumpFor(20);
           return !IsWindowVisible(g_magnifier);
       }),
       "paused, the magnifier stays visible");
    SendCommand(&p, IDM_SHOW_MAGNIFIER);
    SetTestWindowColour(g_own, kTeal);
    ok(ShowsColour(kTeal), "after resume the magnifier does not show %s: %s",
       HexText(kTeal).c_str(), Text(IDC_MAG_RGB).c_str());
    CheckShows("after pause and resume", kTeal);

    TestSection("after the tray menu closes");
    PostMessageA(p.main, WM_TRAYNOTIFY, 0, WM_RBUTTONDOWN);
    HWND menu = NULL;
    ok(WaitUntil([&] { return (menu = FindWindowA("#32768", NULL)) && IsWindowVisible(menu); }),
       "the tray menu did not open");
    PumpFor(300);
    if (menu) SetForegroundWindow(menu);
    PressKey(VK_ESCAPE);
    ok(WaitUntil([&] { return !(menu = FindWindowA("#32768", NULL)) || !IsWindowVisible(menu); }),
       "Esc did not close the menu");
    // The visit hid the magnifier; it shows again at the next colour.
    SetTestWindowColour(g_own, kOrange);
    ok(ShowsColour(kOrange), "after the menu the magnifier does not show %s: %s",
       HexText(kOrange).c_str(), Text(IDC_MAG_RGB).c_str());
    CheckShows("after the tray menu", kOrange);

    TestSection("after the magnifier is covered and uncovered");
    RECT r;
    GetWindowRect(g_magnifier, &r);
    HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", "",
                                 WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
    UpdateWindow(cover);
    PumpFor(300);
    DestroyWindow(cover);
    CheckShows("after being uncovered", kOrange);

    const int code = ExitPicker(&p);
    ok(code == 0, "Exit: expected 0, got %d", code);

    CheckTipTextColour();
    return TestFinish();
}
