// A long run of the magnifier: more frames than Wine's GDI handle table holds (about
// 65,000), thousands of them with a new colour under the cursor, after which the view and
// the swatch still draw right and picker's working set has not grown. The snapper's long
// run is test_soak_snapper.
//   test_soak.exe [notifications, default 70000]
#include "e2e.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../nbmsg/nbmsg.h"
#include "../../nbmsg/resource.h"

static const LONG kWorkW = 1024, kWorkH = 748;  // the session's work area
static const POINT kSpot = {512, 384};          // the cursor, far from every screen edge
static const COLORREF kGround = RGB(128, 128, 128);
// The colours the spot under the cursor takes in turn, and one it never shows before the
// final checks.
static const COLORREF kColours[] = {RGB(250, 40, 40), RGB(40, 40, 250), RGB(250, 250, 40),
                                    RGB(200, 40, 200), RGB(40, 200, 200)};
static const int kColourCount = sizeof(kColours) / sizeof(kColours[0]);
static const COLORREF kFinal = RGB(30, 200, 90);
static const char kFinalText[] = "#1EC85A";  // picker's default form
static const COLORREF kBlack = RGB(0, 0, 0);

static const int kBatch = 10;      // notices posted at once; then the colour changes
static const int kSample = 10000;  // the working set is read after this many notices
static const SIZE_T kGrowthLimit = 2 * 1024 * 1024;
static const DWORD kStallMs = 20000;  // no notice retrieved for this long: picker is stuck

static UINT g_mouseNotice;
static HWND g_ground, g_spot;
static int g_posted;
static DWORD g_start;  // of the run

// ---- waiting without PumpFor's 5 ms sleeps ----------------------------------------------
static void PumpNow()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A sent WM_NULL is handled before any posted message, so its round trip does not show
// that the notices are drained; the probe counts each one picker's main window retrieves.
static bool WaitRetrieved(int count)
{
    DWORD last = GetTickCount();
    int seen = ProbeCount(WM_PROBE_MOUSE);
    while (seen < count) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 1, QS_ALLINPUT);
        PumpNow();
        const int now = ProbeCount(WM_PROBE_MOUSE);
        if (now != seen) {
            seen = now;
            last = GetTickCount();
        } else if (GetTickCount() - last > kStallMs) {
            return false;
        }
    }
    return true;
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

// ---- picker from outside ----------------------------------------------------------------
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

static std::string ControlText(const Picker& p, int id)
{
    return WindowText(GetDlgItem(p.magnifier, id));
}

// A control's client area as the screen shows it, row by row.
struct Shot {
    LONG w = 0, h = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(LONG x, LONG y) const { return pixels[y * w + x]; }
};

static Shot GrabControl(HWND control)
{
    Shot shot;
    RECT client;
    GetClientRect(control, &client);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    shot.w = client.right;
    shot.h = client.bottom;
    if (shot.w <= 0 || shot.h <= 0) return shot;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.w;
    info.bmiHeader.biHeight = -shot.h;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = NULL;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, shot.w, shot.h, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD* p = static_cast<const DWORD*>(bits);
    for (LONG i = 0; p && i < shot.w * shot.h; ++i)
        shot.pixels.push_back(RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF));
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    if (static_cast<LONG>(shot.pixels.size()) != shot.w * shot.h) shot.w = shot.h = 0;
    return shot;
}

// Pixels of the view that differ from a crosshair in the middle over the final colour.
static int WrongViewPixels(const Shot& view, LONG* firstX, LONG* firstY, COLORREF* seen)
{
    const LONG cx = view.w / 2, cy = view.h / 2;
    int wrong = 0;
    for (LONG y = 0; y < view.h; ++y)
        for (LONG x = 0; x < view.w; ++x) {
            const COLORREF want = x == cx || y == cy ? kBlack : kFinal;
            if (view.At(x, y) != want && !wrong++) *firstX = x, *firstY = y, *seen = view.At(x, y);
        }
    return wrong;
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

// ---- the run ------------------------------------------------------------------------------
// Notices in batches, the colour under the cursor changed after each batch; picker is
// kept busy with at most two batches waiting. Gives the colour changes made.
static int Soak(const Picker& p, int total, int sampleAt, SIZE_T* sampled)
{
    int changes = 0;
    while (g_posted < total) {
        const int n = total - g_posted < kBatch ? total - g_posted : kBatch;
        PostNotices(p, n);
        if (!PaintSpot(kColours[changes++ % kColourCount])) {
            ok(false, "the screen did not show our colour change %d", changes);
            return changes;
        }
        if (!WaitRetrieved(g_posted - n)) {
            ok(false, "picker stopped retrieving notices: %d of %d", ProbeCount(WM_PROBE_MOUSE),
               g_posted - n);
            return changes;
        }
        if (g_posted % kSample == 0 || (!*sampled && g_posted >= sampleAt)) {
            WaitRetrieved(g_posted);
            if (Grown(p, changes, sampleAt, sampled)) return changes;
        }
    }
    return changes;
}

static void CheckStillDraws(const Picker& p)
{
    TestSection("after the run the magnifier still draws right");
    SetTestWindowColour(g_ground, kFinal);
    ok(PaintSpot(kFinal), "the final colour was not shown on the screen");
    std::string rgb;
    const bool taken = WaitUntil([&] {
        PostNotices(p, 1);
        rgb = ControlText(p, IDC_MAG_RGB);
        return rgb == kFinalText;
    });
    ok(taken, "RGB text: expected %s, got %s", kFinalText, rgb.c_str());
    ok(IsWindowVisible(p.magnifier), "the magnifier is hidden");
    char xy[32];
    sprintf(xy, "X=%ld, Y=%ld", kSpot.x, kSpot.y);
    ok(ControlText(p, IDC_MAG_XY) == xy, "coordinates: expected %s, got %s", xy,
       ControlText(p, IDC_MAG_XY).c_str());

    // The swatch: a frame of one pixel, a ring left as it is, the colour inside.
    const HWND swatchControl = GetDlgItem(p.magnifier, IDC_MAG_SWATCH);
    Shot swatch;
    WaitUntil([&] {
        swatch = GrabControl(swatchControl);
        return swatch.w > 4 && swatch.At(swatch.w / 2, swatch.h / 2) == kFinal;
    });
    if (swatch.w > 4) {
        ok(swatch.At(swatch.w / 2, swatch.h / 2) == kFinal && swatch.At(2, 2) == kFinal &&
               swatch.At(swatch.w - 3, swatch.h - 3) == kFinal,
           "swatch: expected %06lx at its middle and inner corners, got %06lx, %06lx, %06lx",
           kFinal, swatch.At(swatch.w / 2, swatch.h / 2), swatch.At(2, 2),
           swatch.At(swatch.w - 3, swatch.h - 3));
        ok(swatch.At(0, 0) == GetSysColor(COLOR_INFOTEXT),
           "swatch frame: expected %06lx, got %06lx", GetSysColor(COLOR_INFOTEXT), swatch.At(0, 0));
    } else {
        ok(false, "the swatch has no client area");
    }

    // The view: the final colour all round, the crosshair through the middle.
    const HWND viewControl = GetDlgItem(p.magnifier, IDC_MAG_VIEW);
    LONG x = -1, y = -1;
    COLORREF seen = 0;
    int wrong = -1;
    Shot view;
    WaitUntil([&] {
        PostNotices(p, 1);
        view = GrabControl(viewControl);
        wrong = view.w ? WrongViewPixels(view, &x, &y, &seen) : -1;
        return wrong == 0;
    });
    ok(wrong == 0,
       "view %ld x %ld: %d pixels differ from the crosshair over %06lx, the first (%ld, %ld) "
       "is %06lx",
       view.w, view.h, wrong, kFinal, x, y, seen);
}

int main(int argc, char** argv)
{
    const int total = argc > 1 ? atoi(argv[1]) : 70000;
    g_mouseNotice = RegisterWindowMessageA(NB_MOUSEMOVE_MSG_NAME);
    ResetSettings();  // the magnifier is live from the start
    g_ground = CreateTestWindow(0, 0, kWorkW, kWorkH, kGround);
    g_spot = CreateTestWindow(kSpot.x - 4, kSpot.y - 4, 8, 8, kGround);
    ok(MoveCursor(kSpot.x, kSpot.y), "the cursor did not reach (%ld, %ld)", kSpot.x, kSpot.y);
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p) || !p.magnifier) {
        ok(false, "picker or its magnifier did not start");
        KillPicker(&p);
        return TestFinish();
    }

    printf("-- %d magnifier frames, a colour change after every %d\n", total, kBatch);
    fflush(stdout);
    ProbeReset();
    SIZE_T early = 0;
    // A shorter run by hand still compares two readings.
    const int sampleAt = total >= 2 * kSample ? kSample : total / 2;
    g_start = GetTickCount();
    const int changes = Soak(p, total, sampleAt, &early);
    const bool drained = WaitRetrieved(g_posted);
    const DWORD took = GetTickCount() - g_start;
    const SIZE_T late = WorkingSet(p);
    printf("   %d notices and %d colour changes in %lu ms (%.2f ms a frame)\n", g_posted, changes,
           took, g_posted ? took / static_cast<double>(g_posted) : 0.0);
    ok(drained && ProbeCount(WM_PROBE_MOUSE) == g_posted,
       "picker's main window retrieved %d of the %d notices", ProbeCount(WM_PROBE_MOUSE), g_posted);
    ok(Answers(p), "picker does not answer after the run");

    TestSection("working set");
    ok(early && late, "the working set could not be read (%lu, %lu)",
       static_cast<unsigned long>(early), static_cast<unsigned long>(late));
    ok(late < early + kGrowthLimit, "working set grew from %lu KB to %lu KB after notice %d",
       static_cast<unsigned long>(early / 1024), static_cast<unsigned long>(late / 1024), sampleAt);

    CheckStillDraws(p);
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit after the run: expected exit code 0, got %d", code);
    return TestFinish();
}
