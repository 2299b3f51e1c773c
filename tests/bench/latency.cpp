// Figure 4: from a mouse move retrieved in another program to the magnifier's coordinates
// text showing the cursor's new spot, against a posted-message round trip between two
// processes (bench and minimal.exe), and against minimal.exe reading the cursor and showing it.
#include "bench.h"

#include <cmath>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"

static const int kSamples = 200;
static const DWORD kGiveUpMs = 1000;
static const DWORD kCursorSettleMs = 20;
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
// the notice); for the floor, a message asking minimal.exe to read the cursor and show it.
static HWND g_cursorFloor;  // minimal.exe's window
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

void FigureLatency(Picker* picker, Helper* minimal)
{
    BeginFigure(4, "Latency: a mouse move retrieved in another program to the new coordinates");
    if (!EnsureMagnifierShown(picker) || !minimal->window) {
        Note("not measured: the magnifier did not show or minimal.exe is missing");
        Row("latency", "-", "-", NAN, "<= 2", NotMeasured);
        Summary("latency, median", NAN, "<= 2", NotMeasured);
        return;
    }
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    g_cursorFloor = minimal->window;
    std::vector<double> pickerMs[2], cursorFloorMs[2], roundTripMs;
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
                CursorSample(minimal->window, AskFloorForCursor, floorAt, kKinds[k].settleMs, &n);
            if (!std::isnan(f)) cursorFloorMs[k].push_back(f);
            floorPokes[k] += n;
        }
        const double r = RoundTripSample(minimal->window);
        if (!std::isnan(r)) roundTripMs.push_back(r);
    }
    MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);  // the test window's real mouse moves
    Note("%d samples of each kind, interleaved. The real cursor moves, then (settled: after",
         kSamples);
    Note("%lu ms; just moved: as soon as we read it there, and again every %.0f ms, as a moving",
         kCursorSettleMs, kMovingEveryMs);
    Note("mouse) picker gets a WM_MOUSEMOVE retrieved here, until WM_GETTEXT of control %d,",
         IDC_MAG_XY);
    Note("polled, reads the new spot. floor: a round trip of posted messages to minimal.exe;");
    Note("second floor: minimal.exe asked by a posted message to read the cursor and show it,");
    Note("poked and polled alike. Unusable samples: settled %d, just moved %d; pokes per",
         unusable[0], unusable[1]);
    Note("sample: picker %.2f and %.2f, the cursor floor %.2f and %.2f.",
         pokes[0] / static_cast<double>(kSamples), pokes[1] / static_cast<double>(kSamples),
         floorPokes[0] / static_cast<double>(kSamples),
         floorPokes[1] / static_cast<double>(kSamples));
    const double r50 = Median(roundTripMs), r95 = Percentile(roundTripMs, 0.95);
    for (int k = 0; k < 2; ++k) {
        const double p50 = Median(pickerMs[k]), p95 = Percentile(pickerMs[k], 0.95);
        const double c50 = Median(cursorFloorMs[k]), c95 = Percentile(cursorFloorMs[k], 0.95);
        // Settled, the floor is the round trip; just moved, the wait for Wine's cursor
        // position dominates, so the floor must read the cursor too.
        const bool settled = kKinds[k].settleMs != 0;
        const double f50 = settled ? r50 : c50, f95 = settled ? r95 : c95;
        // Half the samples lost is no measurement.
        const bool enough = static_cast<int>(pickerMs[k].size()) >= kSamples / 2 &&
                            static_cast<int>(cursorFloorMs[k].size()) >= kSamples / 2;
        const Verdict v50 = enough ? JudgeOne(p50 / f50, 2, true) : NotMeasured;
        const Verdict v95 = enough ? JudgeOne(p95 / f95, 2, true) : NotMeasured;
        Row(Format("%s: median", kKinds[k].name).c_str(), Milli(p50), Milli(f50), p50 / f50, "<= 2",
            v50);
        Row(Format("%s: 95th percentile", kKinds[k].name).c_str(), Milli(p95), Milli(f95),
            p95 / f95, "<= 2", v95);
        if (settled)
            Row("  median vs the cursor floor", Milli(p50), Milli(c50), p50 / c50, "-", Info);
        else
            Row("  median vs the round trip", Milli(p50), Milli(r50), p50 / r50, "-", Info);
        Summary(Format("latency, %s, median", kKinds[k].name).c_str(), p50 / f50, "<= 2", v50);
        Summary(Format("latency, %s, 95th percentile", kKinds[k].name).c_str(), p95 / f95, "<= 2",
                v95);
    }
}
