// Figure 4: from a mouse move retrieved in another program to the magnifier's coordinates
// text showing the cursor's new spot, against a posted-message round trip between two
// processes (bench and minimal.exe).
#include "bench.h"

#include <cmath>
#include <cstring>

#include "benchmsg.h"
#include "nbmsg/resource.h"

static const int kSamples = 200;
static const DWORD kGiveUpMs = 1000;
static const DWORD kCursorSettleMs = 20;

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

// Polls the text until it reads expected: ms since start, or NaN after kGiveUpMs.
static double PollText(HWND window, const char* expected, double start)
{
    char text[64];
    do {
        ReadText(window, text, sizeof(text));
        if (strcmp(text, expected) == 0) return NowMs() - start;
    } while (NowMs() - start < kGiveUpMs);
    return NAN;
}

// The real cursor goes to at first, and settles; only then do we retrieve a WM_MOUSEMOVE,
// in which picker's hook posts the notice. The real mouse moves go to the test window, whose queue
// we leave alone meanwhile, so ours is the one notice. NaN: no usable sample.
static double PickerSample(HWND coordinates, POINT at)
{
    char expected[32], text[64];
    wsprintfA(expected, "X=%02d, Y=%02d", static_cast<int>(at.x), static_cast<int>(at.y));
    SetCursorPos(at.x, at.y);
    if (!WaitCursorAt(at, 500)) return NAN;
    // For a few ms after SetCursorPos other processes can still read the old spot.
    IdleFor(kCursorSettleMs);
    ReadText(coordinates, text, sizeof(text));
    if (strcmp(text, expected) == 0) return NAN;  // something else refreshed it already
    PostMessageA(g_bench.pump, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    MSG msg;
    while (!PeekMessageA(&msg, g_bench.pump, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    return PollText(coordinates, expected, NowMs());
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

// The same observation as picker's with no work behind it: a posted message makes the
// other process set a window text, which we poll.
static double ObservationSample(HWND partner, int n)
{
    char expected[16];
    wsprintfA(expected, "%d", n);
    const double start = NowMs();
    PostMessageA(partner, WM_BENCH_SETTEXT, 0, n);
    return PollText(partner, expected, start);
}

static std::string Milli(double ms)
{
    return Format("%.3f ms", ms);
}

void FigureLatency(Picker* picker, Helper* minimal)
{
    BeginFigure(4, "Latency: a mouse move retrieved in another program to the new coordinates");
    if (!EnsureMagnifierShown(picker) || !minimal->window) {
        Note("skipped: the magnifier did not show or minimal.exe is missing");
        return;
    }
    HWND coordinates = GetDlgItem(picker->magnifier, IDC_MAG_XY);
    std::vector<double> pickerMs, roundTripMs, observationMs;
    int unusable = 0;
    for (int i = 0; i < kSamples; ++i) {
        const POINT at = {g_bench.cursor.x + (i % 2 ? 20 : -20), g_bench.cursor.y};
        const double p = PickerSample(coordinates, at);
        if (std::isnan(p))
            ++unusable;
        else
            pickerMs.push_back(p);
        const double r = RoundTripSample(minimal->window);
        if (!std::isnan(r)) roundTripMs.push_back(r);
        const double o = ObservationSample(minimal->window, i + 1);
        if (!std::isnan(o)) observationMs.push_back(o);
    }
    MoveCursor(g_bench.cursor.x, g_bench.cursor.y);
    PumpFor(200);  // the test window's real mouse moves
    Note("%d samples of each, interleaved (%d of picker's unusable). picker: the real cursor",
         kSamples, unusable);
    Note("moved (and given %lu ms to settle), then from a WM_MOUSEMOVE retrieved here until",
         kCursorSettleMs);
    Note("WM_GETTEXT of control %d, polled, reads the new spot.", IDC_MAG_XY);
    Note("floor: PostMessage to minimal.exe, which posts back; polled alike.");
    const double p50 = Median(pickerMs), p95 = Percentile(pickerMs, 0.95);
    const double r50 = Median(roundTripMs), r95 = Percentile(roundTripMs, 0.95);
    const double o50 = Median(observationMs), o95 = Percentile(observationMs, 0.95);
    const Verdict v50 = p50 / r50 <= 2 ? Meets : Misses, v95 = p95 / r95 <= 2 ? Meets : Misses;
    Row("median", Milli(p50), Milli(r50), p50 / r50, "<= 2", v50);
    Row("95th percentile", Milli(p95), Milli(r95), p95 / r95, "<= 2", v95);
    Row("  median vs the same observation with no work", Milli(p50), Milli(o50), p50 / o50, "-",
        Info);
    Row("  95th percentile vs the same, no work", Milli(p95), Milli(o95), p95 / o95, "-", Info);
    Note("(no-work floor: minimal.exe sets its window text on a posted message; polled alike)");
    Summary("latency, median", p50 / r50, "<= 2", v50);
    Summary("latency, 95th percentile", p95 / r95, "<= 2", v95);
}
