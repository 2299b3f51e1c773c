// Figure 4: from a mouse move retrieved in another program to the magnifier's coordinates
// text showing the cursor's new spot, against figure 2's floor helper drawing the required
// frame; beside it a posted-message round trip between two processes (bench and
// minimal.exe), and minimal.exe reading the cursor and showing it.
#include "bench.h"

#include <cmath>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"

static const int kSamples = 200;
static const DWORD kGiveUpMs = 1000;
// Settled: a while after the placement, as for a still mouse. The placement itself holds
// the spot for longer than the wineserver answers for it, so every program reads it.
static const DWORD kCursorSettleMs = 40;
static const double kMovingEveryMs = 4;  // a mouse reporting at 250 Hz
// A late report of an earlier spot puts it back for every process for about 100 ms; a
// sample still waiting this long asks where the cursor is, and one that finds it elsewhere
// measured the desktop's report, not the view, and is left out. Asking sooner would load
// the fast samples with one more request.
static const double kPutBackCheckMs = 10;
// Picker draws a settle frame this long after its last notice; a placement made before it
// would often find the spot already shown by it, and lose the sample.
static const double kPickerSettleMs = 250;

static void ReadText(HWND window, char* text, int size)
{
    text[0] = 0;
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kGiveUpMs, &result);
}

static double g_lastPickerPokeMs = -1e9;

// Retrieves a WM_MOUSEMOVE posted to ourselves, in which picker's hook posts its notice.
static void RetrieveMouseMove()
{
    g_lastPickerPokeMs = NowMs();
    PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    MSG msg;
    while (!PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
}

// What makes a view show the cursor: for picker, a mouse move retrieved here (its hook posts
// the notice); for the floors, a message asking them to read the cursor and show it: the
// required frame of figure 2's helper, or minimal.exe setting its window text.
static HWND g_frameFloor, g_cursorFloor;
static void AskFrameFloor()
{
    PostMessageA(g_frameFloor, WM_BENCH_FRAME, 0, 0);
}
static void AskFloorForCursor()
{
    PostMessageA(g_cursorFloor, WM_BENCH_SHOWCURSOR, 0, 0);
}

// Why a sample gave no reading.
enum Unusable { Usable, AlreadyShown, PutBack, TimedOut, kUnusableKinds };

// The cursor was placed at `at` (the views were not poked meanwhile); after settleMs we poke
// the view once, the clock starting just before that poke, for picker and floors alike. The
// placement's real mouse moves go to the test window, whose queue we leave alone, so ours is
// the one notice; with settleMs 0, as for a mouse still moving, one more poke follows every
// kMovingEveryMs until the spot shows. NaN and *why: no usable sample; *pokes counts the
// pokes it took.
static double CursorSample(HWND text, void (*poke)(), POINT at, DWORD settleMs, int* pokes,
                           Unusable* why)
{
    char expected[32], shown[64];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(at.x), static_cast<int>(at.y));
    *pokes = 0;
    *why = Usable;
    if (settleMs) IdleFor(settleMs);
    POINT now;
    if (GetCursorPos(&now) && (now.x != at.x || now.y != at.y)) {
        *why = PutBack;
        return NAN;
    }
    ReadText(text, shown, sizeof(shown));
    if (strcmp(shown, expected) == 0) {
        *why = AlreadyShown;  // something else refreshed it already
        return NAN;
    }
    const double start = NowMs();
    double nextPoke = start;
    do {
        if (*pokes == 0 || (!settleMs && NowMs() >= nextPoke)) {
            poke();
            ++*pokes;
            nextPoke = NowMs() + kMovingEveryMs;
        }
        ReadText(text, shown, sizeof(shown));
        if (strcmp(shown, expected) == 0) return NowMs() - start;
        if (NowMs() - start >= kPutBackCheckMs && GetCursorPos(&now) &&
            (now.x != at.x || now.y != at.y)) {
            *why = PutBack;
            return NAN;
        }
    } while (NowMs() - start < kGiveUpMs);
    *why = TimedOut;
    return NAN;
}

static double RoundTripSample(HWND partner)
{
    MSG msg;
    const double start = NowMs();
    PostMessageA(partner, WM_BENCH_ECHO, reinterpret_cast<WPARAM>(g_bench.pump), 0);
    while (!PeekMessageA(&msg, g_bench.pump, WM_BENCH_ECHOED, WM_BENCH_ECHOED, PM_REMOVE))
        if (NowMs() - start > kGiveUpMs) return NAN;
    return NowMs() - start;
}

static std::string Milli(double ms)
{
    return Format("%.3f ms", ms);
}

// When the cursor moved before the sample: settled, as for a still mouse, or just now, as
// for a moving one, which goes on sending moves.
struct SampleKind {
    DWORD settleMs;
    const char* name;
};
static const SampleKind kKinds[] = {{kCursorSettleMs, "cursor settled"}, {0, "cursor just moved"}};

static void NotMeasuredLatency(const char* why)
{
    Note("not measured: %s", why);
    Row("latency", "-", "-", NAN, "<= 1.25", NotMeasured);
    Summary("latency, median", NAN, "<= 1.25", NotMeasured);
}

// A view's samples of one kind, and why the others gave no reading.
struct Samples {
    std::vector<double> ms;
    int unusable[kUnusableKinds] = {};
    int pokes = 0;
    // A sample the view never answered is the view's, and counts as the give-up time; one
    // that timed the desktop's late report or found the spot shown is nobody's.
    void Take(double sample, Unusable why, int n)
    {
        if (why == Usable || why == TimedOut) ms.push_back(why == Usable ? sample : kGiveUpMs);
        if (why != Usable) ++unusable[why];
        pokes += n;
    }
    std::string Lost() const
    {
        return Format("%d shown already, %d put back (%d timed out, kept as %lu ms)",
                      unusable[AlreadyShown], unusable[PutBack], unusable[TimedOut], kGiveUpMs);
    }
    std::string Spread() const
    {
        return Format("%.2f / %.2f / %.2f / %.2f / %.2f / %.2f", Percentile(ms, 0.1), Median(ms),
                      Percentile(ms, 0.9), Percentile(ms, 0.95), Percentile(ms, 0.99),
                      Percentile(ms, 1));
    }
};

void FigureLatency(Picker* picker, Helper* minimal)
{
    BeginFigure(4, "Latency: a mouse move retrieved in another program to the new coordinates");
    if (!EnsureMagnifierShown(picker) || !minimal->window) {
        NotMeasuredLatency("the magnifier did not show or minimal.exe is missing");
        return;
    }
    Helper frameFloor;
    if (!StartMagnifierFloor(picker, RequiredFrame, 10, &frameFloor)) {
        NotMeasuredLatency("the floor helper did not start");
        return;
    }
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    HWND floorCoordinates = FloorCoordinates(frameFloor);
    g_frameFloor = frameFloor.window;
    g_cursorFloor = minimal->window;
    Samples pickerMs[2], frameFloorMs[2], cursorFloorMs;
    std::vector<double> roundTripMs;
    int unplaced = 0;
    for (int i = 0; i < kSamples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const POINT at = {g_bench.cursor.x + (i % 2 ? 20 : -20) + k, g_bench.cursor.y};
            // One placement serves every view: none of them is poked meanwhile, so each still
            // shows the spot before. Which view goes first alternates, since the second has
            // waited longer since the placement.
            const double settleDue = g_lastPickerPokeMs + kPickerSettleMs + 10;
            if (NowMs() < settleDue) IdleFor(static_cast<DWORD>(settleDue - NowMs()) + 1);
            if (!PlaceCursor(at.x, at.y, CursorQuiet)) {
                ++unplaced;
                continue;
            }
            for (int turn = 0; turn < 2; ++turn) {
                int n = 0;
                Unusable why = Usable;
                if ((turn + i) % 2 == 0) {
                    const double p = CursorSample(coordinates, RetrieveMouseMove, at,
                                                  kKinds[k].settleMs, &n, &why);
                    pickerMs[k].Take(p, why, n);
                } else {
                    const double f = CursorSample(floorCoordinates, AskFrameFloor, at,
                                                  kKinds[k].settleMs, &n, &why);
                    frameFloorMs[k].Take(f, why, n);
                }
            }
            if (kKinds[k].settleMs) continue;
            int n = 0;
            Unusable why = Usable;
            const double c =
                CursorSample(minimal->window, AskFloorForCursor, at, kKinds[k].settleMs, &n, &why);
            cursorFloorMs.Take(c, why, n);
        }
        const double r = RoundTripSample(minimal->window);
        if (!std::isnan(r)) roundTripMs.push_back(r);
    }
    StopHelper(&frameFloor);
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);  // the test window's real mouse moves
    Note("%d samples of each kind, interleaved. The real cursor is placed as the tests place",
         kSamples);
    Note("it (PlaceCursor, retrieving nothing here, so that the late report of the spot before");
    Note("a warp has come and the spot has held before any view reads it), then (settled:");
    Note("after %lu ms more; just moved: at once, and again every %.0f ms, as a moving mouse)",
         kCursorSettleMs, kMovingEveryMs);
    Note("picker gets a WM_MOUSEMOVE retrieved here, until WM_GETTEXT of control %d, polled,",
         IDC_MAG_XY);
    Note("reads the new spot. floor: the required frame of figure 2's helper, poked by a posted");
    Note("message and polled alike (its coordinates text), at the same placement, picker and");
    Note("the floor first by turns, each placement once picker's settle frame for the last");
    Note("sample is drawn. Second lines: settled, a round trip of posted messages to");
    Note("minimal.exe; just moved, minimal.exe asked to read the cursor and show it, poked and");
    Note("polled alike. A sample that still waits after %.0f ms and finds the cursor elsewhere",
         kPutBackCheckMs);
    Note("(a late report put an earlier spot back) is left out. Placements that failed: %d.",
         unplaced);
    for (int k = 0; k < 2; ++k) {
        Note("%s, left out: picker %s;", kKinds[k].name, pickerMs[k].Lost().c_str());
        Note("  the floor %s. Pokes per sample: picker %.2f, the floor %.2f.",
             frameFloorMs[k].Lost().c_str(), pickerMs[k].pokes / static_cast<double>(kSamples),
             frameFloorMs[k].pokes / static_cast<double>(kSamples));
        Note("  ms at the 10th / 50th / 90th / 95th / 99th percentile / slowest:");
        Note("    picker    %s", pickerMs[k].Spread().c_str());
        Note("    the floor %s", frameFloorMs[k].Spread().c_str());
    }
    Note("minimal.exe reading the cursor, left out: %s.", cursorFloorMs.Lost().c_str());
    // A settled cursor draws at once; a cursor just moved may find the last frame less than a
    // refresh period ago, and its frame is then owed until that period has passed.
    const double periodMs = 1000 / RefreshRateHz();
    Note("Just moved: judged against one refresh period (%.2f ms) plus the floor's frame.",
         periodMs);
    for (int k = 0; k < 2; ++k) {
        const bool settled = kKinds[k].settleMs != 0;
        const double allowance = settled ? 0 : periodMs;
        const double limit = settled ? 1.25 : 1.1;
        const char* target = settled ? "<= 1.25" : "<= 1.1";
        const std::vector<double>& pm = pickerMs[k].ms;
        const std::vector<double>& fm = frameFloorMs[k].ms;
        const double p50 = Median(pm), p95 = Percentile(pm, 0.95);
        const double f50 = Median(fm), f95 = Percentile(fm, 0.95);
        const double r50 = p50 / (f50 + allowance), r95 = p95 / (f95 + allowance);
        // Half the samples lost is no measurement.
        const bool enough = static_cast<int>(pm.size()) >= kSamples / 2 &&
                            static_cast<int>(fm.size()) >= kSamples / 2;
        const Verdict v50 = enough ? JudgeOne(r50, limit, true) : NotMeasured;
        const Verdict v95 = enough ? JudgeOne(r95, limit, true) : NotMeasured;
        const std::string floor50 = settled ? Milli(f50) : Milli(f50 + allowance);
        const std::string floor95 = settled ? Milli(f95) : Milli(f95 + allowance);
        Row(Format("%s: median", kKinds[k].name).c_str(), Milli(p50), floor50, r50, target, v50);
        Row(Format("%s: 95th percentile", kKinds[k].name).c_str(), Milli(p95), floor95, r95, target,
            v95);
        const double p99 = Percentile(pm, 0.99), f99 = Percentile(fm, 0.99);
        const double pMax = Percentile(pm, 1), fMax = Percentile(fm, 1);
        Row("  99th percentile vs the floor's", Milli(p99), Milli(f99), p99 / f99, "-", Info);
        Row("  slowest vs the floor's", Milli(pMax), Milli(fMax), pMax / fMax, "-", Info);
        if (!settled)
            Row("  median vs the floor's frame alone", Milli(p50), Milli(f50), p50 / f50, "-",
                Info);
        const double second = settled ? Median(roundTripMs) : Median(cursorFloorMs.ms);
        Row(settled ? "  median vs the round trip" : "  median vs minimal.exe reading the cursor",
            Milli(p50), Milli(second), p50 / second, "-", Info);
        Summary(Format("latency, %s, median", kKinds[k].name).c_str(), r50, target, v50);
        Summary(Format("latency, %s, 95th percentile", kKinds[k].name).c_str(), r95, target, v95);
    }
}
