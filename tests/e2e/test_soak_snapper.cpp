// A long run of the snapper tip: 70,000 notices and tens of thousands of paints, each
// with its brushes, after which the tip still draws right and picker's working set has
// not grown. The magnifier's long run is test_soak.
//   test_soak_snapper.exe [notifications, default 70000]
#include "e2e.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
static DWORD g_start;  // of the run
static int g_halfCursor;

static void PumpNow()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static void PostNotices(const Picker& p, int n)
{
    for (int i = 0; i < n; ++i)
        PostMessageA(p.main, g_mouseNotice, 0, 0);
    g_posted += n;
}

// Paints the spot and waits until the screen shows it (reading the screen also makes
// Wine put our window's new picture there).
static bool PaintSpot(COLORREF colour)
{
    SetTestWindowColour(g_spot, colour);
    const DWORD start = GetTickCount();
    while (ScreenPixel(kSpot.x, kSpot.y) != colour) {
        if (GetTickCount() - start > 2000) return false;
        PumpNow();
    }
    return true;
}

static int TextWidth(const char* text)
{
    HDC screen = GetDC(NULL);
    SIZE size = {};
    GetTextExtentPointA(screen, text, static_cast<int>(strlen(text)), &size);
    ReleaseDC(NULL, screen);
    return size.cx;
}

static RECT TipRect(const Picker& p)
{
    RECT rc = {};
    GetWindowRect(p.snapper, &rc);
    return rc;
}

static SIZE_T WorkingSet(const Picker& p)
{
    PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
    if (!GetProcessMemoryInfo(p.process, &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

static bool Answers(const Picker& p)
{
    DWORD_PTR result;
    return SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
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
        const RECT rc = TipRect(p);
        RECT update;
        if (rc.right - rc.left == width && !GetUpdateRect(p.snapper, &update, FALSE)) return true;
        if (GetTickCount() - start > kChangeTimeoutMs) return false;
        Pause();
        PumpNow();
    }
}

// Logs the progress and takes the first reading of the working set; true when it has
// grown past the limit since, which ends the run early.
static bool Grown(const Picker& p, int changes, int sampleAt, SIZE_T* sampled)
{
    const SIZE_T now = WorkingSet(p);
    if (!*sampled && g_posted >= sampleAt) *sampled = now;
    printf("   %d notices, %d colour changes, working set %lu KB, %lu s\n", g_posted, changes,
           static_cast<unsigned long>(now / 1024), (GetTickCount() - g_start) / 1000);
    fflush(stdout);
    if (!*sampled || now < *sampled + kGrowthLimit) return false;
    printf("   stopped: the working set grows\n");
    return true;
}

// Colour changes of alternating width, each waited for until both paints are done.
// Gives the changes made.
static int Soak(const Picker& p, int total, int sampleAt, SIZE_T* sampled)
{
    const LONG widths[2] = {TextWidth(kTexts[0]) + kExtraWidth, TextWidth(kTexts[1]) + kExtraWidth};
    int changes = 0, failures = 0;
    while (g_posted < total && failures < 3) {
        const int k = changes++ % 2;
        if (!PaintSpot(kColours[k])) {
            ok(false, "the screen did not show our colour change %d", changes);
            ++failures;
            continue;
        }
        const int n = total - g_posted < kNoticesPerChange ? total - g_posted : kNoticesPerChange;
        PostNotices(p, n);
        if (!WaitTip(p, widths[k])) {
            const RECT rc = TipRect(p);
            RECT update;
            ok(false, "change %d to %s: the tip is %ld wide (expected %ld), %s, %s", changes,
               kTexts[k], rc.right - rc.left, widths[k],
               IsWindowVisible(p.snapper) ? "shown" : "hidden",
               GetUpdateRect(p.snapper, &update, FALSE) ? "a paint pending" : "no paint pending");
            ++failures;
        }
        if ((!*sampled && g_posted >= sampleAt) ||
            g_posted / kProgress != (g_posted - n) / kProgress)
            if (Grown(p, changes, sampleAt, sampled)) return changes;
    }
    return changes;
}

static void CheckStillDraws(const Picker& p)
{
    TestSection("after the run the tip still draws right");
    SetTestWindowColour(g_ground, kFinal);
    ok(PaintSpot(kFinal), "the final colour was not shown on the screen");
    const LONG width = TextWidth(kFinalText) + kExtraWidth;
    const LONG left = kSpot.x + g_halfCursor, top = kSpot.y + g_halfCursor;
    const bool drawn = WaitUntil([&] {
        PostNotices(p, 1);
        const RECT rc = TipRect(p);
        return rc.left == left && rc.top == top && rc.right - rc.left == width &&
               ScreenPixel(left + 6, top + 6) == kFinal;
    });
    const RECT rc = TipRect(p);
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
    ok(MoveCursor(kSpot.x, kSpot.y), "the cursor did not reach (%ld, %ld)", kSpot.x, kSpot.y);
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
    SIZE_T early = 0;
    const int sampleAt = total >= 2 * kSample ? kSample : total / 2;
    g_start = GetTickCount();
    const int changes = Soak(p, total, sampleAt, &early);
    const DWORD took = GetTickCount() - g_start;
    const SIZE_T late = WorkingSet(p);
    printf("   %d notices, %d colour changes, %d paints in %lu ms\n", g_posted, changes,
           2 * changes, took);
    ok(Answers(p), "picker does not answer after the run");

    TestSection("working set");
    ok(early && late, "the working set could not be read (%lu, %lu)",
       static_cast<unsigned long>(early), static_cast<unsigned long>(late));
    ok(late < early + kGrowthLimit, "working set grew from %lu KB to %lu KB after notice %d",
       static_cast<unsigned long>(early / 1024), static_cast<unsigned long>(late / 1024), sampleAt);

    CheckStillDraws(p);
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit after the run: expected exit code 0, got %d", code);
    return TestFinish();
}
