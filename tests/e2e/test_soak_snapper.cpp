// A long run of the snapper tip: 70,000 notices and tens of thousands of paints, each
// with its brushes, after which the tip still draws right and picker's working set has
// not grown. The magnifier's long run is test_soak.
//   test_soak_snapper.exe [notifications, default 70000]
#include "e2e.h"

#include <cstdio>
#include <cstdlib>

#include "../../nbmsg/nbmsg.h"
#include "../../picker/resource.h"

static const LONG kWorkW = 1024, kWorkH = 748;  // the session's work area
static const POINT kSpot = {512, 384};          // the cursor; the tip stands right below it
static const COLORREF kGround = RGB(128, 128, 128);
// Two colours whose texts differ in width: each change resizes the tip, and the resize
// paints it a second time at its new width.
static const COLORREF kColours[2] = {RGB(0x11, 0x11, 0x11), RGB(0xDD, 0xDD, 0xDD)};
static const char* const kTexts[2] = {"#111111", "#DDDDDD"};
static const COLORREF kFinal = RGB(30, 200, 90);
static const char kFinalText[] = "#1EC85A";
static const int kExtraWidth = 24;  // swatch and margins beside the text
static const int kTipHeight = 20;

static const int kNoticesPerChange = 7;  // the first one brings the new colour
static const int kProgress = 10000;      // notices between two progress lines
// The working set is read first after this many notices: early, so that a brush left
// behind by every paint would add more than the limit in the paints that follow.
static const int kSample = 5000;
// Flat in practice; a brush left behind by every paint adds about 1.3 MB over the run.
static const SIZE_T kGrowthLimit = 1024 * 1024;
static const DWORD kChangeTimeoutMs = 5000;

static UINT g_mouseNotice;
static HWND g_ground, g_spot;
static int g_posted;
static int g_halfCursor;

static void PostNotices(const Picker& p, int n)
{
    for (int i = 0; i < n; ++i)
        PostMessageA(p.main, g_mouseNotice, 0, 0);
    g_posted += n;
}

// A short pause without calls into Wine's server, which picker needs for its paints.
static void Pause()
{
    LARGE_INTEGER frequency, now, until;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&until);
    until.QuadPart += frequency.QuadPart / 2000;  // half a millisecond
    do {
        YieldProcessor();
        QueryPerformanceCounter(&now);
    } while (now.QuadPart < until.QuadPart);
}

// Waits until the tip is as wide as the new text (the first paint has resized it) and
// has nothing left to paint (the second paint, at the new width, has begun).
static bool WaitTip(const Picker& p, LONG width)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const RECT rc = SnapperRect(p);
        RECT update;
        if (rc.right - rc.left == width && !GetUpdateRect(p.snapper, &update, FALSE)) return true;
        if (GetTickCount() - start > kChangeTimeoutMs) return false;
        Pause();
        PumpNow();
    }
}

// Colour changes of alternating width, each waited for until both paints are done.
// Gives the changes made.
static int Soak(const Picker& p, int total, WorkingSetWatch* watch)
{
    const LONG widths[2] = {TextWidth(kTexts[0]) + kExtraWidth, TextWidth(kTexts[1]) + kExtraWidth};
    int changes = 0, failures = 0;
    while (g_posted < total && failures < 3) {
        const int k = changes++ % 2;
        if (!PaintSpot(g_spot, kSpot, kColours[k])) {
            ok(false, "the screen did not show our colour change %d", changes);
            ++failures;
            continue;
        }
        const int n = total - g_posted < kNoticesPerChange ? total - g_posted : kNoticesPerChange;
        PostNotices(p, n);
        if (!WaitTip(p, widths[k])) {
            const RECT rc = SnapperRect(p);
            RECT update;
            ok(false, "change %d to %s: the tip is %ld wide (expected %ld), %s, %s", changes,
               kTexts[k], rc.right - rc.left, widths[k],
               IsWindowVisible(p.snapper) ? "shown" : "hidden",
               GetUpdateRect(p.snapper, &update, FALSE) ? "a paint pending" : "no paint pending");
            ++failures;
        }
        if ((!watch->early && g_posted >= watch->sampleAt) ||
            g_posted / kProgress != (g_posted - n) / kProgress)
            if (WorkingSetGrown(p, watch, g_posted, changes)) return changes;
    }
    return changes;
}

static void CheckStillDraws(const Picker& p)
{
    TestSection("after the run the tip still draws right");
    SetTestWindowColour(g_ground, kFinal);
    ok(PaintSpot(g_spot, kSpot, kFinal), "the final colour was not shown on the screen");
    const LONG width = TextWidth(kFinalText) + kExtraWidth;
    const LONG left = kSpot.x + g_halfCursor, top = kSpot.y + g_halfCursor;
    const bool drawn = WaitUntil([&] {
        PostNotices(p, 1);
        const RECT rc = SnapperRect(p);
        return rc.left == left && rc.top == top && rc.right - rc.left == width &&
               ScreenPixel(left + 6, top + 6) == kFinal;
    });
    const RECT rc = SnapperRect(p);
    ok(drawn && IsWindowVisible(p.snapper),
       "tip: expected (%ld, %ld) %ld x %d with %06lx at (+6, +6), got (%ld, %ld) %ld x %ld with "
       "%06lx",
       left, top, width, kTipHeight, kFinal, rc.left, rc.top, rc.right - rc.left,
       rc.bottom - rc.top, ScreenPixel(rc.left + 6, rc.top + 6));
    // The outline, the field, and the swatch's frame and inner corners.
    const struct {
        LONG x, y;
        COLORREF colour;
        const char* what;
    } spots[] = {
        {0, 0, RGB(0, 0, 0), "outline"},
        {1, 1, GetSysColor(COLOR_INFOBK), "field"},
        {2, 2, GetSysColor(COLOR_INFOTEXT), "swatch frame"},
        {3, 3, kFinal, "swatch"},
        {16, 16, kFinal, "swatch"},
        {width - 2, kTipHeight - 2, GetSysColor(COLOR_INFOBK), "field"},
    };
    for (const auto& s : spots) {
        const COLORREF seen = ScreenPixel(rc.left + s.x, rc.top + s.y);
        ok(seen == s.colour, "%s at (+%ld, +%ld): expected %06lx, got %06lx", s.what, s.x, s.y,
           s.colour, seen);
    }
}

int main(int argc, char** argv)
{
    const int total = argc > 1 ? atoi(argv[1]) : 70000;
    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    g_halfCursor = GetSystemMetrics(SM_CXCURSOR) / 2;
    ResetSettings();
    g_ground = CreateTestWindow(0, 0, kWorkW, kWorkH, kGround);
    g_spot = CreateTestWindow(kSpot.x - 4, kSpot.y - 4, 8, 8, kGround);
    ok(PlaceCursor(kSpot.x, kSpot.y), "the cursor did not reach (%ld, %ld)", kSpot.x, kSpot.y);
    ok(TextWidth(kTexts[0]) != TextWidth(kTexts[1]), "%s and %s are both %d pixels wide", kTexts[0],
       kTexts[1], TextWidth(kTexts[0]));
    Picker p;
    if (!StartPicker(&p) || !p.snapper) {
        ok(false, "picker or its snapper did not start");
        KillPicker(&p);
        return TestFinish();
    }
    SendCommand(&p, IDM_CAPTURE_COLOR);

    printf("-- %d snapper notices, a colour change (two paints) every %d\n", total,
           kNoticesPerChange);
    fflush(stdout);
    const int sampleAt = total >= 2 * kSample ? kSample : total / 2;
    WorkingSetWatch watch = StartWorkingSetWatch(sampleAt, kGrowthLimit);
    const int changes = Soak(p, total, &watch);
    const DWORD took = GetTickCount() - watch.start;
    const SIZE_T late = PickerWorkingSet(p);
    printf("   %d notices, %d colour changes, %d paints in %lu ms\n", g_posted, changes,
           2 * changes, took);
    ok(PickerAnswers(p), "picker does not answer after the run");

    CheckWorkingSet(watch, late);

    CheckStillDraws(p);
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit after the run: expected exit code 0, got %d", code);
    return TestFinish();
}
