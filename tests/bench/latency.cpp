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
// Settled means more than a refresh period after every report of the move: a late report
// (Wine's desktop reports the spot before a warp up to 15 ms after it) makes a frame, and a
// poke within a period of that frame is owed, as a moving cursor's is.
static const DWORD kCursorSettleMs = 40;
static const double kMovingEveryMs = 4;  // a mouse reporting at 250 Hz

static bool WaitCursorAt(POINT at, DWORD timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    do {
        POINT now;
        GetCursorPos(&now);
        if (now.x == at.x && now.y == at.y) return true;
        IdleFor(1);
    } while (NowMs() < end);
    return false;
}

static void ReadText(HWND window, char* text, int size)
{
    text[0] = 0;
    DWORD_PTR result;
    SendMessageTimeoutA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kGiveUpMs, &result);
}

// Retrieves a WM_MOUSEMOVE posted to ourselves, in which picker's hook posts its notice.
static void RetrieveMouseMove()
{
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

// The real cursor goes to at first; after settleMs we poke the view once. The clock starts
// before that poke, for picker and floors alike. The real mouse moves go to the test window,
// whose queue we leave alone meanwhile, so ours is the one notice; with settleMs 0, as for a
// mouse still moving, one more poke follows every kMovingEveryMs until the spot shows (after
// SetCursorPos other processes can still read the old spot for a while). NaN: no usable
// sample; *pokes counts the pokes it took.
static double CursorSample(HWND text, void (*poke)(), POINT at, DWORD settleMs, int* pokes)
{
    char expected[32], shown[64];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(at.x), static_cast<int>(at.y));
    *pokes = 0;
    SetCursorPos(at.x, at.y);
    if (!WaitCursorAt(at, 500)) return NAN;
    if (settleMs) IdleFor(settleMs);
    ReadText(text, shown, sizeof(shown));
    if (strcmp(shown, expected) == 0) return NAN;  // something else refreshed it already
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
        TakeInCursorMove();
    } while (NowMs() - start < kGiveUpMs);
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
    std::vector<double> pickerMs[2], frameFloorMs[2], cursorFloorMs, roundTripMs;
    int unusable[2] = {}, pokes[2] = {}, floorPokes[2] = {};
    for (int i = 0; i < kSamples; ++i) {
        for (int k = 0; k < 2; ++k) {
            const POINT at = {g_bench.cursor.x + (i % 2 ? 20 : -20) + k, g_bench.cursor.y};
            int n = 0;
            const double p =
                CursorSample(coordinates, RetrieveMouseMove, at, kKinds[k].settleMs, &n);
            if (std::isnan(p))
                ++unusable[k];
            else
                pickerMs[k].push_back(p);
            pokes[k] += n;
            const POINT floorAt = {at.x, at.y + 10};
            const double f =
                CursorSample(floorCoordinates, AskFrameFloor, floorAt, kKinds[k].settleMs, &n);
            if (!std::isnan(f)) frameFloorMs[k].push_back(f);
            floorPokes[k] += n;
            if (kKinds[k].settleMs) continue;
            const POINT cursorAt = {at.x, at.y + 20};
            const double c =
                CursorSample(minimal->window, AskFloorForCursor, cursorAt, kKinds[k].settleMs, &n);
            if (!std::isnan(c)) cursorFloorMs.push_back(c);
        }
        const double r = RoundTripSample(minimal->window);
        if (!std::isnan(r)) roundTripMs.push_back(r);
    }
    StopHelper(&frameFloor);
    PlaceCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);  // the test window's real mouse moves
    Note("%d samples of each kind, interleaved. The real cursor moves, then (settled: after",
         kSamples);
    Note("%lu ms; just moved: as soon as we read it there, and again every %.0f ms, as a moving",
         kCursorSettleMs, kMovingEveryMs);
    Note("mouse) picker gets a WM_MOUSEMOVE retrieved here, until WM_GETTEXT of control %d,",
         IDC_MAG_XY);
    Note("polled, reads the new spot. floor: the required frame of figure 2's helper, poked by");
    Note("a posted message and polled alike (its coordinates text). Second lines: settled, a");
    Note("round trip of posted messages to minimal.exe; just moved, minimal.exe asked to read");
    Note("the cursor and show it, poked and polled alike (after SetCursorPos other processes");
    Note("read the old spot for a while, and that wait is every floor's too).");
    Note("Unusable samples: settled %d, just moved %d; pokes per sample: picker %.2f and %.2f,",
         unusable[0], unusable[1], pokes[0] / static_cast<double>(kSamples),
         pokes[1] / static_cast<double>(kSamples));
    Note("the floor %.2f and %.2f.", floorPokes[0] / static_cast<double>(kSamples),
         floorPokes[1] / static_cast<double>(kSamples));
    for (int k = 0; k < 2; ++k) {
        const auto spread = [](const std::vector<double>& ms) {
            return Format("%.2f / %.2f / %.2f / %.2f / %.2f", Percentile(ms, 0.1),
                          Percentile(ms, 0.25), Median(ms), Percentile(ms, 0.75),
                          Percentile(ms, 0.9));
        };
        Note("%s, ms at the 10th / 25th / 50th / 75th / 90th percentile: picker %s; the floor %s.",
             kKinds[k].name, spread(pickerMs[k]).c_str(), spread(frameFloorMs[k]).c_str());
    }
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
        const double p50 = Median(pickerMs[k]), p95 = Percentile(pickerMs[k], 0.95);
        const double f50 = Median(frameFloorMs[k]), f95 = Percentile(frameFloorMs[k], 0.95);
        const double r50 = p50 / (f50 + allowance), r95 = p95 / (f95 + allowance);
        // Half the samples lost is no measurement.
        const bool enough = static_cast<int>(pickerMs[k].size()) >= kSamples / 2 &&
                            static_cast<int>(frameFloorMs[k].size()) >= kSamples / 2;
        const Verdict v50 = enough ? JudgeOne(r50, limit, true) : NotMeasured;
        const Verdict v95 = enough ? JudgeOne(r95, limit, true) : NotMeasured;
        const std::string floor50 = settled ? Milli(f50) : Milli(f50 + allowance);
        const std::string floor95 = settled ? Milli(f95) : Milli(f95 + allowance);
        Row(Format("%s: median", kKinds[k].name).c_str(), Milli(p50), floor50, r50, target, v50);
        Row(Format("%s: 95th percentile", kKinds[k].name).c_str(), Milli(p95), floor95, r95, target,
            v95);
        if (!settled)
            Row("  median vs the floor's frame alone", Milli(p50), Milli(f50), p50 / f50, "-",
                Info);
        const double second = settled ? Median(roundTripMs) : Median(cursorFloorMs);
        Row(settled ? "  median vs the round trip" : "  median vs minimal.exe reading the cursor",
            Milli(p50), Milli(second), p50 / second, "-", Info);
        Summary(Format("latency, %s, median", kKinds[k].name).c_str(), r50, target, v50);
        Summary(Format("latency, %s, 95th percentile", kKinds[k].name).c_str(), r95, target, v95);
    }
}
