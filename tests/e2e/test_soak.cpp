// A long run of the magnifier: 70,000 notices and thousands of frames with a new colour
// under the cursor, after which the view and the swatch still draw right and picker's
// working set has not grown. The frame clock draws at most one frame a refresh period, so
// the frames are fewer than Wine's GDI handle table holds (about 65,000); a bitmap lost a
// frame would show in the working set long before the table ran out. The snapper's long
// run is test_soak_snapper.
//   test_soak.exe [notifications, default 70000]
#include "e2e.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

static std::string ControlText(const Picker& p, int id)
{
    return WindowText(GetDlgItem(p.magnifier, id));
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

// ---- the run ------------------------------------------------------------------------------
// Notices in batches, the colour under the cursor changed after each batch; picker is
// kept busy with at most two batches waiting. Gives the colour changes made.
static int Soak(const Picker& p, int total, WorkingSetWatch* watch)
{
    int changes = 0;
    while (g_posted < total) {
        const int n = total - g_posted < kBatch ? total - g_posted : kBatch;
        PostNotices(p, n);
        if (!PaintSpot(g_spot, kSpot, kColours[changes++ % kColourCount])) {
            ok(false, "the screen did not show our colour change %d", changes);
            return changes;
        }
        if (!WaitRetrieved(g_posted - n)) {
            ok(false, "picker stopped retrieving notices: %d of %d", ProbeCount(WM_PROBE_MOUSE),
               g_posted - n);
            return changes;
        }
        if (g_posted % kSample == 0 || (!watch->early && g_posted >= watch->sampleAt)) {
            WaitRetrieved(g_posted);
            if (WorkingSetGrown(p, watch, g_posted, changes)) return changes;
        }
    }
    return changes;
}

static void CheckStillDraws(const Picker& p)
{
    TestSection("after the run the magnifier still draws right");
    SetTestWindowColour(g_ground, kFinal);
    ok(PaintSpot(g_spot, kSpot, kFinal), "the final colour was not shown on the screen");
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
    ok(PlaceCursor(kSpot.x, kSpot.y), "the cursor did not reach (%ld, %ld)", kSpot.x, kSpot.y);
    ok(ProbeStart(NULL), "the probe hook could not be installed");
    Picker p;
    if (!StartPicker(&p) || !p.magnifier) {
        ok(false, "picker or its magnifier did not start");
        KillPicker(&p);
        return TestFinish();
    }

    printf("-- %d notices to the magnifier, a colour change after every %d\n", total, kBatch);
    fflush(stdout);
    ProbeReset();
    // A shorter run by hand still compares two readings.
    const int sampleAt = total >= 2 * kSample ? kSample : total / 2;
    WorkingSetWatch watch = StartWorkingSetWatch(sampleAt, kGrowthLimit);
    const int changes = Soak(p, total, &watch);
    const bool drained = WaitRetrieved(g_posted);
    const DWORD took = GetTickCount() - watch.start;
    const SIZE_T late = PickerWorkingSet(p);
    printf("   %d notices and %d colour changes in %lu ms (%.2f ms a notice)\n", g_posted, changes,
           took, g_posted ? took / static_cast<double>(g_posted) : 0.0);
    ok(drained && ProbeCount(WM_PROBE_MOUSE) == g_posted,
       "picker's main window retrieved %d of the %d notices", ProbeCount(WM_PROBE_MOUSE), g_posted);
    ok(PickerAnswers(p), "picker does not answer after the run");

    CheckWorkingSet(watch, late);

    CheckStillDraws(p);
    ProbeStop();
    const int code = ExitPicker(&p);
    ok(code == 0, "Exit after the run: expected exit code 0, got %d", code);
    return TestFinish();
}
